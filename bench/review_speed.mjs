// Time of a game review: bench/review_game.pgn (41 moves, 82 positions to search) reviewed
// at one depth by the native engine, by the WebAssembly engine under Node, and by the page's
// Review tab in headless Chromium (the page from its server, a fresh page and engine each
// run, its Threads at 1 and at 4: the review itself searches on one thread either way), in
// turns, each engine's start not counted.
// Medians and spreads of the runs, and the engine's search time alone (the sum of the
// searches, as the driver times them).
//   node bench/review_speed.mjs [RUNS] [DEPTH]   (after make build, make wasm, npm ci --prefix web)
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startServer, launchChromium } from '../tests/wasm/page_server.mjs';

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
  p.stdout.setEncoding('latin1');
  p.stdout.on('data', R.byLines(l => engine.receive(l)));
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

// The page's Review tab: the game typed into its PGN box, reviewed from the click on Review
// to the end, as the page times it.
const { server, url } = await startServer({ engine: path.join(ROOT, 'build/wasm') });
const browser = await launchChromium();

async function pageReview(threads) {
  const page = await browser.newPage({ viewport: { width: 1180, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => window.marletPage?.state().engineReady, null, { timeout: 30000 });
  await page.$eval('#threads', (e, n) => { e.value = n; e.dispatchEvent(new Event('change')); }, String(threads));
  await page.click('#tab-review');
  await page.fill('#pgn', text);
  await page.fill('#review-depth', String(depth));
  const t = await page.evaluate(() => new Promise(resolve => {
    const t0 = performance.now();
    document.getElementById('review-start').click();
    // A cheap test of the end: the page's whole state, asked again and again, would slow
    // the page that answers the engine.
    const poll = setInterval(() => {
      if (document.getElementById('review-results').hidden) return;
      clearInterval(poll);
      const r = window.marletPage.state().review;
      const byPly = Object.fromEntries(r.classed.map(c => [c.ply, c.class]));
      resolve({
        ms: performance.now() - t0, searchMs: r.progress.elapsedMs, searches: r.searches,
        classes: Array.from({ length: r.moves }, (_, i) => byPly[i + 1] || '-').join(' '),
      });
    }, 10);
  }));
  await page.close();
  return t;
}

const times = { native: [], wasm: [], chromium1: [], chromium4: [] };
const START = { native: () => timeReview(nativeEngine), wasm: () => timeReview(wasmEngine), chromium1: () => pageReview(1), chromium4: () => pageReview(4) };
let classes = null;
for (let i = 0; i < runs; i++) {
  const names = Object.keys(START);
  const order = i % 2 ? names.reverse() : names;
  for (const name of order) {
    const t = await START[name]();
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
for (const name of ['wasm', 'chromium1', 'chromium4'])
  console.log(`${name} / native: ${(median(times[name].map(t => t.ms)) / median(times.native.map(t => t.ms))).toFixed(2)}`);
await browser.close();
server.kill();
