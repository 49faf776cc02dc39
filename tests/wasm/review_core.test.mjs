// The game review's core (web/review/) under Node: the PGN model (an online site's game
// through it and back, what it keeps that chess.js drops, games that cannot be read), the
// evaluation model and the classes, the annotation and its replacement by a re-review, and
// the driver with the native engine (the known blunders of a short game, each distinct
// position searched once, the engine's odds those of the model, stop and resume).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT, NATIVE } from './session.mjs';

const R = await import(path.join(ROOT, 'web/review/index.mjs'));
const { Chess } = createRequire(path.join(ROOT, 'web/package.json'))('chess.js');
const fixture = name => readFileSync(path.join(ROOT, 'tests/data/review', name), 'utf8');

// A game with two known blunders: 3... Nf6 lets White mate at once, 4. Nc3 misses the mate
// and leaves the queen; the knights' walk at the end repeats the position after 5... Nf4.
const BLUNDERS = '1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Nc3 Nxh5 5. Nf3 Nf4 6. Ng1 Ng6 7. Nf3 Nf4 0-1';

// The native engine behind the core's UciEngine; sent holds every line sent to it.
function nativeEngine() {
  const proc = spawn(NATIVE, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const sent = [];
  const engine = new R.UciEngine(line => { sent.push(line); proc.stdin.write(line + '\n'); });
  proc.stdout.setEncoding('latin1');
  proc.stdout.on('data', R.byLines(line => engine.receive(line)));
  const exited = new Promise(resolve => proc.on('exit', resolve));
  proc.on('exit', (code, signal) => engine.fail(new Error(`the engine ended (${signal || 'status ' + code})`)));
  proc.stdin.on('error', () => {});
  engine.sent = sent;
  engine.searches = () => sent.filter(l => l.startsWith('go ')).length;
  engine.close = () => { engine.quit(); proc.stdin.end(); return exited; };
  engine.kill = () => proc.kill();
  return engine;
}

const classes = result => result.moves.filter(m => m.class).map(m => `${R.moveText(m.move)} ${m.class}`);

test('an online game goes through the PGN model and back with nothing lost', () => {
  const text = fixture('online_game.pgn');
  const [entry, ...more] = R.parsePgn(text);
  assert.equal(more.length, 0);
  const game = entry.game;
  assert.ok(game, entry.error?.message);
  assert.deepEqual(game.tags.map(([n]) => n), ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result', 'UTCDate',
    'UTCTime', 'WhiteElo', 'BlackElo', 'WhiteRatingDiff', 'BlackRatingDiff', 'Variant', 'TimeControl', 'ECO', 'Opening',
    'Termination', 'Annotator']);
  for (const [name, value] of [['Site', 'https://lichess.org/x7Kp2QaZ'], ['WhiteElo', '1874'], ['TimeControl', '180+2'], ['Result', '0-1']])
    assert.equal(R.getTag(game, name), value);
  assert.equal(game.result, '0-1');
  assert.deepEqual(game.comments, ['Arena of the chess club']);
  assert.equal(game.moves.length, 30);
  assert.ok(game.moves.every(m => /^(.* )?\[%clk \d:\d\d:\d\d\]$/.test(m.comments.join())), 'a move without its clock');
  const at = text => game.moves.find(m => R.moveText(m) === text);
  assert.deepEqual(at('4... Nf6').nags, [1]);
  assert.deepEqual(at('7. Nc3').nags, [6]);
  assert.deepEqual(at('14. Qe2').nags, [4]);
  assert.deepEqual(at('7. Nc3').comments, ['The Moller Attack, sharper than 7. Bd2. [%clk 0:02:49]']);
  const [variation] = at('9. d5').variations;
  assert.deepEqual(variation.moves.map(R.moveText), ['9. bxc3', '9... d5', '10. Ba3']);
  assert.deepEqual(variation.moves[1].variations[0].moves.map(R.moveText), ['9... Nxc3', '10. Qb3']);

  const written = R.writeGame(game);
  assert.deepEqual(R.parseGame(written), game);
  assert.equal(R.writeGame(R.parseGame(written)), written);
  // A front end that reads it with chess.js finds the same tags and moves.
  const chess = new Chess();
  chess.loadPgn(written);
  assert.deepEqual(chess.getHeaders(), Object.fromEntries(game.tags));
  assert.deepEqual(chess.history(), game.moves.map(m => m.san));
});

test('the PGN model keeps what it reads and writes it in standard form', () => {
  const cases = [
    // [what it shows, text read, text written]
    ['two comments on a move, one after a variation, a rest-of-line comment',
      '1. e4 {a} {b} (1. d4 {c}) e5 ; d\n2. Nf3 (2. f4 exf4) {e} *',
      '1. e4 {a} {b} (1. d4 {c}) 1... e5 {d} 2. Nf3 {e} (2. f4 exf4) *'],
    ['a comment before the first move of the game and of a variation',
      '{start} 1. e4 ({other} 1. d4) 1... c5 *', '{start} 1. e4 ({other} 1. d4) 1... c5 *'],
    ['suffixes and NAGs: the first of 1 to 6 as a suffix, the rest as $n',
      '1. e4 $1 $14 e5!? 2. Nf3 ?? $6 *', '1. e4! $14 e5!? 2. Nf3?? $6 *'],
    ['a set-up position with Black to move, its counters kept',
      '[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 b - - 3 40"]\n\n40... Kd7 41. e4 *',
      '[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 b - - 3 40"]\n\n40... Kd7 41. e4 *'],
    ['castling written with zeros, moves without numbers, a loose move text, no result',
      'e4 e5 Nf3 Nc6 Bc4 Bc5 0-0 Nf6', '1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 *'],
    ['escaped quotes and backslashes in a tag; a comment holding a brace',
      '[Event "The \\"Open\\" \\\\ 2024"]\n\n1. e4 ;a } b\n1-0',
      '[Event "The \\"Open\\" \\\\ 2024"]\n\n1. e4 ;a } b\n1-0'],
    ['the result tag stands in for a missing marker',
      '[Result "1/2-1/2"]\n\n1. e4 e5', '[Result "1/2-1/2"]\n\n1. e4 e5 1/2-1/2'],
  ];
  for (const [what, input, output] of cases) {
    const written = R.writeGame(R.parseGame(input));
    assert.equal(written, output + '\n', what);
    assert.equal(R.writeGame(R.parseGame(written)), written, what);
  }
  // Long movetext is wrapped between tokens, a move number beside its move.
  const long = R.writeGame(R.parseGame(fixture('online_game.pgn')));
  assert.ok(long.split('\n').every(l => l.length <= 80 && !/\d\.$/.test(l)), long);
});

test('a game that cannot be read is named with its number and move, and the games around it are still read', () => {
  const good = '[Event "good"]\n\n1. e4 e5 2. Nf3 *\n';
  const cases = [
    ['1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxf7 *', 'game 2: 4. Bxf7 is not a legal move in its position', '4. Bxf7'],
    ['1. e4 e5 2. Nf3 (2. Nc3 Nc6 3. Ke3) Nc6 *', 'game 2: 3. Ke3 (in a variation) is not a legal move in its position', '3. Ke3'],
    ['[SetUp "1"]\n[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n1. e4 *', 'game 2: its FEN "8/8/8/8/8/8/8/8 w - - 0 1" is no position that can be played from: missing white king', null],
    ['[FEN "R3k3/8/8/8/8/8/8/4K3 w - - 0 1"]\n\n1. Ra7 *', 'game 2: its FEN "R3k3/8/8/8/8/8/8/4K3 w - - 0 1" is no position that can be played from: the side not to move is in check', null],
    ['1. e4 e5 2. Nf3 @@ 2... Nc6 *', 'game 2: cannot read "@@" after 2. Nf3', null],
    ['1. e4 e5 2. Nf3 {never closed 2... Nc6 *', 'game 2: a comment "{" after 2. Nf3 is not closed', null],
    ['1. e4 (1. d4 d5 *', 'game 2: the variation after 1... d5 is not closed before the result *', null],
    ['$1 1. e4 *', 'game 2: a move annotation "$1" before its first move, where no move is', null],
    ['1. f3 e5 2. g4 Qh4# 3. a3 *', 'game 2: 3. a3 comes after the end of the game (checkmate)', '3. a3'],
    ['hello world', 'game 2: 1. hello is not a legal move in its position', '1. hello'],
  ];
  for (const [bad, message, move] of cases) {
    const entries = R.parsePgn(`${good}\n${bad}\n\n${good}`);
    assert.equal(entries.length, 3, message);
    assert.ok(entries[0].game && entries[2].game, message);
    assert.equal(R.writeGame(entries[2].game), R.writeGame(entries[0].game));
    assert.ok(entries[1].error instanceof R.PgnError, message);
    assert.equal(entries[1].error.message, message);
    assert.equal(entries[1].error.game, 2);
    assert.equal(entries[1].error.move, move);
  }
  assert.deepEqual(R.parsePgn('  \n'), []);
  assert.throws(() => R.parseGame(''), /there is no game in this text/);
});

test('real-world PGN: Latin-1 files, a note before the first game, numbers without periods, variants', () => {
  const latin1 = Uint8Array.from([...'[White "M\xfcller"]\n\n1. e4 *'].map(c => c.charCodeAt(0)));
  assert.equal(R.getTag(R.parseGame(R.decodePgn(latin1)), 'White'), 'M\u00fcller');
  assert.equal(R.getTag(R.parseGame(R.decodePgn(new TextEncoder().encode('\ufeff[White "M\u00fcller"]\n\n1. e4 *'))), 'White'), 'M\u00fcller');
  // [what it shows, text, what each game gives: its moves written, or its error]
  const cases = [
    ['a note before the first game belongs to no game', '; exported by SomeTool 1.0\n{and more}\n[Event "a"]\n\n1. e4 *\n\n[Event "b"]\n\n1. d4 *',
      ['1. e4 *', '1. d4 *']],
    ['move numbers without periods', '1 e4 e5 2 Nf3 Nc6 10 *', ['1. e4 e5 2. Nf3 Nc6 *']],
    ['a game of standard chess by its Variant tag', '[Variant "Standard"]\n\n1. e4 *', ['1. e4 *']],
    ['another variant is refused by its name', '[Variant "Atomic"]\n\n1. e4 d5 2. exd5 *',
      ['game 1: it is a game of Atomic (its Variant tag), and only games of standard chess and Chess960 can be read']],
    ['Chess960 castling, blocked at first', `${C960}1. O-O-O *`, ['game 1: 1. O-O-O is not a legal move in its position']],
    ['Chess960 castling into check, and the same castling where it is legal',
      '[Variant "Chess960"]\n[FEN "4k3/8/8/2b5/8/8/8/4KR2 w F - 0 1"]\n\n1. O-O *\n\n[Variant "Chess960"]\n[FEN "4k3/8/8/8/8/8/8/b3KR2 w F - 0 1"]\n\n1. O-O *',
      ['game 1: 1. O-O is not a legal move in its position', '1. O-O *']],
    ['so is a drop game', '[Variant "Crazyhouse"]\n\n1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 4. P@d4 *',
      ['game 1: it is a game of Crazyhouse (its Variant tag), and only games of standard chess and Chess960 can be read']],
  ];
  for (const [what, text, expected] of cases) {
    const games = R.parsePgn(text);
    assert.deepEqual(games.map(e => e.error ? e.error.message : R.writeGame({ ...e.game, tags: [] }).trim()), expected, what);
    assert.deepEqual(games.map(e => e.number), expected.map((_, k) => k + 1), what);
  }
});

const C960 = '[Variant "Chess960"]\n[SetUp "1"]\n[FEN "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1"]\n\n';
const CASTLED = `${C960}1. d4 d5 2. Nd3 Nd6 3. e4 e5 4. Be2 Be7 5. O-O-O (5. O-O) 5... O-O 6. Rgf1 *`;

test('a Chess960 game: castling by its rooks, the positions sent with their rights, the engine in Chess960 mode', async () => {
  const game = R.parseGame(CASTLED);
  assert.equal(R.writeGame(game).split('\n\n')[1], '1. d4 d5 2. Nd3 Nd6 3. e4 e5 4. Be2 Be7 5. O-O-O (5. O-O) 5... O-O 6. Rgf1 *\n');
  // Castling as the engine writes it, the king taking its rook; the rights the moves leave.
  assert.deepEqual(game.moves.slice(8).map(m => [m.san, m.from + m.to, m.rights]), [['O-O-O', 'f1e1', 'ge'], ['O-O', 'f8g8', ''], ['Rgf1', 'g1f1', '']]);
  assert.equal(game.moves[8].variations[0].moves[0].from + game.moves[8].variations[0].moves[0].to, 'f1g1');
  assert.deepEqual(R.gamePositions(game).map(p => p.command.split(' ')[4]), ['GEge', 'GEge', 'GEge', 'GEge', 'GEge', 'GEge', 'GEge', 'GEge', 'GEge', 'ge', '-', '-']);
  assert.equal(R.gamePositions(game)[9].command, 'position fen bq2rkrn/ppp1bppp/3n4/3pp3/3PP3/3N4/PPP1BPPP/BQKR2RN b ge - 0 1');
  const engine = nativeEngine();
  try {
    await engine.start();
    const result = await R.reviewGame(game, engine, { depth: 6 });
    assert.equal(result.complete, true);
    assert.ok(engine.sent.includes('setoption name UCI_Chess960 value true'));
    // The engine's answers are legal moves of the game's positions, castling in its notation.
    for (const e of result.evaluations.filter(e => e.best)) assert.match(e.best, /^[a-h][1-8][a-h][1-8]$/);
    // A standard game after it turns the mode off again.
    await R.reviewGame(R.parseGame('1. e4 *'), engine, { depth: 6 });
    assert.equal(engine.sent.filter(l => l.startsWith('setoption name UCI_Chess960')).join(), 'setoption name UCI_Chess960 value true,setoption name UCI_Chess960 value false');
  } finally {
    await engine.close();
  }
});

test('a site\'s own analysis and a player\'s marks stay; the review adds its own beside them, one comment a move', () => {
  const text = '[Event "Rated blitz game"]\n[Annotator "lichess.org"]\n\n' +
    '1. e4 { [%eval 0.17] [%clk 0:03:00] } 1... e5 { [%eval 0.2] } 2. Nf3 { [%eval 0.1] } ' +
    '2... d6?! { (0.10 → 0.80) Inaccuracy. Nc6 was best. } { [%eval 0.8] } (2... Nc6 3. Bb5) 3. d4?? *';
  const game = R.parseGame(text);
  // 2... d6 a mistake and 3. d4 a blunder by the review's verdicts.
  const entries = R.classifyMoves(game, handEvaluations(game, [0.5, 0.5, 0.5, 0.5, 0.62, 0.3], ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1c4', null]));
  assert.deepEqual(entries.map(e => e.class), [null, null, null, 'mistake', 'blunder']);
  R.annotateGame(game, entries);
  const once = R.writeGame(game);
  assert.equal(once.split('\n\n')[1].replace(/\s+/g, ' ').trim(),
    '1. e4 {[%eval 0.00] [%clk 0:03:00]} 1... e5 {[%eval 0.00]} 2. Nf3 {[%eval 0.00]} 2... d6?! ' +
    '{[%eval 0.00] Mistake (marked ?! in the game). Nc6 was best. (0.10 → 0.80) Inaccuracy. Nc6 was best.} ' +
    '(2... Nc6 3. Bb5) (2... Nc6) 3. d4?? {[%eval 0.00] Blunder (marked ?? in the game). Bc4 was best.} (3. Bc4) *');
  const chess = new Chess();
  chess.loadPgn(once);
  assert.deepEqual(chess.history(), ['e4', 'e5', 'Nf3', 'd6', 'd4']);
  // Again with other verdicts: the site's sentence, mark and line, and the player's mark, stay.
  R.annotateGame(game, R.classifyMoves(game, handEvaluations(game, [0.5, 0.5, 0.5, 0.5, 0.5, 0.5], ['e2e4', 'e7e5', 'g1f3', 'd7d6', 'd2d4', null])));
  assert.equal(R.writeGame(R.clearReview(game)).split('\n\n')[1].replace(/\s+/g, ' ').trim(),
    '1. e4 {[%clk 0:03:00]} 1... e5 2. Nf3 d6?! {(0.10 → 0.80) Inaccuracy. Nc6 was best.} (2... Nc6 3. Bb5) 3. d4?? *');
});

test('expected scores, the [%eval] texts and the classes of losses', () => {
  // The model's odds: as the engine's README gives them.
  assert.deepEqual(R.wdlOf(150, 78), [713, 234, 53]);
  assert.deepEqual(R.wdlOf(150, 10), [237, 753, 10]);
  assert.equal(R.materialOf(R.START_FEN), 78);
  // The verdict is the sites' winning chances of the score, whatever the engine's odds; a
  // score beyond 10 pawns (a tablebase win) is 10 pawns.
  const expected = [
    [{ mate: 3 }, 1], [{ mate: -2 }, 0], [{ mate: 0 }, 0], [{ cp: 0 }, 0.5], [{ cp: 100 }, 0.5910],
    [{ cp: -300 }, 0.2489], [{ cp: 1000 }, 0.9754], [{ cp: 20000 }, 0.9754], [{ cp: -20000 }, 0.0246],
  ];
  for (const [score, value] of expected) assert.equal(R.expectedScore(score).toFixed(4), value.toFixed(4), JSON.stringify(score));
  const texts = [
    [{ turn: 'w', score: { cp: 35 } }, '0.35'], [{ turn: 'b', score: { cp: 35 } }, '-0.35'],
    [{ turn: 'b', score: { cp: 0 } }, '0.00'], [{ turn: 'w', score: { cp: -120 } }, '-1.20'],
    [{ turn: 'w', score: { mate: 3 } }, '#3'], [{ turn: 'b', score: { mate: 3 } }, '#-3'],
    [{ turn: 'b', score: { mate: -1 } }, '#1'], [{ turn: 'w', terminal: 'checkmate' }, '#0'],
    [{ turn: 'b', terminal: 'stalemate' }, '0.00'],
  ];
  for (const [evaluation, text] of texts) assert.equal(R.evalText(evaluation), text, JSON.stringify(evaluation));
  const { inaccuracy, mistake, blunder } = R.THRESHOLDS;
  const losses = [[0, null], [inaccuracy - 1e-9, null], [inaccuracy, 'inaccuracy'], [mistake - 1e-9, 'inaccuracy'],
    [mistake, 'mistake'], [blunder - 1e-9, 'mistake'], [blunder, 'blunder'], [1, 'blunder']];
  for (const [loss, cls] of losses) assert.equal(R.classOf(loss), cls, String(loss));
  assert.deepEqual(Object.values(R.CLASSES).map(c => [c.nag, c.glyph]), [[6, '?!'], [2, '?'], [4, '??']]);
});

// Evaluations made by hand: White's expected score of each position, the engine's move.
function handEvaluations(game, whites, bests) {
  return R.gamePositions(game).map((p, i) => ({
    key: p.key, fen: p.fen, turn: p.fen.split(' ')[1], terminal: null, score: { cp: 0 }, wdl: null,
    whiteExpected: whites[i], best: bests[i], pv: bests[i] ? [bests[i]] : [], depth: 1, nodes: 1, ms: 0,
  }));
}

test('losses are the mover\'s, the engine\'s own move loses nothing, and a re-review replaces only its own annotations', () => {
  const text = '[Event "club"]\n\n1. e4 {[%clk 0:05:00] a good start} 1... e5?! {a human\'s doubt} ' +
    '(1... d5 2. exd5) (1... c5 {the Sicilian}) 2. Nf3 Nc6 *';
  const game = R.parseGame(text);
  const original = R.writeGame(game);
  // 1. e4 drops White from 0.5 to 0.3 but is the engine's move: no loss; 1... e5 lets
  // White up to 0.85 (a loss of 0.55 for Black), 2. Nf3 gains (no loss), 2... Nc6 loses
  // 0.07 for Black.
  const first = R.classifyMoves(game, handEvaluations(game, [0.5, 0.3, 0.85, 0.88, 0.95], ['e2e4', 'c7c5', 'd2d4', 'g8f6', null]));
  assert.deepEqual(first.map(m => [m.loss.toFixed(2), m.class]),
    [['0.00', null], ['0.55', 'blunder'], ['0.00', null], ['0.07', 'inaccuracy']]);
  assert.deepEqual(first.map(m => m.best?.san), ['e4', 'c5', 'd4', 'Nf6']);
  assert.deepEqual(R.summarize(first), {
    white: { moves: 2, inaccuracy: 0, mistake: 0, blunder: 0, averageLoss: 0 },
    black: { moves: 2, inaccuracy: 1, mistake: 0, blunder: 1, averageLoss: (first[1].loss + first[3].loss) / 2 },
  });
  R.annotateGame(game, first);
  const once = R.writeGame(game);
  assert.equal(once, '[Event "club"]\n\n' +
    '1. e4 {[%eval 0.00] [%clk 0:05:00] a good start} 1... e5?!\n' +
    '{[%eval 0.00] Blunder (marked ?! in the game). c5 was best. a human\'s doubt}\n' +
    '(1... d5 2. exd5) (1... c5 {the Sicilian}) (1... c5) 2. Nf3 {[%eval 0.00]}\n' +
    '2... Nc6?! {[%eval 0.00] Inaccuracy. Nf6 was best.} (2... Nf6) *\n');
  // A second review with other verdicts: only the review's own parts change.
  const second = R.classifyMoves(game, handEvaluations(game, [0.5, 0.5, 0.53, 0.53, 0.53], ['d2d4', 'c7c5', 'g1f3', 'b8c6', null]));
  R.annotateGame(game, second);
  assert.equal(R.writeGame(game), '[Event "club"]\n\n' +
    '1. e4 {[%eval 0.00] [%clk 0:05:00] a good start} 1... e5?!\n' +
    '{[%eval 0.00] a human\'s doubt} (1... d5 2. exd5) (1... c5 {the Sicilian}) 2. Nf3\n' +
    '{[%eval 0.00]} 2... Nc6 {[%eval 0.00]} *\n');
  R.annotateGame(game, first);
  assert.equal(R.writeGame(game), once);
  assert.equal(R.writeGame(R.clearReview(R.parseGame(once))), original);
});

test('mates allowed and missed go by their own rules, other moves by the winning chances they lose', () => {
  // One move, 1. e4 (the engine preferred 1. d4), between two verdicts: [White's score
  // before, Black's score after or how the game ended, the class].
  const cases = [
    [{ cp: -150 }, { mate: 2 }, 'blunder'],        // a pawn and a half down, allows mate in two
    [{ cp: -200 }, { mate: 1 }, 'blunder'],
    [{ cp: -750 }, { mate: 3 }, 'mistake'],        // lost by far already
    [{ cp: -1200 }, { mate: 3 }, 'inaccuracy'],
    [{ mate: 2 }, { mate: 4 }, 'blunder'],         // from mating to mated
    [{ mate: 2 }, { cp: -300 }, 'blunder'],        // the mate missed, +3 left
    [{ mate: 2 }, { cp: -800 }, 'mistake'],
    [{ mate: 2 }, { cp: -1500 }, 'inaccuracy'],
    [{ mate: 2 }, 'stalemate', 'blunder'],
    [{ mate: 2 }, { mate: -3 }, null],             // the mate only takes longer
    [{ mate: 1 }, 'checkmate', null],
    [{ mate: -3 }, { mate: 2 }, null],             // mated either way
    [{ cp: 0 }, { cp: 40 }, null],                 // winning chances lost: 0.04 of -1..1
    [{ cp: 0 }, { cp: 80 }, 'inaccuracy'],         // 0.15
    [{ cp: 0 }, { cp: 150 }, 'mistake'],           // 0.27
    [{ cp: 0 }, { cp: 200 }, 'blunder'],           // 0.35
    [{ cp: 1000 }, { cp: -700 }, null],            // won either way: 0.09
    [{ cp: 300 }, { cp: -100 }, 'blunder'],        // +3 to +1: 0.32
  ];
  const game = R.parseGame('1. e4 *');
  const [start, after] = R.gamePositions(game);
  const evaluation = (p, turn, verdict) => typeof verdict === 'string'
    ? { key: p.key, fen: p.fen, turn, terminal: verdict, score: null, whiteExpected: verdict === 'checkmate' ? 1 : 0.5, best: null, pv: [] }
    : { key: p.key, fen: p.fen, turn, terminal: null, score: verdict, best: 'e7e5', pv: ['e7e5'],
        whiteExpected: turn === 'w' ? R.expectedScore(verdict) : 1 - R.expectedScore(verdict) };
  for (const [before, verdict, cls] of cases) {
    const e = [{ ...evaluation(start, 'w', before), best: 'd2d4', pv: ['d2d4'] }, evaluation(after, 'b', verdict)];
    const [move] = R.classifyMoves(game, e);
    assert.equal(move.class, cls, `${JSON.stringify(before)} then ${JSON.stringify(verdict)}`);
    // The engine's own move is no fault, whatever it leads to.
    assert.equal(R.classifyMoves(game, [{ ...e[0], best: 'e2e4' }, e[1]])[0].class, null);
  }
});

test('a review with the native engine marks the known blunders with the better move, and searches each distinct position once', async () => {
  const engine = nativeEngine();
  try {
    await engine.start();
    assert.ok(engine.sent.includes('setoption name UCI_ShowWDL value true'));
    const game = R.parseGame(BLUNDERS);
    const progress = [];
    const result = await R.reviewGame(game, engine, { depth: 8, onProgress: p => progress.push(p) });
    assert.equal(result.complete, true);
    assert.deepEqual(classes(result).filter(c => c.endsWith('blunder')), ['3... Nf6 blunder', '4. Nc3 blunder']);
    const missed = result.moves.find(m => R.moveText(m.move) === '4. Nc3');
    assert.deepEqual(missed.best.line, ['Qxf7#']);
    assert.ok(missed.loss > 0.9, String(missed.loss));
    assert.notEqual(result.moves.find(m => R.moveText(m.move) === '3... Nf6').best.san, 'Nf6');
    assert.equal(result.summary.white.blunder, 1);
    assert.equal(result.summary.black.blunder, 1);
    // 15 positions, the one after 7... Nf4 the one after 5... Nf4 again.
    const positions = R.gamePositions(game);
    assert.equal(positions.length, 15);
    assert.equal(new Set(positions.map(p => p.key)).size, 14);
    assert.equal(engine.searches(), 14);
    assert.equal(result.evaluations[14], result.evaluations[10]);
    assert.deepEqual(progress.at(-1), { ...progress.at(-1), done: 14, total: 14, remainingMs: 0 });
    assert.ok(progress.every((p, i) => i === 0 || p.done >= progress[i - 1].done));
    // The engine's odds are those of the model for its score and the material on the board.
    for (const e of result.evaluations.filter(e => e.score?.cp !== undefined))
      assert.deepEqual(e.wdl, R.wdlOf(e.score.cp, R.materialOf(e.fen)), e.fen);
    // The annotated game: an [%eval] on every move, the NAGs, the mate as the better line.
    R.annotateGame(game, result.moves);
    const text = R.writeGame(game).replace(/\s+/g, ' ');
    assert.equal(text.match(/\[%eval /g).length, 14);
    assert.match(text, /3\.\.\. Nf6\?\? \{\[%eval #1\] Blunder\. \S+ was best\.\} \(3\.\.\. /);
    assert.match(text, /4\. Nc3\?\? \{\[%eval -\d+\.\d\d\] Blunder\. Qxf7# was best\.\} \(4\. Qxf7#\)/);
    // A second review of the same game from the same cache searches nothing.
    const before = engine.searches();
    const cache = new Map();
    await R.reviewGame(R.parseGame(BLUNDERS), engine, { depth: 8, cache });
    await R.reviewGame(R.parseGame(BLUNDERS), engine, { depth: 8, cache, newGame: false });
    assert.equal(engine.searches(), before + 14);
  } finally {
    await engine.close();
  }
});

test('one game gives one review: in sessions seconds apart, and alone or after other games', async () => {
  const game = () => R.parseGame(readFileSync(path.join(ROOT, 'bench/review_game.pgn'), 'utf8'));
  const annotated = async (engine, options) => {
    const g = game();
    R.annotateGame(g, (await R.reviewGame(g, engine, { depth: 10, ...options })).moves);
    return R.writeGame(g);
  };
  const first = nativeEngine();
  let alone;
  try {
    await first.start();
    alone = await annotated(first);
    assert.ok(first.sent.includes('setoption name Key Seed value 1'));
  } finally {
    await first.close();
  }
  // The engine's keys would come from the clock's second; the review fixes them.
  await new Promise(resolve => setTimeout(resolve, 1100));
  const second = nativeEngine();
  try {
    await second.start();
    const cache = new Map();
    await R.reviewGame(R.parseGame(BLUNDERS), second, { depth: 10, cache });
    await R.reviewGame(R.parseGame(readFileSync(path.join(ROOT, 'tests/data/review/online_game.pgn'), 'utf8')), second, { depth: 10, cache });
    assert.equal(await annotated(second, { cache }), alone);
  } finally {
    await second.close();
  }
});

// White mates with Re8# at every turn; the queen's walk repeats the start three times.
const REPEATED = '[SetUp "1"]\n[FEN "6k1/5ppp/8/8/8/8/5PPP/3QR1K1 w - - 0 1"]\n\n' +
  '1. Qd2 Kh8 2. Qd1 Kg8 3. Qd2 Kh8 4. Qd1 Kg8 1/2-1/2';

test('repetitions and the fifty-move rule are judged by the rules, never by an earlier occurrence', async () => {
  // [game, the end of each position, the draw its side to move can claim ('reason move')]
  const cases = [
    [REPEATED, [null, null, null, null, null, null, null, null, 'threefold repetition'],
      [null, null, null, null, null, null, null, 'threefold repetition h8g8', null]],
    ['[SetUp "1"]\n[FEN "7k/8/8/8/8/8/8/KR6 w - - 98 80"]\n\n80. Rb2 Kg8 81. Rb3 *',
      [null, null, 'fifty-move rule', 'fifty-move rule'], [null, 'fifty-move rule h8h7', null, null]],
    ['[SetUp "1"]\n[FEN "7k/8/8/8/8/8/1R6/K5R1 w - - 99 80"]\n\n80. Rh2# *', [null, 'checkmate'], ['fifty-move rule b2b3', null]],
  ];
  for (const [text, ends, claims] of cases) {
    const positions = R.gamePositions(R.parseGame(text));
    assert.deepEqual(positions.map(p => p.terminal), ends, text);
    assert.deepEqual(positions.map(p => p.claim && `${p.claim.reason} ${p.claim.uci}`), claims, text);
    // Each position is sent as it stands, without the moves to it.
    assert.ok(positions.every(p => p.command === `position fen ${p.key} 0 1`), text);
  }
  const engine = nativeEngine();
  try {
    await engine.start();
    const result = await R.reviewGame(R.parseGame(REPEATED), engine, { depth: 8 });
    // 1. Qd2 gives the mate away (Black makes room for the king), but is still won by far:
    // an inaccuracy, as is 1... Kh8, which allows mate lost by far. 2. Qd1 keeps a mate (in
    // four), though the position after it stood once before; 4. Qd1 lets Black take the draw
    // by 4... Kg8, a blunder, and 4... Kg8 takes it.
    assert.deepEqual(classes(result), ['1. Qd2 inaccuracy', '1... Kh8 inaccuracy', '3. Qd2 inaccuracy', '3... Kh8 inaccuracy', '4. Qd1 blunder']);
    assert.equal(result.moves[6].best.san, 'Re8#');
    assert.equal(result.moves[7].best.san, 'Kg8');
    assert.deepEqual(result.moves.slice(1).map(m => R.evalText(m.after)), ['#1', '#4', '#1', R.evalText(result.moves[0].after), '#1', '0.00', '0.00']);
    assert.equal(engine.searches(), 4);
    assert.ok(engine.sent.filter(l => l.startsWith('position')).every(l => !l.includes(' moves')));
  } finally {
    await engine.close();
  }
});

test('a review stops and resumes where it stopped, with the result of one that ran through', async () => {
  const engine = nativeEngine();
  try {
    await engine.start();
    const through = await R.reviewGame(R.parseGame(BLUNDERS), engine, { depth: 8 });
    const searched = engine.searches();
    let stops = 0;
    const review = new R.GameReview(R.parseGame(BLUNDERS), engine, {
      depth: 8, onProgress: p => { if (p.done === 5 && !stops++) review.stop(); },
    });
    const stopped = await review.run();
    assert.equal(stopped.complete, false);
    assert.equal(stopped.moves, null);
    assert.equal(stopped.evaluations.filter(Boolean).length, 5);
    const resumed = await review.run();
    assert.equal(resumed.complete, true);
    assert.equal(engine.searches() - searched, 14);
    assert.deepEqual(resumed.moves.map(m => m.class), through.moves.map(m => m.class));

    // A stop during a long search ends it at once; its verdict is dropped and searched anew.
    const long = new R.GameReview(R.parseGame('1. d4 *'), engine, { movetime: 20000 });
    const running = long.run();
    await new Promise(resolve => setTimeout(resolve, 200));
    const t0 = performance.now();
    long.stop();
    const result = await running;
    assert.ok(performance.now() - t0 < 2000, 'the stop took ' + (performance.now() - t0) + ' ms');
    assert.equal(result.complete, false);
    assert.equal(long.done, 0);
  } finally {
    await engine.close();
  }
});

test('an engine that ends fails the review instead of stalling it', async () => {
  const engine = nativeEngine();
  await engine.start();
  const review = R.reviewGame(R.parseGame(BLUNDERS), engine, { movetime: 20000 });
  setTimeout(() => engine.kill(), 100);
  await assert.rejects(review, /^Error: the engine ended \(SIGTERM\)$/);
});

test('with limits, an engine that answers uci and isready but never a search, or never stop, has failed', async () => {
  const limits = { startMs: 200, readyMs: 200, stopMs: 50, searchMarginMs: 50 };
  // An engine that answers uci and isready, and nothing else.
  const mute = () => {
    const engine = new R.UciEngine(line => {
      if (line === 'uci') setTimeout(() => engine.receive('uciok'));
      if (line === 'isready') setTimeout(() => engine.receive('readyok'));
    }, limits);
    return engine;
  };
  const timed = await mute().start();
  await assert.rejects(timed.search('position startpos', 'go movetime 20'), /^Error: the engine did not answer go movetime 20 within 0.07 s$/);
  const deep = await mute().start();
  const search = deep.search('position startpos', 'go depth 30');
  deep.stop();
  await assert.rejects(search, /^Error: the engine did not answer stop within 0.05 s$/);
  const silent = new R.UciEngine(() => {}, limits);
  await assert.rejects(silent.start(), /^Error: the engine did not answer uci within 0.2 s$/);
});
