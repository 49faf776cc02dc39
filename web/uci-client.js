// The engine as the page uses it: Marlet's WebAssembly build in a Web Worker, spoken to in
// UCI lines. One search at a time: a new search first stops the one running and waits for
// its answer, which is dropped. An engine that does not answer a stop in time, or that
// ends on an error, is started again with the same options, and the page is told why.

const STOP_ANSWER_MS = 5000;

// One info line's fields: depth, multipv, score ({cp} or {mate}), nodes, nps, time, pv.
export function parseInfo(line) {
  const t = line.split(' ');
  const info = { multipv: 1 };
  for (let i = 1; i < t.length; i++) {
    const w = t[i];
    if (w === 'pv') {
      info.pv = t.slice(i + 1);
      break;
    } else if (w === 'score') {
      info.score = { [t[i + 1]]: Number(t[i + 2]) };
      i += 2;
    } else if (['depth', 'multipv', 'nodes', 'nps', 'time', 'seldepth'].includes(w)) {
      info[w] = Number(t[++i]);
    } else if (w === 'string') {
      info.string = t.slice(i + 1).join(' ');
      break;
    }
  }
  return info;
}

export class Engine {
  // onLine(line): every line the engine prints; onNotice(text): what the page should say
  // about the engine itself (started again, an error).
  constructor(workerUrl, { onLine = () => {}, onNotice = () => {} } = {}) {
    this.workerUrl = workerUrl;
    this.onLine = onLine;
    this.onNotice = onNotice;
    this.options = new Map();  // name -> value, given again to a new worker
    this.search = null;        // the running search: { onInfo, resolve }
    this.waiting = [];         // lines awaited: { test, resolve }
    this.queue = Promise.resolve();
    this.name = '';
    this.offered = new Map();  // the options the engine offers: name -> { type, default, min, max }
    this.ready = null;         // settles once the worker has answered uci and isready
  }

  // Starts the worker; resolves once it has answered uci and isready.
  start() {
    this.worker = new Worker(this.workerUrl);
    this.worker.onmessage = event => this.receive(event.data);
    this.worker.onerror = event => {
      event.preventDefault();
      this.onNotice('The engine failed to load: ' + (event.message || 'unknown error'));
    };
    this.send('uci');
    this.ready = (async () => {
      await this.expect(l => l === 'uciok');
      for (const [name, value] of this.options) this.send(`setoption name ${name} value ${value}`);
      this.send('isready');
      await this.expect(l => l === 'readyok');
    })();
    return this.ready;
  }

  send(line) {
    this.worker.postMessage(line);
  }

  receive(line) {
    if (line.startsWith('id name ')) this.name = line.slice(8);
    const option = line.match(/^option name (.+?) type (\S+)(?: default (\S*))?(?: min (-?\d+))?(?: max (-?\d+))?/);
    if (option) this.offered.set(option[1], { type: option[2], default: option[3], min: Number(option[4]), max: Number(option[5]) });
    this.onLine(line);
    if (line.startsWith('info string the engine stopped on an error')) {
      this.restart('The engine stopped on an error and was started again.');
      return;
    }
    if (this.search) {
      if (line.startsWith('bestmove')) {
        const [, move, , ponder] = line.split(' ');
        const s = this.search;
        this.search = null;
        clearTimeout(s.watchdog);
        s.resolve({ move: move === '(none)' ? null : move, ponder, stopped: s.stopped });
      } else if (line.startsWith('info ') && !line.startsWith('info string')) {
        this.search.onInfo(parseInfo(line));
      }
    }
    for (const w of this.waiting.slice()) {
      if (w.test(line)) {
        this.waiting.splice(this.waiting.indexOf(w), 1);
        w.resolve(line);
      }
    }
  }

  expect(test) {
    return new Promise(resolve => this.waiting.push({ test, resolve }));
  }

  // Sets an option now and in every worker started later.
  async setOption(name, value) {
    this.options.set(name, value);
    await this.run(async () => {
      this.send(`setoption name ${name} value ${value}`);
      this.send('isready');
      await this.expect(l => l === 'readyok');
    });
  }

  // Commands run in turn, each once the search before it has answered (it is stopped).
  run(task) {
    const next = this.queue.then(async () => {
      await this.ready;
      await this.stopSearch();
      await this.ready;  // a new worker, if the stop was not answered
      return task();
    });
    this.queue = next.catch(() => {});
    return next;
  }

  // Searches the position (a "position ..." line) with the go line; info lines go to
  // onInfo as they come. Resolves with { move, ponder, stopped } once the engine answers,
  // with { move: null, dropped: true } if the engine was started again meanwhile.
  go(position, goLine, onInfo = () => {}) {
    return new Promise(resolve => {
      // The turn in the queue ends once the search has started, so that whatever comes
      // next can stop it.
      this.run(() => {
        this.search = { onInfo, resolve, stopped: false, watchdog: null };
        this.send(position);
        this.send(goLine);
      });
    });
  }

  // Stops the running search, if any, and waits for its answer. An engine that does not
  // answer in time is started again.
  stopSearch() {
    const s = this.search;
    if (!s) return Promise.resolve();
    const answered = new Promise(resolve => {
      const resolveSearch = s.resolve;
      s.resolve = result => { resolveSearch(result); resolve(); };
    });
    if (!s.stopped) {
      s.stopped = true;
      this.send('stop');
      s.watchdog = setTimeout(() => {
        if (this.search === s) this.restart(`The engine did not answer stop within ${STOP_ANSWER_MS / 1000} s and was started again.`);
      }, STOP_ANSWER_MS);
    }
    return answered;
  }

  // Ends the worker at once (a search and all) and starts a new one with the same options.
  // Whatever waited for the old worker goes on with the new one.
  restart(notice) {
    this.worker.terminate();
    const s = this.search, waiting = this.waiting;
    this.search = null;
    this.waiting = [];
    const ready = this.start();
    if (s) {
      clearTimeout(s.watchdog);
      s.resolve({ move: null, dropped: true });
    }
    for (const w of waiting) w.resolve(null);
    if (notice) this.onNotice(notice);
    return ready;
  }

  // Starts a new game in the engine (a cleared table, as a front end does between games).
  newGame() {
    return this.run(async () => {
      this.send('ucinewgame');
      this.send('isready');
      await this.expect(l => l === 'readyok');
    });
  }
}
