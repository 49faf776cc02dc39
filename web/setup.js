// Setting up a position from the text of a FEN or a PGN. chess.js reads a FEN, and the
// review's PGN model a PGN (chess.js keeps the rules); the engine then reads the same
// position, and the page sets up only what the engine sets up: the same board, and the
// same legal moves. A FEN whose en passant square the engine drops is set up without it
// (and the page says so); one that the engine reads otherwise is refused, with the
// engine's reason where it gives one.
import { Chess } from 'chess.js';
import { checkFen as readFenText, parsePgn, moveText } from './review/pgn.mjs';
import { engineReading, droppedNote } from './review/reading.mjs';

export const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';


// A FEN that chess.js takes as legal, whose side not to move is not in check, as chess.js
// writes it (an en passant square only where a pawn can take there), with castling rights
// whose king or rook is not on its square dropped, as the engine drops them; the reason why
// not otherwise.
export function checkFen(text) {
  const checked = readFenText(text);
  if (checked.error) return { error: `This FEN cannot be set up: ${checked.error}.` };
  return { fen: new Chess(checked.fen).fen() };
}

// The position of a FEN's text: { fen, note } or { error }.
export async function readFen(engine, text) {
  const checked = checkFen(text);
  if (checked.error) return checked;
  const read = await engineReading(engine, checked.fen);
  return read.dropped ? { fen: read.fen, note: droppedNote(read.dropped) } : read;
}

// Why a PGN's text could not be read. Text without tags that fails at its first move is
// said to be no game at all.
function unreadable(text, error) {
  const reason = error.message.replace(/^game \d+: /, '');
  if (!/^\s*\[/.test(text) && (!error.move || /^1\.(\.\.)? /.test(error.move)))
    return `This text is no game in PGN, which the page could read: ${reason}.`;
  return `This PGN cannot be read: ${reason}.`;
}

// A line of the game (the game itself, or a variation of its first move) from the start
// position the engine set up, which may lack the start's en passant square: only the first
// moves are played from it. The first move that is no legal move there, or null.
function rebase(line, fen) {
  line.startFen = fen;
  const first = line.moves[0];
  if (!first) return null;
  try {
    new Chess(fen).move({ from: first.from, to: first.to, promotion: first.promotion });
  } catch {
    return first;
  }
  first.fenBefore = fen;
  for (const v of first.variations) {
    const refused = rebase(v, fen);
    if (refused) return refused;
  }
  return null;
}

// The first game of a PGN's text, in the review's PGN model (its tags, result, comments,
// variations and NAGs): { game, note } or { error }. Its start is its FEN tag (in any case
// of its name), set up as the engine sets it up.
export async function readGame(engine, text) {
  const games = parsePgn(text);
  if (!games.length) return { error: 'This text is no game in PGN: it holds no moves and no tags.' };
  if (games[0].error) return { error: unreadable(text, games[0].error) };
  const game = games[0].game;
  if (game.chess960) return { error: 'This PGN is a game of Chess960, which the page cannot show: marlet-review reviews it.' };
  const checked = checkFen(game.startFen);
  const start = checked.error ? checked : await engineReading(engine, checked.fen);
  if (start.error) return { error: start.error.replace('This FEN', "The PGN's start position") };
  const refused = rebase(game, start.fen);
  if (refused) {
    const without = start.dropped ? `, without the en passant square ${start.dropped} (no pawn can just have moved over it)` : '';
    return { error: `This PGN cannot be loaded: its move ${moveText(refused)} is no legal move in the position the engine sets up${without}.` };
  }
  const notes = [];
  if (start.dropped) notes.push(droppedNote(start.dropped));
  if (games.length > 1) notes.push(`The text holds ${games.length} games: the first is loaded.`);
  return { game, note: notes.join(' ') || undefined };
}
