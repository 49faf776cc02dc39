// The game referee (tools/referee.mjs) against engines that fail as engines do in real games:
// an illegal move, a crash and a hang each lose the game, the other engine is not blamed,
// and the referee goes on to the next game with the failed engine started anew. Two games
// of the engine against itself end as chess ends them, with no forfeits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT, NATIVE } from './session.mjs';

const REFEREE = path.join(ROOT, 'tools/referee.mjs');

// A UCI engine that fails at its first go, as the mode says.
const FAKE = `
import readline from 'node:readline';
const mode = process.argv[2];
readline.createInterface({ input: process.stdin }).on('line', line => {
  if (line === 'uci') console.log('id name fake\\nuciok');
  else if (line === 'isready') console.log('readyok');
  else if (line.startsWith('go')) {
    if (mode === 'illegal') console.log('bestmove e2e5');
    else if (mode === 'crash') process.exit(3);
  } else if (line === 'quit') process.exit(0);
});
`;

function referee(args) {
  return new Promise(resolve => {
    execFile('node', [REFEREE, ...args], { timeout: 120000 }, (error, stdout) => resolve({ code: error?.code ?? 0, stdout }));
  });
}

test('an illegal move, a crash and a hang each lose the game of the engine that made them', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'marlet-referee-'));
  try {
    writeFileSync(path.join(dir, 'fake.mjs'), FAKE);
    for (const [mode, reason] of [
      ['illegal', /fake: illegal move "e2e5" at ply [12]/],
      ['crash', /fake: crash at ply [12]/],
      ['hang', /fake: no move in time \(a hang\) at ply [12]/],
    ]) {
      const { code, stdout } = await referee(['--engine1', NATIVE, '--engine2', `node ${path.join(dir, 'fake.mjs')} ${mode}`,
                                              '--games', '2', '--tc', '0.5+0.01']);
      assert.equal(code, 0, stdout);
      const games = stdout.split('\n').filter(l => l.startsWith('game'));
      assert.equal(games.length, 2, stdout);
      // Both games, with either colour, go to the engine that made no fault.
      assert.match(games[0], /Marlet .* - fake +1-0 /, stdout);
      assert.match(games[1], /fake - Marlet .* +0-1 /, stdout);
      for (const game of games) assert.match(game, reason, stdout);
      assert.match(stdout, /^referee: 2 games; forfeits .*: engine1 0, engine2 2$/m);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('games of the engine against itself end as chess ends them, and go to the PGN file', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'marlet-referee-'));
  try {
    const pgn = path.join(dir, 'games.pgn');
    const { code, stdout } = await referee(['--engine1', NATIVE, '--engine2', NATIVE, '--games', '2', '--tc', '1+0.01',
                                            '--openings', path.join(ROOT, 'bench/balanced.epd'), '--seed', '1',
                                            '--max-plies', '80', '--concurrency', '2', '--pgn', pgn]);
    assert.equal(code, 0, stdout);
    assert.match(stdout, /^referee: 2 games; forfeits .*: engine1 0, engine2 0$/m);
    const text = readFileSync(pgn, 'utf8');
    assert.equal(text.match(/^\[Result "(1-0|0-1|1\/2-1\/2)"\]$/gm).length, 2, text);
    assert.match(text, /^\[Termination "(checkmate|stalemate|threefold repetition|insufficient material|fifty-move rule|80 plies)"\]$/m);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
