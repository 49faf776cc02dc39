// The page in Debian's headless Chromium, driven by playwright-core: it loads from the
// local server with the engine in a worker, a game of a few moves is played by clicks,
// an analysis with three lines is started and stopped, a move made during an analysis
// restarts it, bad FEN text gets a clear message, an engine restarted mid-search works
// again, and the engine panel's Neural network evaluation is the engine's Use NNUE. Screenshots go to build/wasm-test/ (docs/ with MARLET_DOCS_SHOTS=1).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { legalMoves, nativeMove, NATIVE } from './session.mjs';
import { startServer, launchChromium, openPage, pageState, untilInPage, shotPath } from './page_server.mjs';

let server, browser, page, url;

before(async () => {
  ({ server, url } = await startServer());
  browser = await launchChromium();
  page = await openPage(browser, url, { viewport: { width: 1180, height: 760 } });
});

after(async () => {
  await browser?.close();
  server?.kill();
});

const state = () => pageState(page);
// Waits for the page to reach a state.
const until = (fn, arg, timeout = 20000) => untilInPage(page, fn, arg, timeout);

// Clicks Set up or Load PGN and waits while the engine reads the position (the two buttons
// wait meanwhile).
async function load(button) {
  await page.click(button);
  await until(() => !document.getElementById('load-fen').disabled && !document.getElementById('load-pgn').disabled);
}

// Clicks the centre of a square, then of another: a move as a player makes it.
async function clickMove(move) {
  await page.evaluate(() => window.marletPage.drawn());
  for (const square of [move.slice(0, 2), move.slice(2, 4)]) {
    const box = await page.locator(`#board [data-square="${square}"]`).first().boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }
}

test('the page is cross-origin isolated and runs the WebAssembly engine', async () => {
  assert.equal(await page.evaluate(() => self.crossOriginIsolated), true);
  assert.match(await page.textContent('#engine-name'), /^Marlet 0\.3 WASM$/);
  assert.equal((await state()).status, 'Your move (White)');
});

test('a game of a few moves against the engine, played by clicks', async () => {
  await page.check('input[name="limit"][value="depth"]');
  await page.fill('#depth', '8');
  await page.click('#new-game');
  for (let n = 1; n <= 4; n++) {
    // The player opens with 1. e4, then plays the native engine's choices at depth 8.
    const s = await state();
    const move = n === 1 ? 'e2e4' : nativeMove(`position fen ${s.fen}`, 8);
    await clickMove(move);
    await until(k => { const t = window.marletPage.state(); return t.moves.length === k && !t.thinking; }, 2 * n);
    const t = await state();
    assert.equal(t.moves[2 * n - 2], move);
    assert.ok(legalMoves(`position startpos moves ${t.moves.slice(0, -1).join(' ')}`).includes(t.moves.at(-1)));
  }
  assert.equal((await state()).status, 'Your move (White)');
  assert.match(await page.inputValue('#pgn'), /\n1\. \S+ \S+ 2\. \S+ \S+ 3\. /);
  await page.evaluate(() => window.marletPage.drawn());
  await page.screenshot({ path: shotPath('web-game.png') });
});

test('a game at the lowest strength level; an analysis at full strength', async () => {
  const s = await state();
  assert.ok(s.strength, 'no strength control: the engine offers no UCI_LimitStrength and UCI_Elo');
  const engine = await page.evaluate(() => Object.fromEntries(window.marletPage.engine.offered));
  assert.deepEqual([s.strength.min, s.strength.max], [engine.UCI_Elo.min, engine.UCI_Elo.max]);
  await page.$eval('#elo', (e, v) => { e.value = String(v); e.dispatchEvent(new Event('input')); }, s.strength.min);
  assert.equal(await page.isChecked('#limit-strength'), true);
  await page.check('input[name="limit"][value="movetime"]');
  await page.fill('#movetime', '0.5');
  await page.click('#new-game');
  await clickMove('d2d4');
  await until(() => { const t = window.marletPage.state(); return t.moves.length === 2 && !t.thinking; });
  let now = await state();
  assert.equal(now.options.UCI_LimitStrength, 'true');
  assert.equal(now.options.UCI_Elo, String(s.strength.min));
  assert.ok(legalMoves('position startpos moves d2d4').includes(now.moves[1]));
  await page.click('#tab-analyse');
  await page.click('#analyse-start');
  await until(() => window.marletPage.state().lines.length > 0);
  await page.click('#analyse-stop');
  await until(() => !window.marletPage.state().analysing);
  now = await state();
  assert.equal(now.options.UCI_LimitStrength, 'false');
  await page.click('#tab-play');
  await page.uncheck('#limit-strength');
  await page.check('input[name="limit"][value="depth"]');
});

test('an analysis with three lines is started and stopped; a move made meanwhile restarts it', async () => {
  await page.click('#tab-analyse');
  await page.selectOption('#multipv', '3');
  await page.click('#analyse-start');
  await until(() => { const t = window.marletPage.state(); return t.lines.length === 3 && t.lines[0].depth >= 10; });
  let s = await state();
  const legal = legalMoves(`position fen ${s.fen}`);
  for (const l of s.lines) assert.ok(legal.includes(l.pv[0]) && l.pv.length > 1 && l.score, JSON.stringify(l));
  assert.equal(new Set(s.lines.map(l => l.pv[0])).size, 3);
  await page.evaluate(() => window.marletPage.drawn());
  await page.screenshot({ path: shotPath('web-analysis.png') });
  // A move on the board: the analysis goes on from the new position.
  const move = s.lines[0].pv[0];
  await clickMove(move);
  await until(k => { const t = window.marletPage.state(); return t.moves.length === k && t.lines.length === 3 && t.lines[0].depth >= 6; }, s.moves.length + 1);
  s = await state();
  assert.ok(s.analysing);
  assert.ok(legalMoves(`position fen ${s.fen}`).includes(s.lines[0].pv[0]));
  await page.click('#analyse-stop');
  await until(() => !window.marletPage.state().analysing);
  assert.match(await page.textContent('#analysis-summary'), /^Stopped: depth \d+/);
});

test('bad FEN text gets a clear message and leaves the position', async () => {
  const before = (await state()).fen;
  for (const [fen, said] of [
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1', /^This FEN cannot be set up: piece data does not contain 8/],
    ['8/8/8/8/8/8/8/8 w - - 0 1', /^This FEN cannot be set up: missing white king\.$/],
    ['4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1', /^This FEN cannot be set up: the side not to move is in check\.$/],
  ]) {
    await page.fill('#fen', fen);
    await load('#load-fen');
    assert.match((await state()).message, said);
    assert.equal((await state()).fen, before);
  }
  await page.fill('#fen', '8/8/8/4k3/8/8/4P3/4K3 w - -');
  await load('#load-fen');
  const s = await state();
  assert.equal(s.message, '');
  assert.equal(s.fen, '8/8/8/4k3/8/8/4P3/4K3 w - - 0 1');
});

test('a PGN goes in and comes out; one that is no game gets a message', async () => {
  await page.fill('#pgn', '[White "Morphy"]\n[Black "Duke Karl"]\n\n1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 *');
  await load('#load-pgn');
  let s = await state();
  assert.deepEqual(s.moves, ['e2e4', 'e7e5', 'g1f3', 'd7d6', 'd2d4', 'c8g4', 'd4e5']);
  assert.equal(s.message, '');
  const out = await page.inputValue('#pgn');
  assert.match(out, /\[White "Morphy"\]/);
  assert.match(out, /1\. e4 e5 2\. Nf3 d6 3\. d4 Bg4 4\. dxe5 \*/);
  await page.fill('#pgn', '1. e4 e5 2. Ke3 Ke6 3. Kxe5 *');
  await load('#load-pgn');
  s = await state();
  assert.match(s.message, /^This PGN cannot be read: /);
  assert.equal(s.moves.length, 7);
});

test('an engine restarted mid-search says so and analyses again', async () => {
  await page.click('#analyse-start');
  await until(() => window.marletPage.state().lines.length > 0);
  await page.click('details.card summary');
  await page.click('#restart');
  await until(() => !window.marletPage.state().analysing);
  assert.match((await state()).message, /started again/);
  await page.click('#analyse-start');
  await until(() => { const t = window.marletPage.state(); return t.lines.length > 0 && t.lines[0].depth >= 8; });
  await page.click('#analyse-stop');
  await until(() => !window.marletPage.state().analysing);
});

// The evaluation the page's engine prints for the start position (its eval command), and the
// native engine's with the designed evaluation or the net.
const pageEval = () => page.evaluate(() => {
  const e = window.marletPage.engine;
  return e.run(() => {
    const line = e.expect(l => l.startsWith('eval '), 5000, 'eval');
    e.send('position startpos');
    e.send('eval');
    return line;
  });
});
const nativeEval = nnue => execFileSync(NATIVE, {
  input: `${nnue ? 'setoption name Use NNUE value true\n' : ''}position startpos\neval\nquit\n`, encoding: 'utf8',
}).match(/^eval .*$/m)[0];

test('Neural network evaluation: left off, the page never names Use NNUE; on, the engine evaluates with the net, also after a restart', async () => {
  // The games, analyses and restarts so far had it off, as the page starts.
  let s = await state();
  assert.equal(s.nnue, false);
  assert.ok(!('Use NNUE' in s.options), JSON.stringify(s.options));
  const designed = nativeEval(false), net = nativeEval(true);
  assert.notEqual(designed, net);
  assert.equal(await pageEval(), designed);
  await page.evaluate(() => { document.querySelector('details.card').open = true; });
  await page.check('#nnue');
  await until(() => window.marletPage.state().options['Use NNUE'] === 'true');
  assert.equal(await pageEval(), net);
  await page.click('#tab-analyse');
  await page.click('#analyse-start');
  await until(() => window.marletPage.state().lines.length > 0);
  // A new worker is given the option again.
  await page.click('#restart');
  await until(() => window.marletPage.state().engineReady && !window.marletPage.state().analysing);
  assert.equal(await pageEval(), net);
  await page.uncheck('#nnue');
  await until(() => window.marletPage.state().options['Use NNUE'] === 'false');
  assert.equal(await pageEval(), designed);
  s = await state();
  assert.equal(s.nnue, false);
});

const sorted = list => [...list].sort();

// Positions that chess.js takes but the engine reads otherwise: the page sets up what the
// engine sets up (its board's moves are the engine's), or refuses the text with the
// engine's reason and keeps the board.
test('the page sets up what the engine sets up, or refuses the FEN or PGN with its reason', async () => {
  await page.click('#tab-play');
  for (const c of [
    // No pawn has just moved over e3: the engine drops the square, and so d4xe3.
    { fen: '4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1', set: '4k3/8/8/8/3p4/8/8/4K3 b - - 0 1', said: /^Set up without the en passant square e3/ },
    { fen: '4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1', set: '4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1', said: /^$/ },
    // Nine queens and pawns: more than the material of a game, which the engine leaves out.
    { fen: '4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1', said: /^This FEN cannot be set up: .*the engine leaves out 1 piece beyond the material of a game/ },
    { pgn: '[SetUp "1"]\n[FEN "4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1"]\n\n1... dxe3 *', said: /^This PGN cannot be loaded: its move 1\.\.\. dxe3 is no legal move in the position the engine sets up/ },
    { pgn: '[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1"]\n\n1. a3 *', said: /^The PGN's start position cannot be set up: .*the engine leaves out 1 piece/ },
  ]) {
    const before = await state();
    if (c.fen) {
      await page.fill('#fen', c.fen);
      await load('#load-fen');
    } else {
      await page.fill('#pgn', c.pgn);
      await load('#load-pgn');
    }
    const s = await state();
    assert.match(s.message, c.said, c.fen || c.pgn);
    assert.equal(s.fen, c.set || before.fen);
    assert.deepEqual(sorted(s.legal), sorted(legalMoves(s.position)), s.position);
  }
});

test('an analysis of a finished game has nothing to analyse and leaves no search running', async () => {
  await page.click('#tab-analyse');
  await page.fill('#pgn', '1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0');
  await load('#load-pgn');
  await page.click('#first');
  await page.click('#analyse-start');
  await until(() => window.marletPage.state().searching);
  await page.click('#last');
  await until(() => !window.marletPage.state().analysing);
  await new Promise(r => setTimeout(r, 500));
  const s = await state();
  assert.equal(s.searching, false);
  assert.equal(await page.textContent('#analysis-summary'), 'Checkmate: White wins: nothing to analyse.');
  assert.equal(await page.isDisabled('#analyse-stop'), true);
});

test('a game goes on after stepping back in Analyse and forward again in Play', async () => {
  await page.click('#tab-play');
  await page.check('input[name="colour"][value="w"]');
  await page.click('#new-game');
  await page.click('#tab-analyse');
  await page.fill('#pgn', '1. e4 e5 *');
  await load('#load-pgn');
  await clickMove('g1f3');
  await until(() => window.marletPage.state().moves.length === 3);
  await page.click('#back');
  await page.click('#tab-play');
  await page.click('#last');
  await until(() => { const t = window.marletPage.state(); return t.moves.length === 4 && !t.thinking; });
  const s = await state();
  assert.ok(legalMoves('position startpos moves e2e4 e7e5 g1f3').includes(s.moves[3]));
  assert.equal(s.status, 'Your move (White)');
});

test('text typed into the FEN and PGN fields stays until it is used', async () => {
  await page.fill('#pgn', '1. d4 d5 2. c4 *');
  await page.click('#tab-analyse');
  await load('#load-pgn');
  assert.deepEqual((await state()).moves, ['d2d4', 'd7d5', 'c2c4']);
  // A FEN half typed while the engine thinks stays when its move comes.
  await page.click('#tab-play');
  await page.check('input[name="colour"][value="w"]');
  await page.check('input[name="limit"][value="movetime"]');
  await page.fill('#movetime', '1');
  await page.click('#new-game');
  await clickMove('e2e4');
  await until(() => window.marletPage.state().thinking);
  await page.fill('#fen', 'rnbqkbnr/pppppppp/8');
  await until(() => { const t = window.marletPage.state(); return t.moves.length === 2 && !t.thinking; });
  assert.equal(await page.inputValue('#fen'), 'rnbqkbnr/pppppppp/8');
  await page.fill('#fen', '');
  await page.check('input[name="limit"][value="depth"]');
});

// The analysis waits for the engine's readyok before its go: right after Start, and after a
// new number of lines. A Stop meanwhile ends the analysis, and no search follows it.
test('a Stop before the engine is ready for the analysis starts no search', async () => {
  await page.click('#tab-analyse');
  for (const c of [
    { running: false, first: "document.getElementById('analyse-start').click()" },
    { running: true, first: "const m = document.getElementById('multipv'); m.value = m.value === '2' ? '3' : '2'; m.dispatchEvent(new Event('change'))" },
  ]) {
    if (c.running) {
      await page.click('#analyse-start');
      await until(() => window.marletPage.state().lines.length > 0);
    }
    await page.evaluate(`${c.first}; document.getElementById('analyse-stop').click();`);
    await new Promise(r => setTimeout(r, 1000));
    const s = await state();
    assert.equal(s.analysing, false);
    assert.equal(s.searching, false);
  }
});

test('an engine that ends is started again, and the page goes on', async () => {
  await page.click('#tab-analyse');
  await page.evaluate(() => window.marletPage.engine.send('quit'));
  await until(() => /^The engine ended with status 0; it is started again/.test(window.marletPage.state().message));
  await until(() => window.marletPage.state().engineReady);
  await page.click('#analyse-start');
  await until(() => window.marletPage.state().lines.length > 0);
  await page.click('#analyse-stop');
  await until(() => !window.marletPage.state().analysing);
});

// Pages of their own: one whose engine faults at every search, one whose engine cannot
// load. Each is started again a few times, with pauses between, then left off, and the
// page says why; a click then says so at once.
test('an engine that fails again and again is left off, and the page says why', async () => {
  const FAULTY = `onmessage = e => {
    for (const line of String(e.data).split('\\n')) {
      if (line === 'uci') postMessage('id name Faulty'), postMessage('uciok');
      else if (line === 'isready') postMessage('readyok');
      else if (line.startsWith('go')) postMessage('info string the engine stopped on an error: RuntimeError: unreachable');
    }
  };`;
  for (const c of [
    { route: '**/engine/engine-worker.js', body: () => FAULTY, start: '#new-game', said: /^The engine stopped on an error \(RuntimeError: unreachable\)/ },
    { route: '**/engine/marlet.wasm', body: wasm => wasm.subarray(0, 4096), start: null, said: /^The engine stopped on an error \(.*CompileError/ },
  ]) {
    const context = await browser.newContext();
    await context.route(c.route, async route => {
      const r = await route.fetch();
      await route.fulfill({ response: r, body: c.body(await r.body()) });
    });
    const p = await context.newPage();
    await p.goto(url);
    if (c.start) {
      await p.check('input[name="colour"][value="b"]');
      await p.click('details.card summary');
      await p.waitForFunction(() => window.marletPage.state().engineReady);
      // An engine without Use NNUE: the page offers no Neural network evaluation.
      assert.equal(await p.evaluate(() => window.marletPage.state().nnue), null);
      assert.equal(await p.isVisible('#nnue'), false);
      await p.click(c.start);
    }
    await p.waitForFunction(() => window.marletPage.state().status === 'No engine', null, { timeout: 30000 });
    const s = await p.evaluate(() => window.marletPage.state());
    assert.match(s.message, c.said);
    assert.match(s.message, /\. It failed 4 times in a row and is left off: Restart engine tries again\.$/);
    const log = await p.textContent('#engine-log');
    assert.equal(log.split('\n').filter(l => l.startsWith('info string the engine stopped on an error')).length, 4);
    await p.click('#tab-analyse');
    await p.click('#analyse-start');
    await p.waitForFunction(() => /^No engine: the engine /.test(window.marletPage.state().message));
    await context.close();
  }
});

// The engine control on its own, with an engine that leaves one answer out and short time
// limits: each wait ends with a message, and the engine is started again, then left off.
test('each wait for the engine has a time limit', async () => {
  const notices = await page.evaluate(async () => {
    const { Engine } = await import('/uci-client.js');
    const answers = {
      uci: `if (line === 'isready') postMessage('readyok');`,
      isready: `if (line === 'uci') postMessage('uciok');`,
      stop: `if (line === 'uci') postMessage('uciok'); else if (line === 'isready') postMessage('readyok');`,
    };
    const result = {};
    for (const [unanswered, script] of Object.entries(answers)) {
      const source = `onmessage = e => { for (const line of String(e.data).split('\\n')) { ${script} } };`;
      const notices = [];
      const engine = new Engine(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), {
        onNotice: text => notices.push(text),
        limits: { startMs: 200, readyMs: 200, stopMs: 200, restartDelaysMs: [10] },
      });
      engine.start();
      // A stop goes unanswered twice: one search on the first worker, one on the second.
      for (let i = 0; unanswered === 'stop' && i < 2; i++) {
        engine.go('position startpos', 'go infinite');
        await new Promise(r => setTimeout(r, 100));
        await engine.stopSearch();
      }
      for (let t = 0; engine.status !== 'failed' && t < 100; t++) await new Promise(r => setTimeout(r, 50));
      // A search asked of an engine left off is answered at once.
      const go = await Promise.race([engine.go('position startpos', 'go depth 1'), new Promise(r => setTimeout(r, 2000, 'no answer'))]);
      result[unanswered] = { notices, status: engine.status, go };
    }
    return result;
  });
  for (const [unanswered, r] of Object.entries(notices)) {
    assert.equal(r.status, 'failed', unanswered);
    assert.match(r.notices[0], new RegExp(`^The engine did not answer ${unanswered} within 0\\.2 s; it is started again\\.$`));
    assert.match(r.notices.at(-1), new RegExp(`^The engine did not answer ${unanswered} within 0\\.2 s\\. It failed 2 times in a row`));
    assert.deepEqual(r.go, { move: null, failed: r.notices.at(-1).split('. It failed')[0] });
  }
});

// A page served without the headers of cross-origin isolation has no engine: its controls
// say so rather than fail. Copy PGN says whether the clipboard took the game.
test('a page without an engine: Restart and Threads say so; Copy PGN tells what the clipboard did', async () => {
  const context = await browser.newContext();
  await context.route('**/*', async route => {
    const r = await route.fetch();
    const headers = { ...r.headers() };
    delete headers['cross-origin-opener-policy'];
    delete headers['cross-origin-embedder-policy'];
    await route.fulfill({ response: r, headers });
  });
  const p = await context.newPage();
  const errors = [];
  p.on('pageerror', e => errors.push(e.message));
  await p.goto(url);
  const pageState = () => p.evaluate(() => window.marletPage.state());
  assert.equal(await p.evaluate(() => self.crossOriginIsolated), false);
  assert.equal((await pageState()).status, 'No engine');
  await p.click('details.card summary');
  await p.click('#restart');
  assert.match((await pageState()).message, /^This page is not cross-origin isolated/);
  await p.selectOption('#threads', '1');
  await p.selectOption('#hash', '64');
  await new Promise(r => setTimeout(r, 200));
  assert.deepEqual(errors, []);
  // A refused clipboard, then one that takes the game.
  await p.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')); });
  await p.click('#copy-pgn');
  await p.waitForFunction(() => window.marletPage.state().message !== '' && !/^This page/.test(window.marletPage.state().message));
  assert.match((await pageState()).message, /^The PGN could not be copied \(Write permission denied\.\): /);
  await context.close();
  const granted = await browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
  const q = await granted.newPage();
  await q.goto(url);
  await q.click('#copy-pgn');
  await q.waitForFunction(() => window.marletPage.state().message === 'The PGN was copied.');
  assert.equal(await q.evaluate(() => navigator.clipboard.readText()), await q.inputValue('#pgn'));
  await granted.close();
});
