// The page's Review tab in Debian's headless Chromium: a short game with known blunders
// reviewed at a small depth (the graph drawn with the blunders' dots, the blunders marked in
// the move list with the better move, an [%eval] on every move of the downloaded PGN, a
// click on the graph going to the move, a re-review searching nothing), the game reviewed
// with the neural network (reviewed anew, the same in another page), text that is no
// game, an online site's game kept whole through Play, Analyse, two reviews and Copy PGN
// (loaded from a file chosen and from one dropped), a Latin-1 file, an empty file and an
// emptied box after a review, long names in a narrow window, and a review of a whole game
// stopped and resumed.
// The screenshot goes to build/wasm-test/ (docs/ with MARLET_DOCS_SHOTS=1).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from './session.mjs';
import { startServer, launchChromium, openPage, pageState, untilInPage, shotPath } from './page_server.mjs';

const R = await import(path.join(ROOT, 'web/review/index.mjs'));
const ONLINE = readFileSync(path.join(ROOT, 'tests/data/review/online_game.pgn'), 'utf8');
// 3... Nf6 lets White mate at once, 4. Nc3 misses the mate and leaves the queen (their
// classes hold at depth 8 from run to run); the knights' walk repeats a position.
const BLUNDERS = '[Event "Casual"]\n[White "erin"]\n[Black "frank"]\n[Result "0-1"]\n\n' +
  '1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Nc3 Nxh5 5. Nf3 Nf4 6. Ng1 Ng6 7. Nf3 Nf4 0-1\n';

let server, browser, context, page;

before(async () => {
  let url;
  ({ server, url } = await startServer());
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1180, height: 800 }, permissions: ['clipboard-read', 'clipboard-write'] });
  page = await openPage(context, url);
});

after(async () => {
  await browser?.close();
  server?.kill();
});

const state = () => pageState(page);
const until = (fn, arg, timeout = 60000) => untilInPage(page, fn, arg, timeout);
const reviewed = () => until(() => { const r = window.marletPage.state().review; return r.complete && !r.running; });
const oneLine = text => text.replace(/\s+/g, ' ');

async function review(depth) {
  await page.fill('#review-depth', String(depth));
  await page.click('#review-start');
  await reviewed();
}

test('a game with known blunders reviewed in the page: the graph, the marks, the better moves, the annotated PGN', async () => {
  await page.click('#tab-review');
  await page.fill('#pgn', BLUNDERS);
  // The text in the PGN box is the game reviewed.
  await review(8);
  let s = await state();
  // (2. Qh5 and 3. Bc4 are classed one way or another from run to run.)
  const blunders = s.review.classed.filter(c => c.class === 'blunder' && c.ply > 5);
  assert.deepEqual(blunders.map(c => [c.ply, c.move]), [[6, '3... Nf6'], [7, '4. Nc3']], JSON.stringify(s.review.classed));
  assert.notEqual(blunders[0].best, 'Nf6');
  assert.equal(blunders[1].best, 'Qxf7#');
  assert.equal(s.review.searches, 14);  // 15 positions, one of them twice
  assert.equal(await page.textContent('#moves .move[data-ply="7"]'), 'Nc3??');
  assert.match(await page.getAttribute('#moves .move[data-ply="7"]', 'class'), /\bblunder\b/);
  assert.equal(await page.textContent('#review-summary tr[data-side="w"] th'), 'White: erin');
  assert.equal(await page.textContent('#review-summary tr[data-side="w"] td:nth-child(4)'), String(s.review.summary.white.blunder));
  assert.equal(s.review.summary.black.blunder, 1);

  // The graph is drawn: a blunder's dot in its colour where the position after it stands;
  // a click there goes to the move, which shows its better line; the better move's arrow
  // stands on the position before it, where it could have been played.
  const [r, g, b] = await page.evaluate(() => window.marletPage.graphColour(7));
  assert.ok(r > 150 && g < 110 && b < 110, `the dot of 4. Nc3?? is ${[r, g, b]}`);
  const at = await page.evaluate(() => window.marletPage.graphPoint(7));
  await page.mouse.click(at.x, (at.top + at.bottom) / 2);
  await until(() => window.marletPage.state().ply === 7);
  assert.match(oneLine(await page.textContent('#review-move')), /^4\. Nc3\?\?Blunder.*Better: 4\. Qxf7#$/);
  await page.click('#back');
  await until(() => window.marletPage.state().ply === 6);
  assert.deepEqual(await page.locator('#board .arrow-success').evaluateAll(a => a.map(e => e.dataset.arrow)), ['h5f7']);

  // The annotated game, downloaded: the game's tags, an [%eval] on every move, the
  // blunders' NAGs, sentences and better lines.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#review-download')]);
  assert.equal(download.suggestedFilename(), 'erin - frank.pgn');
  const text = readFileSync(await download.path(), 'utf8');
  assert.equal(text, await page.inputValue('#pgn'));
  assert.match(text, /^\[Event "Casual"\]\n\[White "erin"\]\n\[Black "frank"\]\n\[Result "0-1"\]\n\n/);
  assert.equal(text.match(/\[%eval /g).length, 14);
  assert.match(oneLine(text), /3\.\.\. Nf6\?\? \{\[%eval #1\] Blunder\. \S+ was best\.\} \(3\.\.\. /);
  assert.match(oneLine(text), /4\. Nc3\?\? \{\[%eval -\d+\.\d\d\] Blunder\. Qxf7# was best\.\} \(4\. Qxf7#\)/);
  assert.match(text, /0-1\n$/);

  // Reviewed again at the same depth: every position is known, and the PGN is the same.
  await page.click('#review-start');
  await reviewed();
  s = await state();
  assert.equal(s.review.searches, 0);
  assert.equal(await page.inputValue('#pgn'), text);
  assert.match(await page.textContent('#review-status'), /^Reviewed at depth 8: 14 positions, all known from before\.$/);
});

// The verdicts of the designed evaluation and of the net are kept apart: each is searched
// once, and neither stands in for the other.
test('with Neural network evaluation the game is reviewed anew, the same in another page; off again, the designed review is known', async () => {
  const designed = await page.inputValue('#pgn');
  const useNet = async (p, on) => {
    await p.evaluate(() => { document.querySelector('details.card').open = true; });
    await p.setChecked('#nnue', on);
    await untilInPage(p, v => window.marletPage.state().options['Use NNUE'] === v, String(on), 10000);
  };
  await useNet(page, true);
  await review(8);
  let s = await state();
  assert.equal(s.review.searches, 14);
  assert.match(await page.textContent('#review-status'), /^Reviewed at depth 8 with the neural network: 14 positions, 14 searched in /);
  const net = await page.inputValue('#pgn');
  const evals = text => text.match(/\[%eval [^\]]+\]/g);
  assert.equal(evals(net).length, 14);
  assert.notDeepEqual(evals(net), evals(designed));

  const other = await openPage(browser, page.url());
  await useNet(other, true);
  await other.click('#tab-review');
  await other.fill('#pgn', BLUNDERS);
  await other.fill('#review-depth', '8');
  await other.click('#review-start');
  await untilInPage(other, () => window.marletPage.state().review.complete, null, 60000);
  const again = await other.inputValue('#pgn');
  await other.close();
  assert.equal(again, net);

  await useNet(page, false);
  await review(8);
  s = await state();
  assert.equal(s.review.searches, 0);
  assert.equal(await page.inputValue('#pgn'), designed);
});

test('text that is no game gets a clear message, and no review starts', async () => {
  const before = await state();
  for (const [text, said] of [
    ['Hello, I lost this one on time', /^This text is no game in PGN, which the page could read: 1\. Hello is not a legal move in its position\.$/],
    ['[Event "x"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxf7 *', /^This PGN cannot be read: 4\. Bxf7 is not a legal move in its position\.$/],
    ['[Event "x"]\n[SetUp "1"]\n[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n1. e4 *', /^This PGN cannot be read: its FEN .* is no position that can be played from: missing white king\.$/],
    ['[Variant "Chess960"]\n[SetUp "1"]\n[FEN "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1"]\n\n1. d4 *',
      /^This PGN is a game of Chess960, which the page cannot show: marlet-review reviews it\.$/],
    ['[Variant "Atomic"]\n\n1. e4 *', /^This PGN cannot be read: it is a game of Atomic \(its Variant tag\), and only games of standard chess and Chess960 can be read\.$/],
  ]) {
    await page.fill('#pgn', text);
    await page.click('#review-start');
    await until(() => window.marletPage.state().message !== '' && !document.getElementById('review-start').disabled);
    const s = await state();
    assert.match(s.message, said);
    assert.equal(s.review.running, false);
    assert.deepEqual(s.moves, before.moves);
  }
  await page.fill('#pgn', '');
});

test('a Latin-1 file, an empty file and an emptied box after a review; long names in a narrow window', async () => {
  await page.click('#tab-review');
  const long = 'Maximilian Alexander von Hohenzollern-Sigmaringen';
  const latin1 = `[White "${long} M\xfcller"]\n[Black "${long}"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n`;
  await page.setInputFiles('#pgn-file', { name: 'latin1.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.from(latin1, 'latin1') });
  await until(() => window.marletPage.state().moves.length === 7);
  assert.match(await page.inputValue('#pgn'), /\[White "Maximilian .* Müller"\]/);
  await review(4);
  // The review searched on one thread, whatever the page's Threads; an analysis takes them back.
  assert.equal((await state()).options.Threads, '1');
  await page.click('#tab-analyse');
  await page.click('#first');
  await page.click('#analyse-start');
  await until(n => window.marletPage.state().options.Threads === n, await page.inputValue('#threads'));
  await page.click('#analyse-stop');
  await page.click('#tab-review');
  const reviewedText = await page.inputValue('#pgn');
  for (const [what, act, said] of [
    ['an empty file', () => page.setInputFiles('#pgn-file', { name: 'empty.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.alloc(0) }),
      /^The file empty\.pgn is empty: nothing was loaded, and the game on the board stays\.$/],
    ['an emptied box', async () => { await page.fill('#pgn', ''); await page.click('#load-pgn'); },
      /^The PGN box holds the game on the board: there is nothing else to load\.$/],
  ]) {
    await act();
    await until(re => new RegExp(re).test(window.marletPage.state().message), said.source);
    const s = await state();
    assert.equal(s.review.complete, true, what);
    assert.equal(s.moves.length, 7, what);
    assert.equal(await page.inputValue('#pgn'), reviewedText, what);
  }
  // In a window of 420 pixels the page does not scroll sideways, and the summary stays in
  // its card.
  const narrow = await openPage(browser, page.url(), { viewport: { width: 420, height: 800 } });
  await narrow.click('#tab-review');
  await narrow.fill('#pgn', latin1);
  await narrow.fill('#review-depth', '2');
  await narrow.click('#review-start');
  await untilInPage(narrow, () => window.marletPage.state().review.complete, null, 60000);
  const fits = await narrow.evaluate(() => {
    const table = document.getElementById('review-summary').getBoundingClientRect();
    const card = document.getElementById('review-summary').closest('.card').getBoundingClientRect();
    return { page: document.scrollingElement.scrollWidth <= window.innerWidth, table: table.right <= card.right + 0.5 };
  });
  await narrow.close();
  assert.deepEqual(fits, { page: true, table: true });
});

test("an online site's game keeps its tags, result, comments, variations and NAGs through Play, Analyse, Review and Copy PGN", async () => {
  const original = R.parseGame(ONLINE);
  const copied = async () => {
    await page.click('#copy-pgn');
    await until(() => window.marletPage.state().message === 'The PGN was copied.');
    return page.evaluate(() => navigator.clipboard.readText());
  };
  // Loaded from a file chosen, then from one dropped on the page.
  await page.click('#tab-analyse');
  await page.setInputFiles('#pgn-file', { name: 'online.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.from(ONLINE) });
  await until(() => window.marletPage.state().moves.length === 30);
  assert.deepEqual(R.parseGame(await copied()), original);
  await page.click('#first');
  await page.evaluate(text => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'online.pgn', { type: 'application/x-chess-pgn' }));
    document.getElementById('board').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, ONLINE);
  await until(() => window.marletPage.state().ply === 30);
  // An analysis, a step through the game, Play and back.
  await page.click('#analyse-start');
  await until(() => window.marletPage.state().lines.length > 0);
  await page.click('#back');
  await page.click('#analyse-stop');
  await page.click('#tab-play');
  await page.click('#last');
  await page.click('#tab-analyse');
  let text = await copied();
  assert.deepEqual(R.parseGame(text), original);
  for (const kept of ['[Event "Rated Blitz game"]', '[Site "https://lichess.org/x7Kp2QaZ"]', '[WhiteElo "1874"]', '[TimeControl "180+2"]',
    '[Result "0-1"]', '{Arena of the chess club}', '4... Nf6! {[%clk 0:02:55]}', '7. Nc3?! {The Moller Attack', '(9. bxc3 d5 (9... Nxc3 10. Qb3) 10. Ba3)'])
    assert.ok(oneLine(text).includes(kept), `${kept} is lost:\n${text}`);
  assert.match(text, / 0-1\n$/);

  // Two reviews: each writes its own comments beside the game's, the second in place of the
  // first's.
  await page.click('#tab-review');
  for (const depth of [4, 5]) {
    await review(depth);
    text = await copied();
    const game = R.parseGame(text);
    assert.equal(text.match(/\[%eval /g).length, 30, text);
    assert.equal((text.match(/ was best\./g) || []).length, (await state()).review.classed.length);
    // A move with its player's mark keeps it: the review's sentence names it.
    const sentence = '( (Inaccuracy|Mistake|Blunder)( \\(marked \\S+ in the game\\))?\\. \\S+ was best\\.)?';
    assert.ok(game.moves.every(m => new RegExp(`^\\[%eval \\S+\\]${sentence} (\\[%clk \\d:\\d\\d:\\d\\d\\]|The Moller Attack)`).test(m.comments[0])), text);
    assert.deepEqual(R.clearReview(game), original);
  }
});

test('a review stops and resumes, also after another tab, and searches each position once', async () => {
  await page.click('#tab-review');
  await page.fill('#pgn', readFileSync(path.join(ROOT, 'bench/review_game.pgn'), 'utf8'));
  await page.click('#load-pgn');
  await until(() => window.marletPage.state().moves.length === 82);
  await page.evaluate(() => {
    const engine = window.marletPage.engine, send = engine.send.bind(engine);
    window.sentGo = [];
    engine.send = line => { if (line.startsWith('go ')) window.sentGo.push(line); send(line); };
  });
  const status = () => page.textContent('#review-status');
  await page.fill('#review-depth', '12');
  await page.click('#review-start');
  await until(() => window.marletPage.state().review.progress?.done >= 3);
  assert.match(await status(), /^\d+ of 82 positions · (about \d+ s left|estimating the time)$/);
  await page.click('#review-stop');
  await until(() => !window.marletPage.state().review.running);
  let s = await state();
  assert.equal(s.review.complete, false);
  assert.match(await status(), /^Stopped: \d+ of 82 positions analysed\. Resume goes on from there\.$/);
  assert.equal(await page.textContent('#review-start'), 'Resume');
  const stoppedAt = s.review.progress.done;
  await page.click('#review-start');
  await until(k => window.marletPage.state().review.progress.done >= k + 3, stoppedAt);
  await page.click('#tab-analyse');
  await until(() => !window.marletPage.state().review.running && !window.marletPage.state().searching);
  await page.click('#tab-review');
  assert.equal(await page.textContent('#review-start'), 'Resume');
  await page.click('#review-start');
  await reviewed();
  s = await state();
  assert.equal(s.review.searches, 82);
  const sent = await page.evaluate(() => window.sentGo);
  assert.ok(sent.every(l => l === 'go depth 12 nodes 2147483647'), sent.join());
  assert.ok(sent.length >= 82 && sent.length <= 84, `${sent.length} searches for 82 positions`);
  assert.equal((await page.inputValue('#pgn')).match(/\[%eval /g).length, 82);
  // The screenshot: the review of the whole game, at White's worst move.
  const worst = s.review.classed.filter(c => c.ply % 2 === 1).sort((a, b) => ['inaccuracy', 'mistake', 'blunder'].indexOf(b.class) - ['inaccuracy', 'mistake', 'blunder'].indexOf(a.class))[0];
  if (worst) await page.click(`#moves .move[data-ply="${worst.ply}"]`);
  await page.evaluate(() => { window.scrollTo(0, 0); document.getElementById('pgn').scrollTop = 0; return window.marletPage.drawn(); });
  await page.screenshot({ path: shotPath('web-review.png') });
});
