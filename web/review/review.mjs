// The review's driver: every position of a game's main line analysed by a UCI engine (a
// UciEngine, or anything with its search, stop and newGame), each distinct position once,
// with progress as it goes, stop and resume; then each move classed.
//
//   const review = new GameReview(game, engine, { depth: 12, onProgress: p => ... });
//   const result = await review.run();   // { complete, evaluations, moves, summary }
//   review.stop();                         // from elsewhere: run() resolves, complete false
//   await review.run();                    // goes on where it stopped
//
// A position is known by its FEN without the move counters: a position repeated in the
// game, or reached by a transposition, takes the verdict of its first search, and so does a
// position of another game reviewed with the same cache and limit. Each search is sent with
// the game's moves up to the position, so the engine sees what was repeated. Positions
// that are over (checkmate, stalemate, neither side able to mate) are judged by the rules,
// not searched.
import { Chess } from 'chess.js';
import { START_FEN, positionKey } from './pgn.mjs';
import { expectedScore } from './evaluation.mjs';
import { THRESHOLDS, classifyMoves, summarize } from './classify.mjs';

// Besides its depth or time, each search gets a node limit that no review reaches: Marlet
// shows a search's whole line only when its go line has such a word (a search of the depth
// or the time alone shows its best move), and the better line of a move is that line.
export const WHOLE_LINE = 'nodes 2147483647';

// The go line of a limit: { depth } or { movetime } (milliseconds a position).
export function goLine({ depth, movetime } = {}) {
  if (movetime) return `go movetime ${Math.max(1, Math.round(movetime))} ${WHOLE_LINE}`;
  return `go depth ${Math.max(1, Math.round(depth || 12))} ${WHOLE_LINE}`;
}

function terminalOf(fen) {
  const chess = new Chess(fen);
  if (chess.isCheckmate()) return 'checkmate';
  if (chess.isStalemate()) return 'stalemate';
  if (chess.isInsufficientMaterial()) return 'insufficient material';
  return null;
}

// The positions of the main line, the start first: { ply, fen, key, command (the position
// line that sets it up, with the moves to it), terminal (null, or why the game is over) }.
export function gamePositions(game) {
  const base = game.startFen === START_FEN ? 'position startpos' : `position fen ${game.startFen}`;
  const moves = [];
  const positions = [{ ply: 0, fen: game.startFen }];
  for (const [i, m] of game.moves.entries()) positions.push({ ply: i + 1, fen: m.fen, uci: m.from + m.to + (m.promotion || '') });
  return positions.map(p => {
    if (p.uci) moves.push(p.uci);
    return {
      ply: p.ply, fen: p.fen, key: positionKey(p.fen), terminal: terminalOf(p.fen),
      command: moves.length ? `${base} moves ${moves.join(' ')}` : base,
    };
  });
}

// An evaluation, as classifyMoves and evalText take it: { key, fen, turn, terminal, score
// ({ cp } or { mate }, the side to move's; null at an end), wdl ([W, D, L] or null),
// whiteExpected (0 to 1), best (the engine's move, coordinates), pv, depth, nodes, ms }.
function terminalEvaluation(p) {
  const turn = p.fen.split(' ')[1];
  return {
    key: p.key, fen: p.fen, turn, terminal: p.terminal, score: null, wdl: null,
    whiteExpected: p.terminal === 'checkmate' ? (turn === 'w' ? 0 : 1) : 0.5,
    best: null, pv: [], depth: 0, nodes: 0, ms: 0,
  };
}

function searchedEvaluation(p, result, ms) {
  const turn = p.fen.split(' ')[1];
  const info = result.info;
  if (!info || !info.score || !result.bestmove)
    throw new Error(`the engine gave no move and score for the position after ply ${p.ply} (${p.fen})`);
  const mine = expectedScore(info.score, info.wdl, p.fen);
  return {
    key: p.key, fen: p.fen, turn, terminal: null, score: info.score, wdl: info.wdl || null,
    whiteExpected: turn === 'w' ? mine : 1 - mine,
    best: result.bestmove, pv: info.pv || [], depth: info.depth || 0, nodes: info.nodes || 0, ms,
  };
}

export class GameReview {
  // options: depth (default 12) or movetime (ms), cache (a Map shared by reviews that may
  // reuse each other's searches), onProgress({ done, total, ply, elapsedMs, remainingMs }),
  // newGame (default true: the engine's table is cleared before the first search),
  // thresholds (of classifyMoves).
  constructor(game, engine, { depth, movetime, cache = new Map(), onProgress = () => {}, newGame = true, thresholds = THRESHOLDS } = {}) {
    this.game = game;
    this.engine = engine;
    this.go = goLine({ depth, movetime });
    this.cache = cache;
    this.onProgress = onProgress;
    this.newGame = newGame;
    this.thresholds = thresholds;
    this.positions = gamePositions(game);
    this.evaluations = new Array(this.positions.length).fill(null);
    // The distinct positions that need a search; done counts those with a verdict.
    this.toSearch = new Set(this.positions.filter(p => !p.terminal).map(p => p.key));
    this.searches = 0;     // searches this review made (the rest came from the cache)
    this.searchMs = 0;     // the time they took
    this.running = null;
    this.stopped = false;
  }

  get total() {
    return this.toSearch.size;
  }

  get done() {
    let n = 0;
    for (const key of this.toSearch) if (this.cache.has(this.cacheKey(key))) n++;
    return n;
  }

  cacheKey(key) {
    return `${this.go}|${key}`;
  }

  progress(ply) {
    const done = this.done, total = this.total;
    const remainingMs = done >= total ? 0 : this.searches ? (this.searchMs / this.searches) * (total - done) : null;
    this.onProgress({ done, total, ply, elapsedMs: this.searchMs, remainingMs });
  }

  // Analyses what is left; resolves with { complete, evaluations (one per position, null
  // where not done), moves (classifyMoves' entries) and summary once complete, else null }.
  run() {
    if (!this.running) this.running = this.analyse().finally(() => { this.running = null; });
    return this.running;
  }

  // Stops the review: the running search ends early and its result is dropped.
  stop() {
    this.stopped = true;
    if (this.running) this.engine.stop();
  }

  async analyse() {
    this.stopped = false;
    if (this.newGame) {
      await this.engine.newGame();
      this.newGame = false;
    }
    this.progress(0);
    for (const [i, p] of this.positions.entries()) {
      if (this.stopped) break;
      if (this.evaluations[i]) continue;
      if (p.terminal) {
        this.evaluations[i] = terminalEvaluation(p);
        continue;
      }
      let evaluation = this.cache.get(this.cacheKey(p.key));
      if (!evaluation) {
        const t0 = performance.now();
        const result = await this.engine.search(p.command, this.go);
        const ms = performance.now() - t0;
        if (result.stopped || this.stopped) break;
        evaluation = searchedEvaluation(p, result, ms);
        this.cache.set(this.cacheKey(p.key), evaluation);
        this.searches++;
        this.searchMs += ms;
        this.progress(p.ply);
      }
      this.evaluations[i] = evaluation;
    }
    const complete = this.evaluations.every(Boolean);
    if (complete) this.progress(this.positions.length - 1);
    const moves = complete ? classifyMoves(this.game, this.evaluations, this.thresholds) : null;
    return { complete, evaluations: this.evaluations.slice(), moves, summary: moves && summarize(moves) };
  }
}

// Reviews a game to its end: GameReview's result.
export function reviewGame(game, engine, options) {
  return new GameReview(game, engine, options).run();
}
