// The review written into a game: an [%eval] command on every move of the main line, and
// on each classed move its NAG, a sentence naming the class and the better move, and the
// engine's line as a variation:
//
//   13. Qxf7?? {[%eval -5.20] Blunder. Nf3 was best. [%clk 0:02:41]} (13. Nf3 Nc6 14. O-O)
//
// The review's text goes in front of the move's first comment, so the game's own comments
// stay as they were beside it (and a move keeps one comment, as chess.js reads it). A
// re-review first takes out what a review put in, and only that: every [%eval] command, the
// sentence "Inaccuracy|Mistake|Blunder. <move> was best.", with it one NAG of that class and
// the last variation that starts with that move; a comment left empty goes.
import { CLASSES } from './classify.mjs';
import { evalText } from './evaluation.mjs';
import { appendMove } from './pgn.mjs';

const EVAL_COMMAND = /\[%eval\s[^\]]*\]\s*/g;
const SENTENCE = /(Inaccuracy|Mistake|Blunder)\. (\S+) was best\.\s*/g;
const CLASS_BY_NAME = Object.fromEntries(Object.entries(CLASSES).map(([key, c]) => [c.name, { key, ...c }]));

// The review's sentence for a classed move.
export const reviewSentence = (cls, betterSan) => `${CLASSES[cls].name}. ${betterSan} was best.`;

function clearMove(move) {
  const named = [];
  move.comments = move.comments.map(text => text
    .replace(SENTENCE, (all, name, san) => { named.push({ cls: CLASS_BY_NAME[name], san }); return ''; })
    .replace(EVAL_COMMAND, '')
    .trim()).filter(text => text !== '');
  for (const { cls, san } of named) {
    const nag = move.nags.indexOf(cls.nag);
    if (nag >= 0) move.nags.splice(nag, 1);
    const v = move.variations.findLastIndex(line => line.moves.length && line.moves[0].san === san);
    if (v >= 0) move.variations.splice(v, 1);
  }
  for (const line of move.variations) clearLine(line);
}

function clearLine(line) {
  line.comments = line.comments.map(t => t.replace(EVAL_COMMAND, '').trim()).filter(t => t !== '');
  for (const move of line.moves) clearMove(move);
}

// Takes a review's annotations out of a game (in place), leaving it as it was before.
export function clearReview(game) {
  clearLine(game);
  return game;
}

// Writes a review (classifyMoves' entries, one per move of the main line) into the game, in
// place, after taking out an earlier review's. Returns the game.
export function annotateGame(game, classified) {
  clearReview(game);
  classified.forEach((entry, i) => {
    const move = game.moves[i];
    let text = `[%eval ${evalText(entry.after)}]`;
    if (entry.class && entry.best) {
      text += ' ' + reviewSentence(entry.class, entry.best.san);
      move.nags.push(CLASSES[entry.class].nag);
      const line = { startFen: move.fenBefore, comments: [], moves: [] };
      for (const san of entry.best.line) appendMove(line, san);
      move.variations.push(line);
    }
    if (move.comments.length) move.comments[0] = `${text} ${move.comments[0]}`;
    else move.comments.push(text);
  });
  return game;
}
