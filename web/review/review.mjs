// The review's driver: every position of a game's main line analysed by a UCI engine (a
// UciEngine, or anything with its search, stop and newGame), each distinct position once,
// with progress as it goes, stop and resume; then each move classed.
//
//   const review = new GameReview(game, engine, { depth: 12, onProgress: p => ... });
//   const result = await review.run();   // { complete, evaluations, moves, summary }
//   review.stop();                         // from elsewhere: run() resolves, complete false
//   await review.run();                    // goes on where it stopped
//
// One game, limit and engine give one review: each position is searched on its own, as a
// FEN without the moves that led to it, from a new game (a cleared table; with Marlet's
// Key Seed, which the review sets, the same keys), so that its verdict never depends on
// what was searched before it, nor on an earlier occurrence of the position, which an
// engine would score as a draw. A position is known by its FEN without the move counters: a
// position repeated in the game, or reached by a transposition, takes the verdict of its
// first search, and so does a position of another game reviewed with the same cache and
// limit. What the moves before a position decide is judged by the rules: a position that
// is over (checkmate, stalemate, neither side able to mate, its third occurrence, the
// fifty-move rule) is not searched, and a side to move that can claim a draw (a move of
// its own to a third occurrence, or to the hundredth move of the fifty-move rule) and
// stands worse takes the draw.
import { Chess } from 'chess.js';
import { positionKey } from './pgn.mjs';
import { engineFen, rightsAfter } from './chess960.mjs';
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

// Why a position is over, or null: chess.js's ends, and the repetition and fifty-move
// rules (its third occurrence; the hundredth move without a capture or a pawn move).
function terminalOf(chess, occurrence) {
  if (chess.isCheckmate()) return 'checkmate';
  if (chess.isStalemate()) return 'stalemate';
  if (chess.isInsufficientMaterial()) return 'insufficient material';
  if (occurrence >= 3) return 'threefold repetition';
  if (Number(chess.fen().split(' ')[4]) >= 100) return 'fifty-move rule';
  return null;
}

// A draw the side to move can claim with its next move: { reason, uci } for the first move
// that reaches a third occurrence (`seen`: occurrences so far by key; `keyAfter` the key of
// a chess.js move's position) or the hundredth move of the fifty-move rule without mating,
// or null.
function drawClaim(chess, seen, keyAfter) {
  for (const m of chess.moves({ verbose: true })) {
    const uci = m.from + m.to + (m.promotion || '');
    if ((seen.get(keyAfter(m)) || 0) >= 2) return { reason: 'threefold repetition', uci };
    if (Number(m.after.split(' ')[4]) >= 100 && !m.san.endsWith('#')) return { reason: 'fifty-move rule', uci };
  }
  return null;
}

// The positions of the main line, the start first: { ply, fen, key, command (the position
// line that sets it up: its FEN, counters 0 1), terminal (null, or why the game is over
// there), claim (a draw the side to move can claim, or null) }. A Chess960 game's positions
// are keyed and sent with their castling rights (its fen is chess.js's, without them).
export function gamePositions(game) {
  const seen = new Map();
  const rights = game.chess960 ? [game.startRights, ...game.moves.map(m => m.rights)] : null;
  const keyOf = (fen, ply) => positionKey(rights ? engineFen(fen, rights[ply]) : fen);
  return [game.startFen, ...game.moves.map(m => m.fen)].map((fen, ply) => {
    const key = keyOf(fen, ply);
    seen.set(key, (seen.get(key) || 0) + 1);
    const chess = new Chess(fen);
    const terminal = terminalOf(chess, seen.get(key));
    const keyAfter = m => positionKey(rights ? engineFen(m.after, rightsAfter(rights[ply], m)) : m.after);
    return { ply, fen, key, terminal, claim: terminal ? null : drawClaim(chess, seen, keyAfter), command: `position fen ${key} 0 1` };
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

// A position whose side to move can claim a draw and stands worse than a draw: the draw,
// with the claiming move as the engine's.
function claimedEvaluation(p, evaluation) {
  const mine = evaluation.turn === 'w' ? evaluation.whiteExpected : 1 - evaluation.whiteExpected;
  if (!p.claim || mine >= 0.5) return evaluation;
  return { ...evaluation, score: { cp: 0 }, wdl: null, whiteExpected: 0.5, best: p.claim.uci, pv: [p.claim.uci], claim: p.claim.reason };
}

function searchedEvaluation(p, result, ms) {
  const turn = p.fen.split(' ')[1];
  const info = result.info;
  if (!info || !info.score || !result.bestmove)
    throw new Error(`the engine gave no move and score for the position after ply ${p.ply} (${p.fen})`);
  const mine = expectedScore(info.score);
  return {
    key: p.key, fen: p.fen, turn, terminal: null, score: info.score, wdl: info.wdl || null,
    whiteExpected: turn === 'w' ? mine : 1 - mine,
    best: result.bestmove, pv: info.pv || [], depth: info.depth || 0, nodes: info.nodes || 0, ms,
  };
}

export class GameReview {
  // options: depth (default 12) or movetime (ms), cache (a Map shared by reviews that may
  // reuse each other's searches), onProgress({ done, total, ply, elapsedMs, remainingMs }),
  // thresholds (of classifyMoves).
  constructor(game, engine, { depth, movetime, cache = new Map(), onProgress = () => {}, thresholds = THRESHOLDS } = {}) {
    this.game = game;
    this.engine = engine;
    this.go = goLine({ depth, movetime });
    this.cache = cache;
    this.onProgress = onProgress;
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
    // The engine's castling notation for the game: Chess960's (the king takes its rook) or
    // the standard one.
    if (this.engine.useChess960) await this.engine.useChess960(!!this.game.chess960);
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
        await this.engine.newGame();
        if (this.stopped) break;
        const result = await this.engine.search(p.command, this.go);
        const ms = performance.now() - t0;
        if (result.stopped || this.stopped) break;
        evaluation = searchedEvaluation(p, result, ms);
        this.cache.set(this.cacheKey(p.key), evaluation);
        this.searches++;
        this.searchMs += ms;
        this.progress(p.ply);
      }
      this.evaluations[i] = claimedEvaluation(p, evaluation);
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
