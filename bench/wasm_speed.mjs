// Speed of the WebAssembly engine beside the native one, in turns in the same run: bench
// nodes per second of the native engine, of the WebAssembly engine under Node and in
// headless Chromium (a Web Worker of the page's server), then the time to depth 15 from
// the start position with 1 and 4 threads (Chromium and native), each after a first search
// that starts the threads. Medians of the runs.
//   node bench/wasm_speed.mjs [RUNS]      (after make build, make wasm, npm ci --prefix web)
import { spawn, execFileSync } from 'node:child_process';
import path from 'node:path';
import { startServer, launchChromium } from '../tests/wasm/page_server.mjs';
import { byLines } from '../web/review/uci.mjs';

const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const runs = Number(process.argv[2] || 5);
const native = process.env.MARLET_NATIVE || path.join(ROOT, 'build/release/marlet');

const median = xs => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const benchNps = out => Number(out.trim().split('\n').at(-1).match(/ (\d+) nps$/)[1]);

const { server, url } = await startServer({ engine: path.join(ROOT, 'build/wasm') });
const browser = await launchChromium();
const page = await browser.newPage();
await page.goto(url + 'index.html');

// Runs a script of lines through a fresh engine worker in the page and returns its lines
// up to the one that ends the script (a pattern), with the milliseconds from the last line sent.
const inBrowser = (script, last) => page.evaluate(([script, last]) => new Promise(resolve => {
  const w = new Worker('/engine/engine-worker.js');
  const lines = [];
  let sent = 0;
  w.onmessage = e => {
    lines.push(e.data);
    if (sent && new RegExp(last).test(e.data)) { const ms = performance.now() - sent; w.terminate(); resolve({ lines, ms }); }
    if (e.data === 'readyok' && !sent) { sent = performance.now(); w.postMessage(script.at(-1)); }
  };
  for (const l of script.slice(0, -1)) w.postMessage(l);
}), [script, last]);

// The same for the native engine: time from the last line to the line that ends it.
function inNative(script, last) {
  return new Promise(resolve => {
    const p = spawn(native, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    let sent = 0;
    p.stdout.setEncoding('latin1');
    p.stdout.on('data', byLines(l => {
      if (l === 'readyok' && !sent) { sent = performance.now(); p.stdin.write(script.at(-1) + '\n'); }
      if (sent && new RegExp(last).test(l)) { const ms = performance.now() - sent; p.kill(); resolve({ ms }); }
    }));
    p.stdin.write(script.slice(0, -1).join('\n') + '\n');
  });
}

const r = { native: [], node: [], chromium: [], d1c: [], d4c: [], d1n: [], d4n: [] };
// A search to depth 4 first starts the threads' workers, which a page does once.
const depth15 = threads => [`setoption name Threads value ${threads}`, 'go depth 4', 'ucinewgame', 'position startpos', 'isready', 'go depth 15'];
for (let i = 0; i < runs; i++) {
  r.native.push(benchNps(execFileSync(native, ['bench'], { encoding: 'latin1' })));
  r.node.push(benchNps(execFileSync('node', [path.join(ROOT, 'build/wasm/cli.js'), 'bench'], { encoding: 'latin1' })));
  const b = await inBrowser(['isready', 'bench'], '^\\d+ nodes \\d+ nps$');
  r.chromium.push(benchNps(b.lines.at(-1)));
  r.d1c.push((await inBrowser(depth15(1), '^bestmove')).ms);
  r.d4c.push((await inBrowser(depth15(4), '^bestmove')).ms);
  r.d1n.push((await inNative(depth15(1), '^bestmove')).ms);
  r.d4n.push((await inNative(depth15(4), '^bestmove')).ms);
  console.log(`run ${i + 1}: bench nps native ${r.native.at(-1)}, node ${r.node.at(-1)}, chromium ${r.chromium.at(-1)}; ` +
    `depth 15 ms chromium ${r.d1c.at(-1).toFixed(0)} (1 thread) ${r.d4c.at(-1).toFixed(0)} (4), native ${r.d1n.at(-1).toFixed(0)} ${r.d4n.at(-1).toFixed(0)}`);
}
const n = median(r.native);
console.log(`\nmedians of ${runs} runs`);
console.log(`bench nps: native ${n}, WebAssembly under Node ${median(r.node)} (${(median(r.node) / n).toFixed(2)}x), in Chromium ${median(r.chromium)} (${(median(r.chromium) / n).toFixed(2)}x)`);
console.log(`depth 15 from the start position: Chromium ${median(r.d1c).toFixed(0)} ms with 1 thread, ${median(r.d4c).toFixed(0)} ms with 4; native ${median(r.d1n).toFixed(0)} ms and ${median(r.d4n).toFixed(0)} ms`);
await browser.close();
server.kill();
