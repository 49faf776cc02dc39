// The review's core in headless Chromium, as the page will use it: its modules from the
// page's server, chess.js by an import map, the WebAssembly engine in a Web Worker behind
// UciEngine; a short game with known blunders reviewed, stopped and resumed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchChromium } from './page_server.mjs';

// A page of the server's origin with nothing but the import map the review's modules need.
const PAGE = `<!doctype html><meta charset="utf-8"><title>review</title>
<script type="importmap">{ "imports": { "chess.js": "/node_modules/chess.js/dist/esm/chess.js" } }</script>`;

let server, browser, page;

before(async () => {
  let url;
  ({ server, url } = await startServer());
  browser = await launchChromium();
  page = await browser.newPage();
  page.on('pageerror', e => console.log('# page error: ' + e.message));
  // The page itself comes from the test; everything it loads, from the server, with its
  // isolation headers (the engine's threads need them).
  await page.route(url + 'review-core.html', async route => {
    const response = await route.fetch({ url });
    await route.fulfill({ response, body: PAGE, contentType: 'text/html' });
  });
  await page.goto(url + 'review-core.html');
});

after(async () => {
  await browser?.close();
  server?.kill();
});

test('the review core runs in the browser: the WebAssembly engine in a worker marks the known blunders; a stopped review resumes', async () => {
  const out = await page.evaluate(async () => {
    const R = await import('/review/index.mjs');
    const worker = new Worker('/engine/engine-worker.js');
    const engine = new R.UciEngine(line => worker.postMessage(line));
    worker.onmessage = event => engine.receive(event.data);
    await engine.start();
    const game = R.parseGame('[Event "x"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Nc3 Nxh5 5. Nf3 Nf4 6. Ng1 Ng6 7. Nf3 Nf4 0-1');
    let stops = 0;
    const review = new R.GameReview(game, engine, { depth: 8, onProgress: p => { if (p.done === 3 && !stops++) review.stop(); } });
    const first = await review.run();
    const second = await review.run();
    R.annotateGame(game, second.moves);
    worker.terminate();
    return {
      crossOriginIsolated: self.crossOriginIsolated, name: engine.name,
      stopped: first.complete, done: first.evaluations.filter(Boolean).length, searches: review.searches,
      blunders: second.moves.filter(m => m.class === 'blunder').map(m => `${R.moveText(m.move)} ${m.best.san}`),
      text: R.writeGame(game),
    };
  });
  assert.equal(out.crossOriginIsolated, true);
  assert.equal(out.name, 'Marlet 0.3 WASM');
  assert.equal(out.stopped, false);
  assert.equal(out.done, 3);
  assert.equal(out.searches, 14);
  assert.equal(out.blunders.length, 2, out.blunders.join());
  assert.match(out.blunders[0], /^3\.\.\. Nf6 /);
  assert.equal(out.blunders[1], '4. Nc3 Qxf7#');
  assert.equal(out.text.match(/\[%eval /g).length, 14);
  assert.match(out.text.replace(/\s+/g, ' '), /4\. Nc3\?\? \{\[%eval -\d+\.\d\d\] Blunder\. Qxf7# was best\.\} \(4\. Qxf7#\)/);
});
