// What the engine makes of a start position, set beside chess.js's reading of it: the page
// and marlet-review take a FEN only where the engine's board and legal moves are chess.js's
// (an en passant square that the engine drops is dropped). The engine: anything with
// readPosition(positionLine) giving { board (64 characters from a8 to h1, '.' for an empty
// square), moves (coordinates), notes (its info strings) }, or null where it failed.
import { Chess } from 'chess.js';

const uci = m => m.from + m.to + (m.promotion || '');

const boardText = chess => chess.board().flat().map(p => !p ? '.' : p.color === 'w' ? p.type.toUpperCase() : p.type).join('');
const sameMoves = (a, b) => a.length === b.length && [...a].sort().join() === [...b].sort().join();

// Why the engine drops an en passant square.
export const droppedNote = square => `Set up without the en passant square ${square}, as the engine sets it up: no pawn can just have moved over it.`;

// What the engine sets up from a FEN that checkFen passed: { fen } (the FEN, or the FEN
// without the en passant square the engine drops, named in dropped), or { error }.
// Without an engine (none, or left off), chess.js's reading stands.
export async function engineReading(engine, fen) {
  const read = await engine.readPosition(`position fen ${fen}`);
  // An engine that prints no board (not Marlet) cannot be asked: chess.js's reading stands.
  if (read && !read.board) return { fen };
  if (!read && engine.status === 'starting') return { error: 'This FEN cannot be set up now: the engine failed while it read it. Try again once it has started.' };
  if (!read) return { fen };
  const chess = new Chess(fen);
  for (const note of read.notes) {
    const m = note.match(/^(\d+) pieces? beyond the material of a game not placed$/);
    if (m) {
      const n = Number(m[1]);
      return { error: `This FEN cannot be set up: it has more material than a game can reach, and the engine leaves out ${n === 1 ? '1 piece' : n + ' pieces'} beyond the material of a game.` };
    }
  }
  if (read.board !== boardText(chess)) return { error: 'This FEN cannot be set up: the engine reads another board from it.' };
  if (sameMoves(read.moves, chess.moves({ verbose: true }).map(uci))) return { fen };
  const f = fen.split(' ');
  if (f[3] !== '-') {
    const square = f[3];
    f[3] = '-';
    const without = new Chess(f.join(' '));
    if (sameMoves(read.moves, without.moves({ verbose: true }).map(uci)))
      return { fen: without.fen(), dropped: square };
  }
  return { error: `This FEN cannot be set up: the engine finds other legal moves in it (${[...read.moves].sort().join(' ') || 'none'}).` };
}

