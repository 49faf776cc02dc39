// Moves classed as the online sites class them, by how much of the mover's winning chances
// they gave away: the expected score of the position before the move (the engine's verdict,
// its best move played) less that of the position after it, both from the mover's side
// (evaluation.mjs: the expected score is half of 1 + the winning chances of -1..1). A move
// that is the engine's own choice gives nothing away, and no move gains: the loss is 0 to 1.
//
//   winning chances lost >= 0.3, expected score >= 0.15  blunder     ??  $4
//                        >= 0.2,                >= 0.10  mistake     ?   $2
//                        >= 0.1,                >= 0.05  inaccuracy  ?!  $6
//
// From an even position these are losses of about 0.55, 1.1 and 1.7 pawns; from +3 a drop to
// +2 is an inaccuracy and one to +1 a blunder; one from +10 to +7 is nothing.
//
// Mates go by their own rules. A move that lets the opponent force mate is a blunder, unless
// the mover was lost by far already: 7 pawns down or more it is a mistake, 10 or more an
// inaccuracy. A move that gives away one's own forced mate is a blunder, but a mistake where
// 7 pawns or more are left, an inaccuracy where 10 are. A mate that only takes longer, or a
// mate suffered either way, is no fault.
import { Chess } from 'chess.js';

export const THRESHOLDS = Object.freeze({ inaccuracy: 0.05, mistake: 0.10, blunder: 0.15 });
// Centipawns (the mover's) by which the mate rules weigh a position lost or won by far.
export const BY_FAR = Object.freeze({ mistake: 700, inaccuracy: 1000 });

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

// An evaluation from one side's view: { mate: 'mine' | 'theirs' | null, cp } (cp 0 for a
// mate or a drawn end).
function sideView(evaluation, color) {
  const { terminal, score, turn } = evaluation;
  const own = turn === color;
  if (terminal === 'checkmate') return { mate: own ? 'theirs' : 'mine', cp: 0 };
  if (terminal || !score) return { mate: null, cp: 0 };
  if (score.mate !== undefined) return { mate: (score.mate > 0) === own ? 'mine' : 'theirs', cp: 0 };
  return { mate: null, cp: own ? score.cp : -score.cp };
}

// The class of a move by the mate rules, from the mover's view before and after it:
// undefined where they do not apply (neither side has a mate in either position).
export function mateClass(before, after) {
  const graded = cp => (cp >= BY_FAR.inaccuracy ? 'inaccuracy' : cp >= BY_FAR.mistake ? 'mistake' : 'blunder');
  if (after.mate === 'theirs' && before.mate !== 'theirs') return before.mate === 'mine' ? 'blunder' : graded(-before.cp);
  if (before.mate === 'mine' && after.mate !== 'mine') return graded(after.cp);
  if (before.mate || after.mate) return null;
  return undefined;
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
    let cls = null;
    if (before.best === played) {
      loss = 0;
    } else {
      const byMate = mateClass(sideView(before, move.color), sideView(after, move.color));
      cls = byMate === undefined ? classOf(loss, thresholds) : byMate;
    }
    let best = null;
    if (before.best) {
      const pv = before.pv.length && before.pv[0] === before.best ? before.pv : [before.best];
      const line = sanLine(move.fenBefore, pv);
      if (line.length) best = { uci: before.best, san: line[0], line, pv: pv.slice(0, line.length) };
    }
    return { ply: i + 1, move, color: move.color, loss, class: cls, before, after, best };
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
