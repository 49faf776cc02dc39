// The package's console program marlet-review: a file of three games, one of them broken,
// reviewed by the WebAssembly engine and by the native engine (--engine) at the same depth,
// with the designed evaluation and with the net (--nnue);
// --output written whole or not at all; bad command lines; the packed package installed
// with its dependencies, its program run from there on standard input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, readdirSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT, WASM_DIR, NATIVE } from './session.mjs';

const R = await import(path.join(ROOT, 'web/review/index.mjs'));
const { Chess } = createRequire(path.join(ROOT, 'web/package.json'))('chess.js');
const CLI = path.join(WASM_DIR, 'review-cli.mjs');
const THREE = path.join(ROOT, 'tests/data/review/three_games.pgn');
// A UCI engine of the fewest words, with no options.
const PLAIN = `while read l; do case $l in uci) echo 'id name Plain'; echo uciok;; isready) echo readyok;; quit) exit;; esac; done`;
const review = (args, input) => spawnSync('node', [CLI, ...args], { encoding: 'utf8', input, timeout: 180000 });

let dir, wasm, native, sent, goLines, nnue;

before(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'marlet-review-'));
  wasm = review(['--depth', '8', THREE]);
  // The native engine behind tee, which keeps what the program sent it.
  const withLog = (name, args) => {
    const log = path.join(dir, name);
    const run = review([...args, '--engine', `tee ${log} | ${NATIVE}`, THREE]);
    const lines = readFileSync(log, 'utf8').split('\n');
    rmSync(log);
    return { run, lines };
  };
  ({ run: native, lines: sent } = withLog('sent.txt', ['--depth', '8']));
  goLines = sent.filter(l => l.startsWith('go '));
  const nnueNative = withLog('sent-nnue.txt', ['--depth', '8', '--nnue']);
  nnue = { wasm: review(['--depth', '8', '--nnue', THREE]), native: nnueNative.run, sent: nnueNative.lines };
});

after(() => rmSync(dir, { recursive: true, force: true }));

// Each game's main line with its NAGs, as the review left them.
const classes = text => R.parsePgn(text).map(e => e.game.moves.map(m => R.moveText(m) + m.nags.map(n => '$' + n).join('')));

test('three games, one broken: two annotated games that chess.js reads, with [%eval] on every move; a line for the broken one; status 1', () => {
  assert.equal(wasm.status, 1, wasm.stderr);
  assert.match(wasm.stderr, /^marlet-review: \S*three_games\.pgn: game 2 left out: 9\. Bxf7 is not a legal move in its position$/m);
  const input = R.parsePgn(readFileSync(THREE, 'utf8'));
  const texts = wasm.stdout.split(/\n(?=\[Event )/);
  assert.equal(texts.length, 2);
  for (const [k, text] of texts.entries()) {
    const original = input[k === 0 ? 0 : 2].game;
    const chess = new Chess();
    chess.loadPgn(text);
    for (const [name, value] of original.tags) assert.equal(chess.getHeaders()[name], value, name);
    assert.deepEqual(chess.history(), original.moves.map(m => m.san));
    const evals = chess.getComments().filter(c => /^\[%eval (-?\d+\.\d\d|#-?\d+)\]/.test(c.comment));
    assert.equal(evals.length, chess.history().length, text);
    // Nothing of the game is lost: without the review's annotations it is the game read.
    assert.equal(R.writeGame(R.clearReview(R.parseGame(text))), R.writeGame(original));
  }
  const flat = texts[1].replace(/\s+/g, ' ');
  assert.match(flat, /3\.\.\. Nf6\?\? \{\[%eval #1\] Blunder\. \S+ was best\.\}/);
  assert.match(flat, /4\. Nc3\?\? \{\[%eval -\d+\.\d\d\] Blunder\. Qxf7# was best\.\} \(4\. Qxf7#\)/);
  assert.match(wasm.stderr, /game 3 \(erin - frank\): White .*1 blunder; .* Black .*1 blunder; /);
});

test('--engine with the native engine gives the same classes at the same depth, each distinct position searched once', () => {
  assert.equal(native.status, 1, native.stderr);
  assert.deepEqual(classes(native.stdout), classes(wasm.stdout));
  assert.ok(classes(wasm.stdout)[1].includes('4. Nc3$4'));
  // The two games share their first positions; a repeated position is searched once too.
  const games = R.parsePgn(readFileSync(THREE, 'utf8')).filter(e => e.game);
  const distinct = new Set(games.flatMap(e => R.gamePositions(e.game).filter(p => !p.terminal).map(p => p.key)));
  assert.equal(goLines.length, distinct.size);
  assert.ok(goLines.every(l => l === 'go depth 8 nodes 2147483647'), goLines[0]);
});

// The evaluations of a review's moves, in order.
const evals = text => text.match(/\[%eval [^\]]+\]/g);

test('--nnue reviews with the net: Use NNUE set after the designed options, the same review in two runs (the WebAssembly and the native engine), other evaluations than the designed ones', () => {
  const setoptions = lines => lines.filter(l => l.startsWith('setoption '));
  assert.deepEqual(setoptions(nnue.sent), [...setoptions(sent), 'setoption name Use NNUE value true']);
  assert.ok(!sent.some(l => /NNUE/.test(l)), 'a review without --nnue names the net');
  assert.equal(nnue.wasm.status, 1, nnue.wasm.stderr);
  assert.equal(nnue.native.status, 1, nnue.native.stderr);
  // The whole annotated text, evaluations and better lines too, is the same in both runs.
  assert.equal(nnue.native.stdout, nnue.wasm.stdout);
  assert.equal(nnue.native.stderr, nnue.wasm.stderr);
  assert.equal(R.parsePgn(nnue.wasm.stdout).length, 2);
  assert.equal(evals(nnue.wasm.stdout).length, evals(wasm.stdout).length);
  assert.notDeepEqual(evals(nnue.wasm.stdout), evals(wasm.stdout));
});

test('--output is written whole once every game is done; a run that fails leaves the file as it was; bad command lines', () => {
  const out = path.join(dir, 'reviewed.pgn');
  const run = review(['--depth', '8', '--output', out, THREE]);
  assert.equal(run.status, 1);
  assert.equal(run.stdout, '');
  assert.equal(readFileSync(out, 'utf8'), wasm.stdout);
  assert.deepEqual(readdirSync(dir).sort(), ['reviewed.pgn']);

  writeFileSync(out, 'old');
  const failed = review(['--depth', '8', '--output', out, '--engine', 'echo "no engine"; exit 3', THREE]);
  assert.equal(failed.status, 2);
  assert.match(failed.stderr, /^marlet-review: the engine "echo "no engine"; exit 3" ended \(status 3\)$/m);
  assert.equal(readFileSync(out, 'utf8'), 'old');
  assert.deepEqual(readdirSync(dir).sort(), ['reviewed.pgn']);

  const bad = [
    [['--depth', '0', THREE], /--depth takes a whole number from 1 to 100, not "0"/],
    [['--depth', '8', '--movetime', '100', THREE], /give --depth or --movetime, not both/],
    [['--speed', '3', THREE], /Unknown option '--speed'/],
    [[path.join(dir, 'none.pgn')], /cannot read \S*none\.pgn: ENOENT/],
    // An engine without the option is refused, not asked to review with its own evaluation.
    [['--depth', '2', '--nnue', '--engine', PLAIN, THREE], /^marlet-review: the engine Plain offers no Use NNUE option, which --nnue needs$/m],
  ];
  for (const [args, message] of bad) {
    const r = review(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, message);
  }
  const empty = review([], 'no game here at all');
  assert.equal(empty.status, 1);
  assert.match(empty.stderr, /standard input: game 1 left out: 1\. no is not a legal move/);
});

test('a Latin-1 file is read as such; a start the engine reads otherwise is left out; --output is checked before any search', () => {
  const file = path.join(dir, 'latin1.pgn');
  writeFileSync(file, Buffer.from('[White "M\xfcller"]\n\n1. e4 e5 *\n\n' +
    '[SetUp "1"]\n[FEN "rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1"]\n\n1. e4 *\n', 'latin1'));
  const run = review(['--depth', '4', file]);
  assert.equal(run.status, 1, run.stderr);
  assert.match(run.stdout, /^\[White "Müller"\]\n/);
  assert.equal(R.parsePgn(run.stdout).length, 1);
  assert.match(run.stderr, /latin1\.pgn: game 2 left out: its start position cannot be reviewed: it has more material than a game can reach, and the engine leaves out 1 piece beyond the material of a game$/m);
  assert.match(run.stderr, /latin1\.pgn: game 1 \(Müller - \?\)/);
  // More threads than one: said to give up the same review every time.
  const threads = review(['--depth', '2', '--threads', '2', '--engine', NATIVE, file]);
  assert.match(threads.stderr, /^marlet-review: with 2 threads the searches, and so now and then a mark, differ from run to run; one thread gives the same review every time$/m);

  const log = path.join(dir, 'sent-output.txt');
  const missing = review(['--depth', '4', '--output', path.join(dir, 'none', 'out.pgn'), '--engine', `tee ${log} | ${NATIVE}`, file]);
  assert.equal(missing.status, 2);
  assert.match(missing.stderr, /^marlet-review: cannot write \S*none\/out\.pgn: ENOENT/m);
  assert.ok(!existsSync(log) || !readFileSync(log, 'utf8').includes('go '), 'the engine searched');
  rmSync(log, { force: true });
  rmSync(file);
});

test('on a terminal the progress bar is taken off the lines of the games', () => {
  // script(1) gives the program one terminal for standard output and error alike.
  const command = `node ${CLI} --depth 6 --engine ${NATIVE} ${THREE}`;
  const plain = review(['--depth', '6', '--engine', NATIVE, THREE]).stdout.split('\n');
  const shown = spawnSync('script', ['-qec', command, '/dev/null'], { encoding: 'utf8', timeout: 180000 }).stdout;
  // A line as it stands on the terminal once the bar is cleared from it.
  const lines = shown.split('\n').map(l => l.replace(/\r$/, '').replace(/^.*\x1b\[2K/, ''));
  let at = 0;
  for (const line of plain) {
    const found = lines.indexOf(line, at);
    assert.ok(found >= 0, `the line ${JSON.stringify(line)} is not on the terminal whole:\n${shown}`);
    at = found + 1;
  }
});

test('the packed package installs with its dependencies, and its marlet-review reads standard input', () => {
  const home = mkdtempSync(path.join(tmpdir(), 'marlet-review-package-'));
  try {
    const name = execFileSync('npm', ['pack', WASM_DIR, '--pack-destination', home, '--silent'], { encoding: 'utf8' }).trim();
    execFileSync('npm', ['init', '-y'], { cwd: home, stdio: 'ignore' });
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', path.join(home, name)], { cwd: home, stdio: 'ignore' });
    assert.ok(existsSync(path.join(home, 'node_modules/marlet/review/pgn.mjs')));
    const out = execFileSync(path.join(home, 'node_modules/.bin/marlet-review'), ['--depth', '4'], {
      cwd: home, encoding: 'utf8', input: '1. f3 e5 2. g4 Qh4# 0-1\n', timeout: 60000,
    });
    assert.equal(R.writeGame(R.clearReview(R.parseGame(out))), '1. f3 e5 2. g4 Qh4# 0-1\n');
    const flat = out.replace(/\s+/g, ' ');
    assert.equal(flat.match(/\[%eval /g).length, 4);
    assert.match(flat, /2\. g4\?\? \{\[%eval #-1\] Blunder\. \S+ was best\.\} \(2\. [^)]+\) 2\.\.\. Qh4# \{\[%eval #0\]\} 0-1 $/);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
