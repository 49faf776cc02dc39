// A session with an engine that speaks UCI by messages (the WebAssembly engine in a Node
// worker thread), or with a native engine process: lines are sent one by one and the
// engine's lines are collected as they arrive, with the time each arrived.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

export const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const WASM_DIR = process.env.MARLET_WASM_DIR || path.join(ROOT, 'build/wasm');
export const NATIVE = process.env.MARLET_NATIVE || path.join(ROOT, 'build/release/marlet');

export function benchSignature() {
  const readme = readFileSync(path.join(ROOT, 'README.md'), 'utf8');
  return readme.match(/^Bench signature: (\d+) nodes/m)[1];
}

// The bench's signature with the embedded net as the evaluation (bench nnue).
export function nnueBenchSignature() {
  const readme = readFileSync(path.join(ROOT, 'README.md'), 'utf8');
  return readme.match(/^NNUE bench signature: (\d+) nodes/m)[1];
}

class Session {
  constructor() {
    this.lines = [];     // { text, at } in arrival order
    this.waiters = [];
    this.exited = null;  // the exit status once the engine has ended
  }

  receive(text) {
    this.lines.push({ text, at: performance.now() });
    this.wake();
  }

  ended(code) {
    this.exited = code;
    this.wake();
  }

  wake() {
    for (const w of this.waiters.slice()) w();
  }

  // Waits for a line (from the from-th on) that the test accepts, and returns its index.
  // A hang fails after timeoutMs instead of stalling the run.
  waitFor(test, { from = 0, timeoutMs = 60000 } = {}) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const i = this.lines.findIndex((l, n) => n >= from && test(l.text));
        if (i >= 0 || this.exited !== null) {
          clearTimeout(timer);
          this.waiters = this.waiters.filter(w => w !== check);
          if (i >= 0) resolve(i);
          else reject(new Error(`the engine ended (status ${this.exited}) before the line awaited`));
        }
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter(w => w !== check);
        reject(new Error('no line awaited within ' + timeoutMs + ' ms; the last lines: ' +
          this.texts().slice(-5).join(' | ')));
      }, timeoutMs);
      this.waiters.push(check);
      check();
    });
  }

  waitForExit(timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        if (this.exited === null) return;
        clearTimeout(timer);
        resolve(this.exited);
      };
      const timer = setTimeout(() => reject(new Error('the engine did not end within ' + timeoutMs + ' ms')),
        timeoutMs);
      this.waiters.push(check);
      check();
    });
  }

  texts(from = 0) {
    return this.lines.slice(from).map(l => l.text);
  }
}

// The WebAssembly engine through the package's Node interface.
export function startWasm(args = []) {
  const { startEngine } = createRequire(import.meta.url)(path.join(WASM_DIR, 'index.js'));
  const s = new Session();
  s.worker = startEngine({ arguments: args });
  s.worker.on('message', line => s.receive(line));
  s.worker.on('exit', code => s.ended(code));
  s.worker.on('error', e => s.receive('worker error: ' + e));
  s.send = text => s.worker.postMessage(text);
  s.endInput = () => s.worker.postMessage({ input: 'end' });
  s.kill = () => s.worker.terminate();
  return s;
}

// A native engine process, fed the same way.
export function startNative() {
  const s = new Session();
  s.proc = spawn(NATIVE, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let rest = '';
  s.proc.stdout.setEncoding('latin1');
  s.proc.stdout.on('data', text => {
    const lines = (rest + text).split('\n');
    rest = lines.pop();
    for (const l of lines) s.receive(l);
  });
  s.proc.on('exit', code => s.ended(code));
  s.send = text => s.proc.stdin.write(text.endsWith('\n') ? text : text + '\n');
  s.endInput = () => s.proc.stdin.end();
  s.kill = () => s.proc.kill();
  return s;
}

// The engine's whole output for a script of lines, ended by the end of its input.
export async function transcript(start, script) {
  const s = start();
  for (const line of script) s.send(line);
  s.endInput();
  await s.waitForExit(120000);
  return s.texts();
}

// The legal moves of a position, as the native engine's divide lists them.
export function legalMoves(position) {
  const out = execFileSync(NATIVE, [], { input: `${position}\ndivide 1\nquit\n`, encoding: 'latin1' });
  return out.split('\n').map(l => l.match(/^([a-h][1-8][a-h][1-8][nbrq]?) \d+$/)).filter(Boolean).map(m => m[1]);
}

// The native engine's choice in a position at a small depth: a plausible move to play.
export function nativeMove(position, depth = 5) {
  const out = execFileSync(NATIVE, [], { input: `${position}\ngo depth ${depth}\nquit\n`, encoding: 'latin1' });
  return out.match(/^bestmove (\S+)/m)[1];
}
