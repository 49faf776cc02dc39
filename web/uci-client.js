// The engine as the page uses it: Marlet's WebAssembly build in a Web Worker, spoken to in
// UCI lines. One search at a time: a new search first stops the one running and waits for
// its answer, which is dropped, and a stop also drops the searches still waiting to start.
// Every wait has a time limit. An engine that fails (it stops on an error, ends, cannot
// load, or does not answer in time) is started again with the same options after a pause
// that grows; after a few failures in a row it is left off. The page is told each time why.

import { parseInfo } from './review/uci.mjs';

const LIMITS = {
  startMs: 30000,         // a new worker: its uciok, then its readyok
  readyMs: 20000,         // readyok after a command (a large Hash takes a while)
  stopMs: 5000,           // bestmove after stop
  searchMarginMs: 10000,  // bestmove of a timed search (go movetime): its time and this
  // The pauses before the restarts that follow failures in a row; one failure more leaves
  // the engine off. An answered search ends a row.
  restartDelaysMs: [500, 1000, 2000],
};

// What run() gives back for a task it did not run: there is no engine to run it on.
const SKIPPED = Symbol('skipped');


// The engine's lines that tell of its own failure, and the page's words for them.
function failureOf(line, before) {
  let m = line.match(/^info string the engine stopped on an error(?:: (.*))?$/);
  if (m) return 'The engine stopped on an error' + (m[1] ? ` (${m[1]})` : '');
  m = line.match(/^info string the engine could not start(?:: (.*))?$/);
  if (m) return 'The engine could not start' + (m[1] ? ` (${m[1]})` : '');
  m = line.match(/^info string the engine ended with status (-?\d+)$/);
  // The engine's own reason for an exit is its line before ("..., exiting").
  if (m) return `The engine ended with status ${m[1]}` + (/^info string .*, exiting$/.test(before) ? ` (${before.slice(12)})` : '');
  return null;
}

const seconds = ms => `${ms / 1000} s`;

export class Engine {
  // onLine(line): every line the engine prints; onNotice(text, kind): what the page should
  // say about the engine itself (kind 'notice': started again; 'error': left off);
  // onStatus(status): the status has changed. limits: other time limits and pauses than
  // LIMITS (for tests).
  constructor(workerUrl, { onLine = () => {}, onNotice = () => {}, onStatus = () => {}, limits = {} } = {}) {
    this.workerUrl = workerUrl;
    this.onLine = onLine;
    this.onNotice = onNotice;
    this.onStatus = onStatus;
    this.limits = { ...LIMITS, ...limits };
    this.status = 'off';       // 'off' (never started), 'starting', 'ready', 'failed' (left off)
    this.failure = '';         // why it was left off
    this.failures = 0;         // failures in a row
    this.worker = null;
    this.options = new Map();  // name -> value, given again to a new worker
    this.search = null;        // the running search: { onInfo, resolve, stopped, watchdog }
    this.waiting = [];         // lines awaited: { test, resolve, timer }
    this.queue = Promise.resolve();
    this.ready = Promise.resolve(false);  // settles once the worker in force is ready, or not
    this.attempt = 0;          // counts the starts, so that a pause's start can be overtaken
    this.epoch = 0;            // counts the searches asked for and the stops
    this.lastLine = '';
    this.name = '';
    this.offered = new Map();  // the options the engine offers: name -> { type, default, min, max }
  }

  setStatus(status) {
    if (this.status === status) return;
    this.status = status;
    this.onStatus(status);
  }

  // Starts the engine once; resolves once it is ready (true), or has failed (false).
  start() {
    if (this.status === 'off') {
      this.attempt++;
      this.ready = this.launch();
    }
    return this.ready;
  }

  // A new worker; resolves true once it has answered uci and isready, false if it failed.
  launch() {
    const worker = new Worker(this.workerUrl);
    this.worker = worker;
    this.setStatus('starting');
    worker.onmessage = event => {
      if (this.worker === worker) this.receive(event.data);
    };
    worker.onerror = event => {
      event.preventDefault();
      if (this.worker === worker) this.fail('The engine failed in its worker (' + (event.message || 'an error') + ')');
    };
    this.send('uci');
    return (async () => {
      if (await this.expect(l => l === 'uciok', this.limits.startMs, 'uci') === null) return false;
      for (const [name, value] of this.options) this.send(`setoption name ${name} value ${value}`);
      this.send('isready');
      if (await this.expect(l => l === 'readyok', this.limits.startMs, 'isready') === null) return false;
      this.setStatus('ready');
      return true;
    })();
  }

  send(line) {
    this.worker?.postMessage(line);
  }

  receive(line) {
    if (typeof line !== 'string') return;
    const before = this.lastLine;
    this.lastLine = line;
    if (line.startsWith('id name ')) this.name = line.slice(8);
    const option = line.match(/^option name (.+?) type (\S+)(?: default (\S*))?(?: min (-?\d+))?(?: max (-?\d+))?/);
    if (option) this.offered.set(option[1], { type: option[2], default: option[3], min: Number(option[4]), max: Number(option[5]) });
    this.onLine(line);
    const failure = failureOf(line, before);
    if (failure) {
      this.fail(failure);
      return;
    }
    if (this.search) {
      if (line.startsWith('bestmove')) {
        const [, move, , ponder] = line.split(' ');
        const s = this.search;
        this.search = null;
        clearTimeout(s.watchdog);
        this.failures = 0;
        s.resolve({ move: move === '(none)' ? null : move, ponder, stopped: s.stopped });
      } else if (line.startsWith('info ') && !line.startsWith('info string')) {
        this.search.onInfo(parseInfo(line), line);
      }
    }
    for (const w of this.waiting.slice()) {
      if (w.test(line)) {
        this.waiting.splice(this.waiting.indexOf(w), 1);
        clearTimeout(w.timer);
        w.resolve(line);
      }
    }
  }

  // Resolves with the first line that passes the test, or with null if the worker fails
  // first; a worker that sends none within ms (what it was asked: 'isready') has failed.
  expect(test, ms, what) {
    const worker = this.worker;
    return new Promise(resolve => {
      const w = { test, resolve, timer: null };
      w.timer = setTimeout(() => {
        if (this.worker === worker) this.fail(`The engine did not answer ${what} within ${seconds(ms)}`);
      }, ms);
      this.waiting.push(w);
    });
  }

  // Ends the worker in force at once; whatever waited for it goes on (a search with
  // { move: null, dropped: true }, a wait with null).
  drop() {
    const worker = this.worker;
    this.worker = null;
    worker?.terminate();
    const s = this.search, waiting = this.waiting;
    this.search = null;
    this.waiting = [];
    if (s) {
      clearTimeout(s.watchdog);
      s.resolve({ move: null, dropped: true });
    }
    for (const w of waiting) {
      clearTimeout(w.timer);
      w.resolve(null);
    }
  }

  // The worker in force has failed: it is started again after a pause, or left off.
  fail(reason) {
    this.drop();
    this.failures++;
    const attempt = ++this.attempt;
    const pause = this.limits.restartDelaysMs[this.failures - 1];
    if (pause === undefined) {
      this.failure = reason;
      this.ready = Promise.resolve(false);
      this.setStatus('failed');
      this.onNotice(`${reason}. It failed ${this.failures} times in a row and is left off: Restart engine tries again.`, 'error');
      return;
    }
    this.setStatus('starting');
    this.onNotice(`${reason}; it is started again.`, 'notice');
    this.ready = new Promise(resolve => setTimeout(resolve, pause)).then(() => attempt === this.attempt && this.launch());
  }

  // Ends the worker at once (a search and all) and starts a new one with the same options,
  // whatever failed before. Whatever waited for the old worker goes on with the new one.
  restart(notice) {
    this.drop();
    this.failures = 0;
    this.failure = '';
    this.attempt++;
    this.ready = this.launch();
    if (notice) this.onNotice(notice, 'notice');
    return this.ready;
  }

  // Resolves once the engine is ready (true) or has failed or is off (false), through any
  // restarts on the way.
  async whenReady() {
    for (;;) {
      const ready = this.ready;
      await ready;
      if (ready === this.ready) return this.status === 'ready';
    }
  }

  // Commands run in turn, each once the search before it has answered (it is stopped).
  // Resolves with the task's result, or with SKIPPED where there is no engine to run it.
  run(task) {
    const next = this.queue.then(async () => {
      if (!await this.whenReady()) return SKIPPED;
      await this.stopRunning();
      if (!await this.whenReady()) return SKIPPED;  // a new worker, if the stop was not answered
      return task();
    });
    this.queue = next.catch(() => {});
    return next;
  }

  // The reason why a command could not run: the engine is off.
  offText() {
    return this.status === 'failed' ? this.failure : 'there is no engine';
  }

  // Sets an option now and in every worker started later.
  async setOption(name, value) {
    this.options.set(name, value);
    await this.run(async () => {
      this.send(`setoption name ${name} value ${value}`);
      this.send('isready');
      await this.expect(l => l === 'readyok', this.limits.readyMs, 'isready');
    });
  }

  // Searches the position (a "position ..." line) with the go line; info lines go to
  // onInfo(fields, line) as they come. Resolves with { move, ponder, stopped } once the engine answers;
  // with { move: null, dropped: true } if the engine was started again meanwhile; with
  // { move: null, cancelled: true } if a stop or a newer search came before it started;
  // with { move: null, failed: reason } if the engine is off.
  go(position, goLine, onInfo = () => {}) {
    const epoch = ++this.epoch;
    return new Promise(resolve => {
      // The turn in the queue ends once the search has started, so that whatever comes
      // next can stop it.
      this.run(() => {
        if (epoch !== this.epoch) {
          resolve({ move: null, cancelled: true });
          return;
        }
        const s = this.search = { onInfo, resolve, stopped: false, watchdog: null };
        const movetime = goLine.match(/\bmovetime (\d+)/);
        if (movetime) {
          const ms = Number(movetime[1]) + this.limits.searchMarginMs;
          s.watchdog = setTimeout(() => {
            if (this.search === s) this.fail(`The engine did not answer ${goLine} within ${seconds(ms)}`);
          }, ms);
        }
        this.send(position);
        this.send(goLine);
      }).then(result => {
        if (result === SKIPPED) resolve({ move: null, failed: this.offText() });
      });
    });
  }

  // Stops the running search, if any, and the searches that wait to start; resolves once
  // the running one has answered.
  stopSearch() {
    this.epoch++;
    return this.stopRunning();
  }

  // Stops the running search, if any, and waits for its answer. An engine that does not
  // answer in time has failed.
  stopRunning() {
    const s = this.search;
    if (!s) return Promise.resolve();
    const answered = new Promise(resolve => {
      const resolveSearch = s.resolve;
      s.resolve = result => { resolveSearch(result); resolve(); };
    });
    if (!s.stopped) {
      s.stopped = true;
      clearTimeout(s.watchdog);
      this.send('stop');
      s.watchdog = setTimeout(() => {
        if (this.search === s) this.fail(`The engine did not answer stop within ${seconds(this.limits.stopMs)}`);
      }, this.limits.stopMs);
    }
    return answered;
  }

  // Starts a new game in the engine (a cleared table, as a front end does between games).
  async newGame() {
    await this.run(async () => {
      this.send('ucinewgame');
      this.send('isready');
      await this.expect(l => l === 'readyok', this.limits.readyMs, 'isready');
    });
  }

  // What the engine makes of a position command: the board its print shows (64
  // characters from a8 to h1, '.' for an empty square), the legal moves its divide 1
  // lists, and the info strings it printed meanwhile (without "info string "). Null where
  // there is no engine, or it failed meanwhile (it is then started again, or left off).
  async readPosition(position) {
    const read = await this.run(async () => {
      const lines = [];
      const answered = this.expect(l => { lines.push(l); return l === 'readyok'; }, this.limits.readyMs, 'isready');
      this.send(position);
      this.send('print');
      this.send('divide 1');
      this.send('isready');
      if (await answered === null) return null;
      return {
        board: lines.filter(l => /^( [PNBRQKpnbrqk.]){8}$/.test(l)).map(l => l.replaceAll(' ', '')).join(''),
        moves: lines.map(l => l.match(/^([a-h][1-8][a-h][1-8][nbrq]?) \d+$/)).filter(Boolean).map(m => m[1]),
        notes: lines.filter(l => l.startsWith('info string ')).map(l => l.slice(12)),
      };
    });
    return read === SKIPPED ? null : read;
  }
}
