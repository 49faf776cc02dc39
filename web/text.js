// How the page writes scores, lines of moves and counts.
import { Chess } from 'chess.js';

// A score ({ cp } or { mate }, the side to move's) from White's side: '+0.35', '#3', '#-2'.
export function scoreText(score, turn) {
  if (!score) return '';
  const sign = turn === 'w' ? 1 : -1;
  if (score.mate !== undefined) return (score.mate * sign > 0 ? '#' : '#-') + Math.abs(score.mate);
  const cp = score.cp * sign / 100;
  return (cp > 0 ? '+' : '') + cp.toFixed(2);
}

// A line of moves in coordinates, in standard notation with move numbers.
export function lineText(chess, pv) {
  const c = new Chess(chess.fen());
  const parts = [];
  for (const [i, m] of pv.entries()) {
    const number = c.moveNumber();
    if (c.turn() === 'w') parts.push(number + '.');
    else if (i === 0) parts.push(number + '...');
    try {
      parts.push(c.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] }).san);
    } catch {
      break;
    }
  }
  return parts.join(' ');
}

export function count(n) {
  return n >= 1e6 ? (n / 1e6).toFixed(1) + ' M' : n >= 1e3 ? (n / 1e3).toFixed(0) + ' k' : String(n);
}
