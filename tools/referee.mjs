#!/usr/bin/env node
// A referee of games between two UCI engines: it plays them from openings, keeps both clocks,
// and judges every move with chess.js (from web/node_modules: npm ci --prefix web). An illegal
// move, an answer past the clock (or none: a hang) and a crash lose the game; checkmate,
// stalemate, threefold repetition, the fifty-move rule, insufficient material and a cap on
// the plies end it. Standard chess only.
//
//   node tools/referee.mjs --engine1 CMD --engine2 CMD [--name1 NAME] [--name2 NAME]
//        [--option1 NAME=VALUE ...] [--option2 ...]
//        [--games N] [--tc SECONDS+INCREMENT] [--openings FILE.epd] [--seed S] [--concurrency N]
//        [--margin MS] [--max-plies N] [--pgn FILE]
//
// Engines are commands of /bin/sh, named by their "id name" unless --name1/--name2 name them;
// an option without "=" is a button, and one flag takes several. Each opening (an EPD line: its first four fields, hmvc
// and fmvn) is played twice, colours reversed; --seed shuffles them. A forfeited game prints
// the loser's last lines; an engine that crashed or hung is started anew for the next game.
// Each game prints a line as it ends, and the last lines give engine1's result, the Elo
// difference with its 95% interval and the forfeits of each engine.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { Chess } = createRequire(path.join(ROOT, 'web/package.json'))('chess.js');
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const HANDSHAKE_MS = 10000;

function parseArgs(argv) {
  const a = { options: [[], []], names: [], games: 10, tc: '5+0.05', concurrency: 1, margin: 100, maxPlies: 400 };
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${key} needs a value`);
      return argv[++i];
    };
    if (key === '--engine1') a.engine1 = value();
    else if (key === '--engine2') a.engine2 = value();
    else if (key === '--name1' || key === '--name2') a.names[key === '--name1' ? 0 : 1] = value();
    else if (key === '--option1' || key === '--option2') {
      // One option or several, up to the next flag.
      const list = a.options[key === '--option1' ? 0 : 1];
      list.push(value());
      while (i + 1 < argv.length && !argv[i + 1].startsWith('--')) list.push(argv[++i]);
    }
    else if (key === '--games') a.games = Number(value());
    else if (key === '--tc') a.tc = value();
    else if (key === '--openings') a.openings = value();
    else if (key === '--seed') a.seed = Number(value());
    else if (key === '--concurrency') a.concurrency = Number(value());
    else if (key === '--margin') a.margin = Number(value());
    else if (key === '--max-plies') a.maxPlies = Number(value());
    else if (key === '--pgn') a.pgn = value();
    else throw new Error(`unknown argument ${key}`);
  }
  if (!a.engine1 || !a.engine2) throw new Error('--engine1 and --engine2 are needed');
  const m = /^(\d+(?:\.\d+)?)\+(\d+(?:\.\d+)?)$/.exec(a.tc);
  if (!m) throw new Error(`--tc ${a.tc}: write SECONDS+INCREMENT, e.g. 8+0.08`);
  a.base = Number(m[1]) * 1000;
  a.inc = Number(m[2]) * 1000;
  return a;
}

// The openings as FENs: an EPD line's four fields, with its move counters where it has them.
function readOpenings(file, seed) {
  if (!file) return [START];
  const fens = readFileSync(file, 'utf8').split('\n').filter(l => l.trim()).map(line => {
    const f = line.trim().split(/\s+/);
    const counter = name => (/(\d+)/.exec(line.slice(line.indexOf(name) + name.length)) || [])[1];
    return [...f.slice(0, 4), line.includes('hmvc') ? counter('hmvc') : '0', line.includes('fmvn') ? counter('fmvn') : '1'].join(' ');
  });
  if (seed !== undefined) {
    let s = seed >>> 0 || 1;
    const random = () => ((s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 2 ** 32);
    for (let i = fens.length - 1; i > 0; i--) {
      const j = Math.floor(random() * (i + 1));
      [fens[i], fens[j]] = [fens[j], fens[i]];
    }
  }
  return fens;
}

// One engine process: lines out by send(), lines in awaited by waitFor().
class Engine {
  constructor(command, options, name) {
    this.command = command;
    this.options = options;
    this.name = name;
  }

  start() {
    this.exited = false;
    this.lines = [];
    this.waiter = null;
    this.recent = [];
    // The events of a process killed before this one are no longer this engine's.
    const proc = spawn('/bin/sh', ['-c', this.command], { stdio: ['pipe', 'pipe', 'ignore'] });
    this.proc = proc;
    proc.stdin.on('error', () => {});
    let partial = '';
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', chunk => {
      if (proc !== this.proc) return;
      partial += chunk;
      let end;
      while ((end = partial.indexOf('\n')) >= 0) {
        const line = partial.slice(0, end).replace(/\r$/, '').slice(0, 1 << 20);
        partial = partial.slice(end + 1);
        if (line.startsWith('id name ') && !this.idName) this.idName = line.slice(8);
        this.recent.push(line);
        if (this.recent.length > 5) this.recent.shift();
        this.lines.push(line);
        this.wake();
      }
    });
    proc.on('exit', () => {
      if (proc !== this.proc) return;
      this.exited = true;
      this.wake();
    });
  }

  wake() {
    if (this.waiter) this.waiter();
  }

  send(line) {
    if (!this.exited) this.proc.stdin.write(line + '\n');
  }

  // The first line for which test holds, or 'exit' or 'timeout'.
  waitFor(test, ms) {
    return new Promise(resolve => {
      const timer = setTimeout(() => finish('timeout'), ms);
      const finish = result => {
        clearTimeout(timer);
        this.waiter = null;
        resolve(result);
      };
      this.waiter = () => {
        while (this.lines.length) {
          const line = this.lines.shift();
          if (test(line)) return finish(line);
        }
        if (this.exited) finish('exit');
      };
      this.waiter();
    });
  }

  async handshake() {
    this.kill();
    this.start();
    this.send('uci');
    const ok = await this.waitFor(l => l === 'uciok', HANDSHAKE_MS);
    if (ok !== 'uciok') return false;
    this.name = this.name || this.idName || this.command;
    for (const option of this.options) {
      const [n, ...v] = option.split('=');
      this.send(v.length ? `setoption name ${n} value ${v.join('=')}` : `setoption name ${n}`);
    }
    return this.ready();
  }

  async ready() {
    this.send('isready');
    return (await this.waitFor(l => l === 'readyok', HANDSHAKE_MS)) === 'readyok';
  }

  kill() {
    if (this.proc && !this.exited) this.proc.kill('SIGKILL');
    this.exited = true;
  }
}

// Plays one game; engines[0] has White. Resolves with the result and how it ended.
async function playGame(engines, fen, a) {
  const chess = new Chess(fen);
  const moves = [];
  const clock = [a.base, a.base];
  for (const e of engines) {
    if (e.exited || !(await e.ready())) {
      if (!(await e.handshake())) return { loser: e, reason: `${e.name}: no answer to uci or isready`, chess, moves };
    }
    e.send('ucinewgame');
    if (!(await e.ready())) return { loser: e, reason: `${e.name}: no readyok after ucinewgame`, chess, moves };
  }
  for (let ply = 0; ; ply++) {
    if (chess.isCheckmate()) return { winner: chess.turn() === 'w' ? 1 : 0, reason: 'checkmate', chess, moves };
    if (chess.isStalemate()) return { draw: true, reason: 'stalemate', chess, moves };
    if (chess.isThreefoldRepetition()) return { draw: true, reason: 'threefold repetition', chess, moves };
    if (chess.isInsufficientMaterial()) return { draw: true, reason: 'insufficient material', chess, moves };
    if (chess.isDraw()) return { draw: true, reason: 'fifty-move rule', chess, moves };
    if (ply >= a.maxPlies) return { draw: true, reason: `${a.maxPlies} plies`, chess, moves };
    const side = chess.turn() === 'w' ? 0 : 1;
    const e = engines[side];
    e.lines = [];
    e.send(`position fen ${fen}${moves.length ? ' moves ' + moves.join(' ') : ''}`);
    e.send(`go wtime ${Math.round(clock[0])} btime ${Math.round(clock[1])} winc ${a.inc} binc ${a.inc}`);
    const started = performance.now();
    const answer = await e.waitFor(l => l.startsWith('bestmove'), clock[side] + a.margin);
    const used = performance.now() - started;
    if (answer === 'exit') return { loser: e, reason: `${e.name}: crash at ply ${ply + 1}`, chess, moves };
    if (answer === 'timeout') {
      e.kill();
      return { loser: e, reason: `${e.name}: no move in time (a hang) at ply ${ply + 1}`, chess, moves };
    }
    if (used > clock[side] + a.margin) return { loser: e, reason: `${e.name}: loss on time at ply ${ply + 1}`, chess, moves };
    clock[side] = Math.max(0, clock[side] - used) + a.inc;
    const move = answer.split(/\s+/)[1] || '';
    let played = null;
    if (/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(move)) {
      try {
        played = chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
      } catch {
        played = null;
      }
    }
    if (!played) return { loser: e, reason: `${e.name}: illegal move "${move}" at ply ${ply + 1}`, chess, moves };
    moves.push(move);
  }
}

function pgnOf(game) {
  const { fen, white, black, result, reason, round } = game;
  const replay = new Chess(fen);
  const san = [];
  for (const m of game.moves) san.push(replay.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] }).san);
  const [, side, , , , number] = fen.split(' ');
  let text = '';
  let n = Number(number);
  san.forEach((s, i) => {
    const white = (side === 'w') === (i % 2 === 0);
    if (white) text += `${n}. `;
    else if (i === 0) text += `${n}... `;
    text += s + ' ';
    if (!white) n++;
  });
  return `[Event "referee"]\n[Round "${round}"]\n[White "${white}"]\n[Black "${black}"]\n[Result "${result}"]\n` +
    `[SetUp "1"]\n[FEN "${fen}"]\n[Termination "${reason}"]\n\n${text}{${reason}} ${result}\n\n`;
}

// engine1's score as an Elo difference with its 95% interval, from the games' own spread.
function elo(w, d, l) {
  const n = w + d + l;
  const s = (w + d / 2) / n;
  // A bound at a score of 0 or 1 (too few games to rule it out) is infinite.
  const toElo = x => (x <= 0 ? -Infinity : x >= 1 ? Infinity : -400 * Math.log10(1 / x - 1));
  const variance = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n;
  const margin = 1.96 * Math.sqrt(variance / n);
  return { diff: toElo(s), low: toElo(s - margin), high: toElo(s + margin) };
}

async function main() {
  const a = parseArgs(process.argv.slice(2));
  const openings = readOpenings(a.openings, a.seed);
  const schedule = [];
  for (let g = 0; g < a.games; g++) schedule.push({ round: g + 1, fen: openings[Math.floor(g / 2) % openings.length], swap: g % 2 === 1 });
  const tally = { w: 0, d: 0, l: 0, forfeits: [0, 0] };
  const games = [];
  let next = 0;
  const worker = async () => {
    const pair = [new Engine(a.engine1, a.options[0], a.names[0]), new Engine(a.engine2, a.options[1], a.names[1])];
    for (const e of pair) await e.handshake();
    while (next < schedule.length) {
      const game = schedule[next++];
      const engines = game.swap ? [pair[1], pair[0]] : pair;
      const r = await playGame(engines, game.fen, a);
      let winner = r.draw ? -1 : r.loser ? 1 - engines.indexOf(r.loser) : r.winner;
      const result = winner === -1 ? '1/2-1/2' : winner === 0 ? '1-0' : '0-1';
      const first = engines[0] === pair[0] ? 0 : 1;  // which of White and Black is engine1
      if (winner === -1) tally.d++;
      else if (winner === first) tally.w++;
      else tally.l++;
      if (r.loser) tally.forfeits[pair.indexOf(r.loser)]++;
      games.push({ ...r, fen: game.fen, round: game.round, white: engines[0].name, black: engines[1].name, result });
      console.log(`game ${String(game.round).padStart(4)}  ${engines[0].name} - ${engines[1].name}  ${result}  ${r.reason}` +
                  `  (${r.moves.length} plies)`);
      if (r.loser) console.log(r.loser.recent.map(l => `    | ${l}`).join('\n'));
    }
    for (const e of pair) {
      e.send('quit');
      setTimeout(() => e.kill(), 1000).unref();
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, a.concurrency) }, worker));
  games.sort((x, y) => x.round - y.round);
  if (a.pgn) writeFileSync(a.pgn, games.map(pgnOf).join(''));
  const n = tally.w + tally.d + tally.l;
  const e = elo(tally.w, tally.d, tally.l);
  console.log(`engine1 +${tally.w} =${tally.d} -${tally.l}, score ${(tally.w + tally.d / 2)}/${n} (${(100 * (tally.w + tally.d / 2) / n).toFixed(1)}%)`);
  if (tally.w + tally.d / 2 === 0 || tally.l + tally.d / 2 === 0)
    console.log('Elo difference (engine1 - engine2): none to be measured, one engine scored every point');
  else
    console.log(`Elo difference (engine1 - engine2): ${e.diff.toFixed(1)} (95%: ${e.low.toFixed(1)} .. ${e.high.toFixed(1)})`);
  console.log(`referee: ${n} games; forfeits (illegal moves, time, crashes, hangs): engine1 ${tally.forfeits[0]}, engine2 ${tally.forfeits[1]}`);
}

main().catch(error => {
  console.error(`referee: ${error.message}`);
  process.exit(2);
});
