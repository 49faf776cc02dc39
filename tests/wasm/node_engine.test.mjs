// The WebAssembly engine under Node, through the npm package's interface (one message per
// line each way): its name and uci reply, the bench signature, perft counts, searches,
// the commands a running search answers, input sent during a search, bad input answered
// as the native engine answers it, a worker ended mid-search, Hash and Threads within the
// module's memory, a deep search, the console program and the packed package.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, copyFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT, WASM_DIR, NATIVE, benchSignature, nnueBenchSignature, startWasm, startNative, transcript, legalMoves } from './session.mjs';

const CLI = path.join(WASM_DIR, 'cli.js');
const POSITION = 'position startpos moves e2e4 c7c5 g1f3';

test('the name line and the uci reply are the native ones but for the build tag', async () => {
  const script = ['uci', 'isready'];
  const wasm = await transcript(startWasm, script);
  const native = await transcript(startNative, script);
  assert.equal(wasm[0], 'Marlet 0.3 WASM by Ansel Dorrit');
  assert.ok(wasm.includes('id name Marlet 0.3 WASM'));
  assert.deepEqual(wasm.map(l => l.replace(' WASM', ' NO-POPCNT')), native);
});

test('bench prints the signature', () => {
  const out = execFileSync('node', [CLI, 'bench'], { encoding: 'latin1' }).trimEnd().split('\n');
  const m = out.at(-1).match(/^(\d+) nodes \d+ nps$/);
  assert.ok(m, 'last line: ' + out.at(-1));
  assert.equal(m[1], benchSignature());
});

test('bench nnue prints the NNUE signature', () => {
  const out = execFileSync('node', [CLI, 'bench', 'nnue'], { encoding: 'latin1' }).trimEnd().split('\n');
  const m = out.at(-1).match(/^(\d+) nodes \d+ nps$/);
  assert.ok(m, 'last line: ' + out.at(-1));
  assert.equal(m[1], nnueBenchSignature());
});

test('perft counts of suite positions', async () => {
  const suite = readFileSync(path.join(ROOT, 'tests/data/perft_suite.epd'), 'utf8').trim().split('\n').slice(0, 8);
  const script = [], expected = [];
  for (const [i, line] of suite.entries()) {
    const depth = i === 0 ? 5 : 4;
    script.push(`position fen ${line.split(' ;')[0]}`, `perft ${depth}`);
    expected.push(line.match(new RegExp(`;D${depth} (\\d+)`))[1]);
  }
  const counts = (await transcript(startWasm, script)).map(l => l.match(/^perft\(\d+\)=(\d+),/)).filter(Boolean).map(m => m[1]);
  assert.deepEqual(counts, expected);
});

// Everything in these answers is the same on every run (no times, no search), so the two
// engines must print the same lines, name lines aside.
test('bad and odd input is answered as the native engine answers it', async () => {
  const script = [
    'position fen 8/8/8/8/8/8/8/8 w - -', 'print', 'perft 3', 'go depth 3',
    'position fen QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/8/k6K w - -', 'print', 'divide 1',
    'position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4 e7e5 e1e3 d2d4', 'print', 'eval',
    'position fen this is no fen at all', 'print',
    'position startpos moves e7e5', 'print',
    'setoption name Threads value 0', 'setoption name Hash value 0', 'setoption name Hash value 16',
    'perft 200', 'perft', 'divide 2', 'x'.repeat(70000), 'isready',
  ];
  const clean = lines => lines.slice(1).map(l => l.replace(/time: \d+ms, nps: \d+/, 'time, nps'));
  assert.deepEqual(clean(await transcript(startWasm, script)), clean(await transcript(startNative, script)));
});

test('a build without tablebases says so to SyzygyPath', async () => {
  const out = await transcript(startWasm, ['setoption name SyzygyPath value /usr/share', 'setoption name SyzygyPath value <empty>']);
  assert.deepEqual(out.slice(3), ['info string this build has no tablebase support: SyzygyPath ignored']);
});

test('go depth answers a legal move', async () => {
  const s = startWasm();
  s.send(POSITION);
  s.send('go depth 10');
  const i = await s.waitFor(l => l.startsWith('bestmove'));
  assert.ok(legalMoves(POSITION).includes(s.texts()[i].split(' ')[1]), s.texts()[i]);
  assert.match(s.texts()[i - 1], /^info depth 10 /);
  s.send('quit');
  assert.equal(await s.waitForExit(), 0);
});

test('during go infinite: isready and ponderhit are answered, stop at once, other lines wait', async () => {
  const s = startWasm();
  s.send(POSITION);
  s.send('go infinite');
  await s.waitFor(l => l.startsWith('info depth 8 '));
  s.send('isready');
  const ready = await s.waitFor(l => l === 'readyok');
  // A new position sent now waits until this search has answered, as does a new search;
  // a stop sent after that go line would be the new search's.
  s.send('position startpos moves d2d4');
  await new Promise(r => setTimeout(r, 300));
  assert.ok(!s.texts().some(l => l.startsWith('bestmove')), 'go infinite answered before stop');
  const sent = performance.now();
  s.send('stop');
  s.send('go depth 6');
  const first = await s.waitFor(l => l.startsWith('bestmove'));
  const answerMs = s.lines[first].at - sent;
  assert.ok(ready < first);
  assert.ok(legalMoves(POSITION).includes(s.texts()[first].split(' ')[1]));
  const second = await s.waitFor(l => l.startsWith('bestmove'), { from: first + 1 });
  assert.ok(legalMoves('position startpos moves d2d4').includes(s.texts()[second].split(' ')[1]));
  // go ponder searches until ponderhit, then on its clock.
  s.send('go ponder wtime 2000 btime 2000');
  await s.waitFor(l => l.startsWith('info depth 6 '), { from: second + 1 });
  s.send('ponderhit');
  await s.waitFor(l => l.startsWith('bestmove'), { from: second + 1, timeoutMs: 10000 });
  s.send('quit');
  assert.equal(await s.waitForExit(), 0);
  console.log(`# bestmove ${answerMs.toFixed(1)} ms after stop`);
});

test('a worker ended mid-search is gone at once, and a new one answers', async () => {
  const s = startWasm();
  s.send('setoption name Threads value 2');
  s.send('go infinite');
  await s.waitFor(l => l.startsWith('info depth 6 '));
  await s.kill();
  await s.waitForExit(5000);
  const t = startWasm();
  t.send('uci');
  await t.waitFor(l => l === 'uciok');
  t.send('go depth 5');
  await t.waitFor(l => l.startsWith('bestmove'));
  t.send('quit');
  assert.equal(await t.waitForExit(), 0);
});

test('Hash within the module memory is taken, beyond it refused; Threads search together', async () => {
  const s = startWasm();
  s.send('setoption name Hash value 1024');
  await s.waitFor(l => l === 'hash=1024MB');
  s.send('setoption name Hash value 8192');
  const refused = await s.waitFor(l => l.startsWith('info string hash 8192 MB refused: '));
  assert.match(s.texts()[refused], /^info string hash 8192 MB refused: the system has \d+ MB available; keeping 1024 MB$/);
  assert.equal(await s.waitFor(l => l.startsWith('hash='), { from: refused }), refused + 1);
  assert.equal(s.texts()[refused + 1], 'hash=1024MB');
  s.send('setoption name Threads value 4');
  await s.waitFor(l => l === 'threads=4');
  s.send(POSITION);
  s.send('go depth 12');
  const i = await s.waitFor(l => l.startsWith('bestmove'));
  assert.ok(legalMoves(POSITION).includes(s.texts()[i].split(' ')[1]));
  assert.ok(!s.texts().some(l => l.startsWith('info string started')), 'not every thread started');
  s.send('quit');
  assert.equal(await s.waitForExit(), 0);
});

// Fine's pawn ending: the king walks of its lines run 45 plies and more at depth 36, so
// each search thread's stack holds that many frames of the search and its move lists.
test('a deep search answers, and the engine goes on', async () => {
  const position = 'position fen 8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1';
  const s = startWasm();
  s.send(position);
  s.send('go depth 36');
  const i = await s.waitFor(l => l.startsWith('bestmove'), { timeoutMs: 120000 });
  assert.match(s.texts()[i - 1], /^info depth 36 /);
  assert.ok(legalMoves(position).includes(s.texts()[i].split(' ')[1]), s.texts()[i]);
  s.send('isready');
  await s.waitFor(l => l === 'readyok', { from: i });
  assert.ok(!s.texts().some(l => l.startsWith('info string the engine')), s.texts().join('\n'));
  s.send('quit');
  assert.equal(await s.waitForExit(), 0);
});

test('the console program: the end of its input stops go infinite and ends it', () => {
  const out = execFileSync('node', [CLI], { input: `${POSITION}\ngo infinite\n`, encoding: 'latin1', timeout: 30000 });
  const move = out.match(/^bestmove (\S+)/m);
  assert.ok(move && legalMoves(POSITION).includes(move[1]), out);
});

test('the console program hands its input to the engine byte for byte, as the native engine reads it', () => {
  const input = Buffer.from('position startpos moves \u00e92e4\nposition fen 8/8/8/8/8/8/8/K6k w - - moves a1b2 \u00e9\u00e9\nisready\n');
  const run = command => execFileSync(command[0], command.slice(1), { input, timeout: 30000 }).toString('latin1').split('\n').slice(1);
  const wasm = run(['node', CLI]), native = run([NATIVE]);
  assert.ok(wasm.some(l => l.startsWith('info string move ')), wasm.join('\n'));
  assert.deepEqual(wasm, native);
});

test('the console program: a closed output ends it quietly', async () => {
  const cli = spawn('node', [CLI, 'bench'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  cli.stderr.setEncoding('utf8').on('data', text => { errors += text; });
  cli.stdout.once('data', () => cli.stdout.destroy());
  const code = await new Promise(resolve => cli.on('exit', resolve));
  assert.equal(errors, '');
  assert.equal(code, 0);
});

test('the console program writes all its output to a slow reader before it ends', async () => {
  const boards = 3000;
  const cli = spawn('node', [CLI], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  cli.stdout.setEncoding('latin1').on('data', text => { out += text; }).pause();
  const ended = new Promise(resolve => cli.stdout.on('end', resolve));
  cli.stdin.end('print\n'.repeat(boards));
  // The reader starts once the program has ended or has long had the time to.
  let exited = false;
  cli.on('exit', () => { exited = true; });
  for (let waited = 0; !exited && waited < 3000; waited += 100) await new Promise(r => setTimeout(r, 100));
  cli.stdout.resume();
  await ended;
  assert.equal(out.split('\n').filter(l => l === ' a b c d e f g h ').length, boards);
});

// A package whose marlet.wasm is cut short: the engine cannot start, says so, and the
// program ends with a failure instead of waiting for ever.
test('the console program ends when the engine cannot start', () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'marlet-broken-'));
  try {
    for (const file of ['cli.js', 'index.js', 'engine-worker.js', 'marlet.js', 'marlet.worker.js', 'package.json'])
      copyFileSync(path.join(WASM_DIR, file), path.join(dir, file));
    writeFileSync(path.join(dir, 'marlet.wasm'), readFileSync(path.join(WASM_DIR, 'marlet.wasm')).subarray(0, 4096));
    const r = spawnSync('node', [path.join(dir, 'cli.js')], { input: 'uci\n', encoding: 'latin1', timeout: 20000 });
    assert.equal(r.signal, null, 'the program did not end: ' + r.stdout);
    assert.equal(r.status, 1);
    assert.match(r.stdout, /^info string the engine (could not start|stopped on an error)/m);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('npm pack makes a package that installs into an empty folder and runs its example', () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'marlet-package-'));
  try {
    const name = execFileSync('npm', ['pack', WASM_DIR, '--pack-destination', dir, '--silent'], { encoding: 'utf8' }).trim();
    execFileSync('npm', ['init', '-y'], { cwd: dir, stdio: 'ignore' });
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', path.join(dir, name)], { cwd: dir, stdio: 'ignore' });
    copyFileSync(path.join(dir, 'node_modules/marlet/example.js'), path.join(dir, 'example.js'));
    // The example runs where a user copies it, and in the package's own folder outside
    // any node_modules, where the package refers to itself by its name.
    for (const cwd of [dir, WASM_DIR]) {
      const out = execFileSync('node', ['example.js'], { cwd, encoding: 'latin1', timeout: 60000 });
      assert.match(out, /^id name Marlet 0.3 WASM$/m);
      assert.match(out, /^bestmove \S+/m);
      assert.match(out, /^engine ended with status 0$/m);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
