// The evaluation model of the review: what an engine's verdict on a position means as
// White's expected score (a win 1, a draw 1/2, a loss 0), and how it is written in PGN.
//
// The review judges every engine alike, by the rule the online sites publish: a score of s
// centipawns for the side to move stands for winning chances of 2 / (1 + e^(-0.00368208 s))
// - 1 on a scale of -1 (lost) to 1 (won), so an expected score of 1 / (1 + e^(-0.00368208 s)),
// with s held to +-10 pawns (a tablebase win, a score far beyond any evaluation, counts as
// +10); a mate stands at the end: 1 for the side that mates, 0 for the side mated. So +1 is
// an expected score of 0.59, +3 of 0.75, +10 and beyond of 0.975. An engine's own odds (Marlet's `wdl W D L` under
// UCI_ShowWDL, Marlet's model of them below) are kept beside the verdict but do not judge it:
// each engine fits its own, and one review must weigh every engine's scores the same way.
//
// Marlet's model of the odds, as the engine prints them under UCI_ShowWDL: win = 1 / (1 +
// e^(-(s - edge) / scale)), loss the same for -s, draw the rest, with edge and scale linear in
// the material on the board.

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

export const CHANCES_SLOPE = 0.00368208;
export const SCORE_CAP = 1000;

// The side to move's expected score, 0 to 1, of an engine's score ({ cp } or { mate }, the
// side to move's): 1 / (1 + e^(-0.00368208 cp)) with cp held to +-1000; a mate 1 or 0.
export function expectedScore(score) {
  if (score && score.mate !== undefined) return score.mate > 0 ? 1 : 0;
  const cp = Math.max(-SCORE_CAP, Math.min(SCORE_CAP, score.cp));
  return logistic(CHANCES_SLOPE * cp);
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
