// The evaluation model of the review: what an engine's verdict on a position means as
// White's expected score (a win 1, a draw 1/2, a loss 0), and how it is written in PGN.
//
// An engine that prints `wdl W D L` (Marlet with UCI_ShowWDL on) gives the odds itself, per
// mille for the side to move: the expected score is (W + D / 2) / 1000. For an engine that
// prints no odds, the score is turned into odds by Marlet's own model of them, the one the
// engine prints under UCI_ShowWDL: win = 1 / (1 + e^(-(s - edge) / scale)), loss the same
// for -s, draw the rest, with edge and scale linear in the material on the board. So +5 and
// +15 both stand near 1, and a mate, or a tablebase win (a score far beyond any
// evaluation), stands at the end: 1 for the side that mates, 0 for the side mated.

const EDGE_BARE = 277, EDGE_FULL = 78;
const SCALE_BARE = 88, SCALE_FULL = 79;
const VALUES = { p: 1, n: 3, b: 3, r: 5, q: 9 };

// Pawns 1, knights and bishops 3, rooks 5, queens 9, of both sides (78 at the start).
export function materialOf(fen) {
  let m = 0;
  for (const c of fen.split(' ')[0]) m += VALUES[c.toLowerCase()] || 0;
  return m;
}

const logistic = x => 1 / (1 + Math.exp(-x));

// The odds [win, draw, loss] per mille of a centipawn score for the side to move, with
// `material` on the board, as the engine computes them.
export function wdlOf(cp, material) {
  const m = Math.min(Math.max(material, 0), 78) / 78;
  const edge = EDGE_BARE + (EDGE_FULL - EDGE_BARE) * m;
  const scale = SCALE_BARE + (SCALE_FULL - SCALE_BARE) * m;
  const win = Math.round(1000 * logistic((cp - edge) / scale));
  const loss = Math.round(1000 * logistic((-cp - edge) / scale));
  const draw = Math.max(1000 - win - loss, 0);
  return [win, draw, 1000 - win - draw];
}

// The side to move's expected score, 0 to 1, of an engine's verdict on the position `fen`:
// its score ({ cp } or { mate }, the side to move's) and its odds [W, D, L] when it gave them.
export function expectedScore(score, wdl, fen) {
  if (score && score.mate !== undefined) return score.mate > 0 ? 1 : 0;
  const [w, d] = wdl || wdlOf(score.cp, materialOf(fen));
  return (w + d / 2) / 1000;
}

// The [%eval] value of an evaluated position, from White's point of view as online sites
// and front ends write it: pawns with two decimals ('0.35', '-1.20'), '#3' when White mates
// in 3 and '#-3' when Black does, '#0' for a position that is checkmate, '0.00' for a drawn
// end (stalemate, neither side able to mate).
export function evalText(evaluation) {
  const { terminal, score, turn } = evaluation;
  if (terminal === 'checkmate') return '#0';
  if (terminal) return '0.00';
  const sign = turn === 'w' ? 1 : -1;
  if (score.mate !== undefined) return `#${sign * score.mate}`;
  const pawns = sign * score.cp / 100;
  return (Object.is(pawns, -0) ? 0 : pawns).toFixed(2);
}
