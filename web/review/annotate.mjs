// The review written into a game: an [%eval] command on every move of the main line, and
// on each classed move its NAG, a sentence naming the class and the better move, and the
// engine's line as a variation:
//
//   13. Qxf7?? {[%eval -5.20] Blunder. Nf3 was best. [%clk 0:02:41]} (13. Nf3 Nc6 14. O-O)
//
// The review's text opens the move's comment, and each move keeps one comment, as chess.js
// reads a game (the comments a move had are joined into one). A move that carries its own
// mark (!, ?, ?!, ... from its player, or a site's review) keeps it, and the review adds no
// second one: its sentence then says so, "Blunder (marked ?! in the game). Nf3 was best.".
// A re-review first takes out what a review put in, and only that: the [%eval] command that
// opens a comment and the sentence right after it, with a plain sentence the NAG of its
// class, and the last variation that starts with the move it names; other [%eval] commands
// of the move, since a move has one evaluation; a comment left empty goes. A site's own
// sentences, marks and lines, which read like the review's, stay.
import { CLASSES } from './classify.mjs';
import { evalText } from './evaluation.mjs';
import { appendMove } from './pgn.mjs';

const EVAL_COMMAND = /\[%eval\s[^\]]*\]\s*/g;
const REVIEW_TEXT = /^\[%eval\s[^\]]*\](?:\s+(Inaccuracy|Mistake|Blunder)( \(marked \S+ in the game\))?\. (\S+) was best\.)?\s*/;
const CLASS_BY_NAME = Object.fromEntries(Object.entries(CLASSES).map(([key, c]) => [c.name, { key, ...c }]));
// The NAGs that judge a move (!, ?, !!, ??, !?, ?!): a move has at most one.
const ASSESSMENTS = [1, 2, 3, 4, 5, 6];
const GLYPH_OF = { 1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!' };

// The review's sentence for a classed move; `marked`, the glyph of the move's own mark,
// where it has one.
export const reviewSentence = (cls, betterSan, marked = null) =>
  `${CLASSES[cls].name}${marked ? ` (marked ${marked} in the game)` : ''}. ${betterSan} was best.`;

const joined = comments => (comments.length > 1 ? [comments.join(' ')] : comments);

function clearMove(move) {
  let named = null;
  if (move.comments.length) {
    move.comments[0] = move.comments[0].replace(REVIEW_TEXT, (all, name, marked, san) => {
      if (name) named = { cls: CLASS_BY_NAME[name], san, marked: !!marked };
      return '';
    });
  }
  move.comments = move.comments.map(text => text.replace(EVAL_COMMAND, '').trim()).filter(text => text !== '');
  if (named) {
    const nag = named.marked ? -1 : move.nags.indexOf(named.cls.nag);
    if (nag >= 0) move.nags.splice(nag, 1);
    const v = move.variations.findLastIndex(line => line.moves.length && line.moves[0].san === named.san);
    if (v >= 0) move.variations.splice(v, 1);
  }
  for (const line of move.variations) clearLine(line);
}

function clearLine(line) {
  line.comments = line.comments.map(t => t.replace(EVAL_COMMAND, '').trim()).filter(t => t !== '');
  for (const move of line.moves) clearMove(move);
}

// Every line and move with one comment at most, as chess.js reads a game.
function joinComments(line) {
  line.comments = joined(line.comments);
  for (const move of line.moves) {
    move.comments = joined(move.comments);
    for (const v of move.variations) joinComments(v);
  }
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
  joinComments(game);
  classified.forEach((entry, i) => {
    const move = game.moves[i];
    let text = `[%eval ${evalText(entry.after)}]`;
    if (entry.class && entry.best) {
      const own = move.nags.find(n => ASSESSMENTS.includes(n));
      text += ' ' + reviewSentence(entry.class, entry.best.san, own ? GLYPH_OF[own] : null);
      if (!own) move.nags.push(CLASSES[entry.class].nag);
      const line = { startFen: move.fenBefore, comments: [], moves: [] };
      for (const san of entry.best.line) appendMove(line, san);
      move.variations.push(line);
    }
    if (move.comments.length) move.comments[0] = `${text} ${move.comments[0]}`;
    else move.comments.push(text);
  });
  return game;
}
