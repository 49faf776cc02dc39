// Any UCI engine behind a small interface: the host gives a function that sends one line to
// the engine, and hands every line the engine prints to receive(). The same class serves a
// Web Worker, a Node worker thread and an engine process:
//
//   const engine = new UciEngine(line => worker.postMessage(line));
//   worker.onmessage = event => engine.receive(event.data);
//   await engine.start();
//   const { bestmove, info } = await engine.search('position startpos', 'go depth 12');
//
// One search at a time; stop() ends the running one early (its promise then resolves with
// stopped: true). fail(error) tells it the engine is gone: whatever waits is rejected.
// With limits (new UciEngine(send, PAGE_LIMITS)), an engine that misses one has failed.

// An info line's fields: depth, seldepth, multipv, score ({ cp } or { mate }, the side to
// move's), bound ('lower' or 'upper' when the score is one), wdl ([W, D, L] per mille),
// nodes, nps, time, tbhits, pv (moves in coordinate notation), string.
export function parseInfo(line) {
  const t = line.trim().split(/\s+/);
  const info = {};
  for (let i = 1; i < t.length; i++) {
    const w = t[i];
    if (w === 'pv') {
      info.pv = t.slice(i + 1);
      break;
    } else if (w === 'string') {
      info.string = t.slice(i + 1).join(' ');
      break;
    } else if (w === 'score') {
      const kind = t[i + 1], value = Number(t[i + 2]);
      if ((kind === 'cp' || kind === 'mate') && Number.isFinite(value)) info.score = { [kind]: value };
      i += 2;
    } else if (w === 'lowerbound' || w === 'upperbound') {
      info.bound = w.slice(0, 5);
    } else if (w === 'wdl') {
      const wdl = t.slice(i + 1, i + 4).map(Number);
      if (wdl.length === 3 && wdl.every(Number.isFinite)) info.wdl = wdl;
      i += 3;
    } else if (['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'time', 'tbhits', 'hashfull'].includes(w)) {
      info[w] = Number(t[++i]);
    }
  }
  return info;
}

// The options a review sets wherever the engine offers them: its odds on every line
// (UCI_ShowWDL), and fixed keys (Marlet's Key Seed), so that a position searched from a new
// game is searched alike in every session. `offered` is the engine's options by name.
export const KEY_SEED = 1;
export function reviewOptions(offered) {
  const all = { UCI_ShowWDL: 'true', 'Key Seed': String(KEY_SEED) };
  return Object.fromEntries(Object.entries(all).filter(([name]) => offered.has(name)));
}

// The page's time limits for an engine's answers: its uciok and readyok at the start, a
// readyok after a command, the answer to stop, and that of a timed search beyond its time.
export const PAGE_LIMITS = Object.freeze({ startMs: 30000, readyMs: 20000, stopMs: 5000, searchMarginMs: 10000 });

const seconds = ms => `${ms / 1000} s`;

export class UciEngine {
  // limits: PAGE_LIMITS' fields, each in milliseconds; none by default.
  constructor(send, limits = {}) {
    this.sendLine = send;
    this.limits = limits;
    this.name = '';
    this.offered = new Map();  // option name -> its uci line's rest ('type spin default 1 ...')
    this.waiting = [];         // { test, resolve, reject }
    this.running = null;       // the running search: { onInfo, info, resolve, stopped }
    this.failed = null;
  }

  send(line) {
    if (this.failed) throw this.failed;
    this.sendLine(line);
  }

  // Every line the engine prints, in order.
  receive(line) {
    line = String(line).replace(/\r$/, '');
    if (line.startsWith('id name ')) this.name = line.slice(8).trim();
    const option = /^option name (.+?) type (.*)$/.exec(line);
    if (option) this.offered.set(option[1], option[2]);
    const s = this.running;
    if (s) {
      if (line.startsWith('info ')) {
        const info = parseInfo(line);
        if (info.score && (info.multipv || 1) === 1) {
          s.info = info;
          s.onInfo(info);
        }
      } else if (line.startsWith('bestmove')) {
        const [, move, , ponder] = line.trim().split(/\s+/);
        clearTimeout(s.timer);
        this.running = null;
        s.resolve({ bestmove: move && move !== '(none)' ? move : null, ponder: ponder || null, info: s.info, stopped: s.stopped });
      }
    }
    for (const w of this.waiting.slice()) {
      if (w.test(line)) {
        this.waiting.splice(this.waiting.indexOf(w), 1);
        w.resolve(line);
      }
    }
  }

  // The engine has ended or cannot be reached: what waits for it fails with `error`.
  fail(error) {
    if (this.failed) return;
    this.failed = error instanceof Error ? error : new Error(String(error));
    const s = this.running;
    this.running = null;
    if (s) {
      clearTimeout(s.timer);
      s.reject(this.failed);
    }
    for (const w of this.waiting.splice(0)) w.reject(this.failed);
  }

  // Resolves with the first line that passes test; with ms, an engine that prints none
  // within ms has failed (`what` names what it did not answer).
  expect(test, ms = 0, what = '') {
    if (this.failed) return Promise.reject(this.failed);
    return new Promise((resolve, reject) => {
      const w = { test, resolve, reject };
      if (ms) {
        const timer = setTimeout(() => this.fail(new Error(`the engine did not answer ${what} within ${seconds(ms)}`)), ms);
        w.resolve = line => { clearTimeout(timer); resolve(line); };
        w.reject = error => { clearTimeout(timer); reject(error); };
      }
      this.waiting.push(w);
    });
  }

  // uci, then the options (name -> value; the review's options wherever the engine offers
  // them, reviewOptions), then isready.
  async start(options = {}) {
    const ok = this.expect(l => l === 'uciok', this.limits.startMs, 'uci');
    this.send('uci');
    await ok;
    const all = { ...reviewOptions(this.offered), ...options };
    for (const [name, value] of Object.entries(all)) this.send(`setoption name ${name} value ${value}`);
    await this.isReady(this.limits.startMs);
    return this;
  }

  isReady(ms = this.limits.readyMs) {
    const ready = this.expect(l => l === 'readyok', ms, 'isready');
    this.send('isready');
    return ready;
  }

  // What the engine makes of a position line: the board its print shows (64 characters
  // from a8 to h1, '.' for an empty square; '' for an engine that prints none), the legal
  // moves its divide 1 lists, and its info strings meanwhile (without "info string ").
  async readPosition(position) {
    const lines = [];
    const ready = this.expect(l => { lines.push(l); return l === 'readyok'; }, this.limits.readyMs, 'isready');
    for (const line of [position, 'print', 'divide 1', 'isready']) this.send(line);
    await ready;
    return {
      board: lines.filter(l => /^( [PNBRQKpnbrqk.]){8}$/.test(l)).map(l => l.replaceAll(' ', '')).join(''),
      moves: lines.map(l => l.match(/^([a-h][1-8][a-h][1-8][nbrq]?) \d+$/)).filter(Boolean).map(m => m[1]),
      notes: lines.filter(l => l.startsWith('info string ')).map(l => l.slice(12)),
    };
  }

  // Chess960 on or off (UCI_Chess960), where it is not so already; an engine that does not
  // offer it cannot review a Chess960 game.
  async useChess960(on) {
    if ((this.chess960 || false) === on) return;
    if (!this.offered.has('UCI_Chess960')) throw new Error(`the engine${this.name ? ' ' + this.name : ''} offers no UCI_Chess960, which a Chess960 game needs`);
    this.send(`setoption name UCI_Chess960 value ${on}`);
    await this.isReady();
    this.chess960 = on;
  }

  // A new game: the engine's table is cleared.
  newGame() {
    this.send('ucinewgame');
    return this.isReady();
  }

  // Searches a position ('position startpos moves e2e4') with a go line. Resolves once the
  // engine answers: { bestmove (null for none), ponder, info (the last info line with a
  // score, of its first line when it shows several), stopped }.
  search(position, go, onInfo = () => {}) {
    if (this.running) return Promise.reject(new Error('a search is running already'));
    return new Promise((resolve, reject) => {
      const s = this.running = { onInfo, info: null, resolve, reject, stopped: false, timer: null };
      const movetime = go.match(/\bmovetime (\d+)/);
      if (movetime && this.limits.searchMarginMs) this.watch(s, Number(movetime[1]) + this.limits.searchMarginMs, go);
      try {
        this.send(position);
        this.send(go);
      } catch (error) {
        this.running = null;
        reject(error);
      }
    });
  }

  // The running search s fails the engine unless it is answered within ms.
  watch(s, ms, what) {
    clearTimeout(s.timer);
    s.timer = setTimeout(() => { if (this.running === s) this.fail(new Error(`the engine did not answer ${what} within ${seconds(ms)}`)); }, ms);
  }

  // Ends the running search early; its promise resolves with what it found.
  stop() {
    if (!this.running || this.running.stopped || this.failed) return;
    this.running.stopped = true;
    if (this.limits.stopMs) this.watch(this.running, this.limits.stopMs, 'stop');
    this.send('stop');
  }

  quit() {
    if (!this.failed) this.sendLine('quit');
  }
}

// A handler for text that arrives in pieces (an engine process's output stream): onLine
// gets each whole line, without its line feed, as soon as the line is complete.
export function byLines(onLine) {
  let rest = '';
  return text => {
    const lines = (rest + text).split('\n');
    rest = lines.pop();
    for (const line of lines) onLine(line);
  };
}
