// Time of a game review: bench/review_game.pgn (41 moves, 82 positions to search) reviewed
// at one depth by the native engine and by the WebAssembly engine under Node, in turns, each
// run with a fresh engine (its start not counted). Medians and spreads of the runs, and
// the engine's search time alone (the sum of the searches, as the driver times them).
//   node bench/review_speed.mjs [RUNS] [DEPTH]   (after make build, make wasm, npm ci --prefix web)
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const runs = Number(process.argv[2] || 5);
const depth = Number(process.argv[3] || 12);
const native = process.env.MARLET_NATIVE || path.join(ROOT, 'build/release/marlet');
const R = await import(path.join(ROOT, 'web/review/index.mjs'));
const { startEngine } = createRequire(import.meta.url)(path.join(ROOT, 'build/wasm/index.js'));
const text = readFileSync(path.join(ROOT, 'bench/review_game.pgn'), 'utf8');

const median = xs => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };

function nativeEngine() {
  const p = spawn(native, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  const engine = new R.UciEngine(line => p.stdin.write(line + '\n'));
  let rest = '';
  p.stdout.setEncoding('latin1');
  p.stdout.on('data', t => {
    const lines = (rest + t).split('\n');
    rest = lines.pop();
    lines.forEach(l => engine.receive(l));
  });
  const exited = new Promise(resolve => p.on('exit', resolve));
  return { engine, end: () => { engine.quit(); p.stdin.end(); return exited; } };
}

function wasmEngine() {
  const w = startEngine();
  const engine = new R.UciEngine(line => w.postMessage(line));
  w.on('message', l => engine.receive(l));
  const exited = new Promise(resolve => w.on('exit', resolve));
  return { engine, end: () => { engine.quit(); return exited; } };
}

async function timeReview(start) {
  const { engine, end } = start();
  await engine.start();
  const game = R.parseGame(text);
  const review = new R.GameReview(game, engine, { depth });
  const t0 = performance.now();
  const result = await review.run();
  const ms = performance.now() - t0;
  await end();
  return { ms, searchMs: review.searchMs, searches: review.searches, classes: result.moves.map(m => m.class || '-').join(' ') };
}

const times = { native: [], wasm: [] };
let classes = null;
for (let i = 0; i < runs; i++) {
  const order = i % 2 ? ['wasm', 'native'] : ['native', 'wasm'];
  for (const name of order) {
    const t = await timeReview(name === 'native' ? nativeEngine : wasmEngine);
    times[name].push(t);
    if (classes && t.classes !== classes) console.log(`# ${name} classed the moves otherwise: ${t.classes}`);
    classes = classes || t.classes;
    console.log(`run ${i + 1} ${name}: ${t.ms.toFixed(0)} ms (${t.searches} searches, ${t.searchMs.toFixed(0)} ms in them)`);
  }
}
for (const [name, ts] of Object.entries(times)) {
  const ms = ts.map(t => t.ms);
  console.log(`${name}: median ${median(ms).toFixed(0)} ms (${Math.min(...ms).toFixed(0)} to ${Math.max(...ms).toFixed(0)}) for ${ts[0].searches} positions at depth ${depth}`);
}
console.log(`WebAssembly / native: ${(median(times.wasm.map(t => t.ms)) / median(times.native.map(t => t.ms))).toFixed(2)}`);
