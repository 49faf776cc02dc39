#!/usr/bin/env node
// marlet-review: reviews every game of PGN files with a UCI engine, the WebAssembly Marlet
// of this package by default, and writes them annotated: an [%eval] on every move, the
// inaccuracies, mistakes and blunders marked with their NAGs, the better line beside each.
//
//   npx marlet-review game.pgn > reviewed.pgn
//   npx marlet-review --engine /usr/games/stockfish --depth 16 --output reviewed.pgn *.pgn
//
// A progress bar goes to standard error when it is a terminal. A game that cannot be read
// (or whose start position the engine reads otherwise) is named with the move where it
// goes wrong, and left out; the others are still reviewed, and the exit status is 1.
// Status 2: the command line, a file or the engine failed. The engine has the page's time
// limits for its answers.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync, renameSync, rmSync } from 'node:fs';
import { parseArgs } from 'node:util';
import path from 'node:path';
import cliProgress from 'cli-progress';
import { parsePgn, decodePgn, writeGame, getTag, UciEngine, PAGE_LIMITS, byLines, GameReview, annotateGame, goLine, engineReading, START_FEN } from './review/index.mjs';

const USAGE = `usage: marlet-review [options] [FILE.pgn ...]   (no file, or -: standard input)
  --depth N       search each position to depth N (default 12)
  --movetime MS   search each position for MS milliseconds instead
  --engine CMD    the UCI engine to use, a shell command (default: this package's
                  WebAssembly Marlet)
  --threads N     the engine's Threads option
  --hash MB       the engine's Hash option
  --nnue          evaluate with the engine's neural network (its Use NNUE option), not
                  its designed evaluation; an engine without that option is refused
  --output FILE   write the annotated games to FILE (whole, once all are done) instead of
                  standard output
  --help          this text`;

function fail(message, status = 2) {
  process.stderr.write(`marlet-review: ${message}\n`);
  process.exit(status);
}

function readArguments() {
  let parsed;
  try {
    parsed = parseArgs({
      allowPositionals: true,
      options: {
        depth: { type: 'string' }, movetime: { type: 'string' }, engine: { type: 'string' },
        threads: { type: 'string' }, hash: { type: 'string' }, output: { type: 'string', short: 'o' },
        nnue: { type: 'boolean' }, help: { type: 'boolean', short: 'h' },
      },
    });
  } catch (error) {
    fail(`${error.message}\n${USAGE}`);
  }
  const { values, positionals } = parsed;
  if (values.help) {
    process.stdout.write(USAGE + '\n');
    process.exit(0);
  }
  const count = (name, max) => {
    if (values[name] === undefined) return undefined;
    const n = Number(values[name]);
    if (!Number.isInteger(n) || n < 1 || n > max) fail(`--${name} takes a whole number from 1 to ${max}, not "${values[name]}"`);
    return n;
  };
  const depth = count('depth', 100), movetime = count('movetime', 3600000);
  if (depth && movetime) fail('give --depth or --movetime, not both');
  const options = {};
  if (values.threads !== undefined) options.Threads = count('threads', 1024);
  if (values.hash !== undefined) options.Hash = count('hash', 1 << 20);
  return {
    limit: movetime ? { movetime } : { depth: depth || 12 },
    engineCommand: values.engine, options, nnue: !!values.nnue, output: values.output,
    files: positionals.length ? positionals : ['-'],
  };
}

// The engine, behind a UciEngine: the package's WebAssembly engine in a worker thread, or a
// command's process. end() asks it to quit and resolves once it has gone.
function startEngine(command) {
  let engine, end;
  if (!command) {
    const { startEngine: startWasm } = createRequire(import.meta.url)('./index.js');
    const worker = startWasm();
    engine = new UciEngine(line => worker.postMessage(line), PAGE_LIMITS);
    worker.on('message', line => engine.receive(line));
    worker.on('error', error => engine.fail(new Error(`the engine failed: ${error.message}`)));
    const exited = new Promise(resolve => worker.on('exit', code => {
      engine.fail(new Error(`the engine ended (status ${code})`));
      resolve();
    }));
    end = async () => {
      engine.quit();
      const timer = setTimeout(() => worker.terminate(), 5000);
      await exited;
      clearTimeout(timer);
    };
  } else {
    const proc = spawn('sh', ['-c', command], { stdio: ['pipe', 'pipe', 'inherit'] });
    engine = new UciEngine(line => proc.stdin.write(line + '\n'), PAGE_LIMITS);
    proc.stdout.setEncoding('latin1');
    proc.stdout.on('data', byLines(line => engine.receive(line)));
    proc.stdin.on('error', () => {});
    proc.on('error', error => engine.fail(new Error(`the engine "${command}" did not start: ${error.message}`)));
    const exited = new Promise(resolve => proc.on('exit', (code, signal) => {
      engine.fail(new Error(`the engine "${command}" ended (${signal ? 'signal ' + signal : 'status ' + code})`));
      resolve();
    }));
    end = async () => {
      engine.quit();
      proc.stdin.end();
      const timer = setTimeout(() => proc.kill(), 5000);
      await exited;
      clearTimeout(timer);
    };
  }
  return { engine, end };
}

function readInputs(files) {
  const games = [];
  for (const file of files) {
    let text;
    try {
      // A file that is not valid UTF-8 is read as Latin-1, the PGN standard's own encoding.
      text = decodePgn(readFileSync(file === '-' ? 0 : file));
    } catch (error) {
      fail(`cannot read ${file}: ${error.message}`);
    }
    const name = file === '-' ? 'standard input' : file;
    const found = parsePgn(text);
    if (!found.length) games.push({ name, error: { message: 'there is no game in it' } });
    for (const g of found) games.push({ name, ...g });
  }
  return games;
}

const count = (n, one, many) => `${n} ${n === 1 ? one : many}`;

function summaryLine(name, number, game, summary) {
  const side = s => `${count(s.inaccuracy, 'inaccuracy', 'inaccuracies')}, ${count(s.mistake, 'mistake', 'mistakes')}, ` +
    `${count(s.blunder, 'blunder', 'blunders')}; an average loss of ${(100 * s.averageLoss).toFixed(1)}% of a point a move`;
  const players = `${getTag(game, 'White') || '?'} - ${getTag(game, 'Black') || '?'}`;
  return `${name}: game ${number} (${players}): White ${side(summary.white)}. Black ${side(summary.black)}.`;
}

// The file that --output is written through (beside it, renamed over it at the end),
// made at once, so that a folder that cannot take it fails before the first search.
function outputTemp(output) {
  const temp = path.join(path.dirname(output), `.${path.basename(output)}.${process.pid}.tmp`);
  try {
    writeFileSync(temp, '');
  } catch (error) {
    fail(`cannot write ${output}: ${error.message}`);
  }
  return temp;
}

// The net's evaluation, where the engine offers it (its uci reply names Use NNUE); an
// engine without it is refused rather than reviewing with another evaluation than asked.
async function useNnue(engine) {
  if (!engine.offered.has('Use NNUE')) throw new Error(`the engine${engine.name ? ' ' + engine.name : ''} offers no Use NNUE option, which --nnue needs`);
  engine.send('setoption name Use NNUE value true');
  await engine.isReady();
}

// Games whose start position the engine reads otherwise than chess.js are left out, as the
// page refuses them.
async function checkStarts(games, engine) {
  const kept = [];
  for (const g of games) {
    // (A Chess960 start is read by the rules of chess.js and the castling rights kept beside
    // it; the engine's legal moves name castling otherwise.)
    const read = g.game.startFen === START_FEN || g.game.chess960 ? { fen: g.game.startFen } : await engineReading(engine, g.game.startFen);
    if (read.error) {
      process.stderr.write(`marlet-review: ${g.name}: game ${g.number} left out: ${read.error.replace('This FEN cannot be set up', 'its start position cannot be reviewed').replace(/\.$/, '')}\n`);
    } else if (read.fen !== g.game.startFen) {
      process.stderr.write(`marlet-review: ${g.name}: game ${g.number} left out: its start position has an en passant square ${g.game.startFen.split(' ')[3]} that the engine drops\n`);
    } else {
      kept.push(g);
      continue;
    }
    g.failed = true;
  }
  return kept;
}

async function main() {
  const args = readArguments();
  const inputs = readInputs(args.files);
  const temp = args.output ? outputTemp(args.output) : null;
  process.on('exit', () => { if (temp) rmSync(temp, { force: true }); });
  let failed = 0;
  for (const g of inputs.filter(g => g.error)) {
    failed++;
    process.stderr.write(`marlet-review: ${g.name}: ${g.error.message.replace(/^game (\d+):/, 'game $1 left out:')}\n`);
  }
  let games = inputs.filter(g => g.game);
  if (!games.length) process.exit(failed ? 1 : 0);

  if (args.options.Threads > 1)
    process.stderr.write(`marlet-review: with ${args.options.Threads} threads the searches, and so now and then a mark, differ from run to run; one thread gives the same review every time\n`);
  const { engine, end } = startEngine(args.engineCommand);
  try {
    await engine.start(args.options);
    if (args.nnue) await useNnue(engine);
    games = await checkStarts(games, engine);
  } catch (error) {
    fail(error.message);
  }
  failed += inputs.filter(g => g.failed).length;
  if (!games.length) {
    await end();
    process.exit(1);
  }

  // One cache for all the games: a position of the opening that several games share is
  // searched once. The bar counts the distinct positions of all the games.
  const cache = new Map();
  const reviews = games.map(g => new GameReview(g.game, engine, { ...args.limit, cache }));
  const all = new Set();
  for (const r of reviews) for (const key of r.toSearch) all.add(key);
  const bar = new cliProgress.SingleBar({
    stream: process.stderr, hideCursor: true, etaBuffer: 20, clearOnComplete: true,
    format: `${engine.name || 'engine'}${args.nnue ? ' (Use NNUE)' : ''}, ${goLine(args.limit).split(' ').slice(1, 3).join(' ')} |{bar}| {value}/{total} positions | game {game} of {games} | {eta_formatted} left`,
  }, cliProgress.Presets.shades_classic);
  process.on('SIGINT', () => {
    bar.stop();
    process.stderr.write('marlet-review: interrupted\n');
    process.exit(130);
  });
  bar.start(all.size, 0, { game: 1, games: games.length });

  const texts = [], summaries = [];
  // On a terminal that shows the bar and the games alike, the bar is taken off while a game
  // is written, and drawn again below it.
  const sharedTerminal = process.stdout.isTTY && process.stderr.isTTY;
  for (const [k, r] of reviews.entries()) {
    r.onProgress = () => bar.update(cache.size, { game: k + 1 });
    let result;
    try {
      result = await r.run();
    } catch (error) {
      bar.stop();
      fail(`${games[k].name}: game ${games[k].number}: ${error.message}`);
    }
    annotateGame(games[k].game, result.moves);
    const text = writeGame(games[k].game);
    if (args.output) texts.push(text);
    else if (sharedTerminal) {
      bar.stop();
      process.stdout.write((k ? '\n' : '') + text);
      if (k + 1 < reviews.length) bar.start(all.size, cache.size, { game: k + 2, games: games.length });
    } else process.stdout.write((k ? '\n' : '') + text);
    summaries.push(summaryLine(games[k].name, games[k].number, games[k].game, result.summary));
  }
  bar.stop();
  await end();

  if (args.output) {
    // Written whole: to a file beside it, then renamed over it, so that an interrupted run
    // leaves no half file.
    try {
      writeFileSync(temp, texts.join('\n'));
      renameSync(temp, args.output);
    } catch (error) {
      rmSync(temp, { force: true });
      fail(`cannot write ${args.output}: ${error.message}`);
    }
  }
  for (const s of summaries) process.stderr.write(s + '\n');
  process.exit(failed ? 1 : 0);
}

// A reader that stops reading (| head) ends the program.
process.stdout.on('error', error => {
  if (error.code === 'EPIPE') process.exit(1);
  throw error;
});
main();
