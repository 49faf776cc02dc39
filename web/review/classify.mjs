// Moves classed by how much of the mover's expected score they gave away: the expected
// score of the position before the move (the engine's verdict, its best move played)
// less that of the position after it, both from the mover's side. A move that is the
// engine's own choice gives nothing away, and no move gains: the loss is 0 to 1.
//
//   loss >= 0.30  blunder     ??  $4
//   loss >= 0.20  mistake     ?   $2
//   loss >= 0.10  inaccuracy  ?!  $6
//
// The engine's odds are steep where all the material is on the board: from an even
// position there, these are losses of about 0.4, 0.85 and 1.4 pawns; in a won position of
// +3 a drop to +1 is a mistake, and one to +5 from +7 nothing.
import { Chess } from 'chess.js';

export const THRESHOLDS = Object.freeze({ inaccuracy: 0.10, mistake: 0.20, blunder: 0.30 });

export const CLASSES = Object.freeze({
  inaccuracy: Object.freeze({ name: 'Inaccuracy', nag: 6, glyph: '?!' }),
  mistake: Object.freeze({ name: 'Mistake', nag: 2, glyph: '?' }),
  blunder: Object.freeze({ name: 'Blunder', nag: 4, glyph: '??' }),
});

// The class of a loss: 'blunder', 'mistake', 'inaccuracy' or null.
export function classOf(loss, thresholds = THRESHOLDS) {
  if (loss >= thresholds.blunder) return 'blunder';
  if (loss >= thresholds.mistake) return 'mistake';
  if (loss >= thresholds.inaccuracy) return 'inaccuracy';
  return null;
}

const uciOf = m => m.from + m.to + (m.promotion || '');

// The engine's line from a position in standard notation, up to its first move that is
// not legal there (an engine's line may run past what it checked).
export function sanLine(fen, uciMoves) {
  const chess = new Chess(fen);
  const line = [];
  for (const u of uciMoves) {
    try {
      line.push(chess.move({ from: u.slice(0, 2), to: u.slice(2, 4), promotion: u[4] }).san);
    } catch {
      break;
    }
  }
  return line;
}

// Every move of the game's main line with its verdict. `evaluations[i]` is the position
// before move i + 1 (evaluations[0] the start), as the review's driver gives them. Each
// entry: { ply (1 for the first move), move (the game's record), color, loss, class,
// before, after (the two evaluations), best: { uci, san, line: [san], pv: [uci] } or null:
// the engine's choice before the move }.
export function classifyMoves(game, evaluations, thresholds = THRESHOLDS) {
  return game.moves.map((move, i) => {
    const before = evaluations[i], after = evaluations[i + 1];
    const gain = after.whiteExpected - before.whiteExpected;
    const played = uciOf(move);
    let loss = Math.max(0, move.color === 'w' ? -gain : gain);
    if (before.best === played) loss = 0;
    let best = null;
    if (before.best) {
      const pv = before.pv.length && before.pv[0] === before.best ? before.pv : [before.best];
      const line = sanLine(move.fenBefore, pv);
      if (line.length) best = { uci: before.best, san: line[0], line, pv: pv.slice(0, line.length) };
    }
    return { ply: i + 1, move, color: move.color, loss, class: classOf(loss, thresholds), before, after, best };
  });
}

// Per side: { moves, inaccuracy, mistake, blunder, averageLoss } (the mean expected score
// lost per move, 0 to 1), as { white, black }.
export function summarize(classified) {
  const side = color => {
    const mine = classified.filter(c => c.color === color);
    const count = name => mine.filter(c => c.class === name).length;
    return {
      moves: mine.length,
      inaccuracy: count('inaccuracy'),
      mistake: count('mistake'),
      blunder: count('blunder'),
      averageLoss: mine.length ? mine.reduce((s, c) => s + c.loss, 0) / mine.length : 0,
    };
  };
  return { white: side('w'), black: side('b') };
}
