// Setting up a position from the text of a FEN or a PGN. chess.js reads the text and keeps
// the rules; the engine then reads the same position, and the page sets up only what the
// engine sets up: the same board, and the same legal moves. A FEN whose en passant square
// the engine drops is set up without it (and the page says so); one that the engine reads
// otherwise is refused, with the engine's reason where it gives one.
import { Chess, validateFen } from '/node_modules/chess.js/dist/esm/chess.js';

export const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

const uci = m => m.from + m.to + (m.promotion || '');

// Castling rights whose king or rook is not on its square are dropped, as the engine drops
// them (chess.js would let such a king castle).
function saneCastling(fen) {
  const f = fen.split(' ');
  const board = new Chess(fen, { skipValidation: true });
  const at = sq => { const p = board.get(sq); return p ? p.color + p.type : ''; };
  const keep = { K: at('e1') === 'wk' && at('h1') === 'wr', Q: at('e1') === 'wk' && at('a1') === 'wr',
                 k: at('e8') === 'bk' && at('h8') === 'br', q: at('e8') === 'bk' && at('a8') === 'br' };
  f[2] = [...f[2]].filter(c => keep[c]).join('') || '-';
  return f.join(' ');
}

// A FEN that chess.js takes as legal, whose side not to move is not in check, as chess.js
// writes it (an en passant square only where a pawn can take there); the reason why not
// otherwise.
export function checkFen(text) {
  const f = text.trim().split(/\s+/);
  if (f.length >= 2 && f.length < 6) f.push(...['-', '-', '0', '1'].slice(f.length - 2));
  const fen = f.join(' ');
  const v = validateFen(fen);
  if (!v.ok) return { error: v.error.replace(/^Invalid FEN: /, 'This FEN cannot be set up: ') + '.' };
  const other = fen.split(' ');
  other[1] = other[1] === 'w' ? 'b' : 'w';
  other[3] = '-';
  if (new Chess(other.join(' '), { skipValidation: true }).inCheck())
    return { error: 'This FEN cannot be set up: the side not to move is in check.' };
  return { fen: new Chess(saneCastling(fen)).fen() };
}

const boardText = chess => chess.board().flat().map(p => !p ? '.' : p.color === 'w' ? p.type.toUpperCase() : p.type).join('');
const sameMoves = (a, b) => a.length === b.length && [...a].sort().join() === [...b].sort().join();

// Why the engine drops an en passant square.
const droppedNote = square => `Set up without the en passant square ${square}, as the engine sets it up: no pawn can just have moved over it.`;

// What the engine sets up from a FEN that checkFen passed: { fen } (the FEN, or the FEN
// without the en passant square the engine drops, named in dropped), or { error }.
// Without an engine (none, or left off), chess.js's reading stands.
export async function engineReading(engine, fen) {
  const read = await engine.readPosition(`position fen ${fen}`);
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

// The position of a FEN's text: { fen, note } or { error }.
export async function readFen(engine, text) {
  const checked = checkFen(text);
  if (checked.error) return checked;
  const read = await engineReading(engine, checked.fen);
  return read.dropped ? { fen: read.fen, note: droppedNote(read.dropped) } : read;
}

// The game of a PGN's text: { fen, moves, players, note } (its start position, its moves
// as { from, to, promotion, san }, its White and Black), or { error }.
export async function readPgn(engine, text) {
  const chess = new Chess();
  try {
    chess.loadPgn(text);
  } catch (e) {
    return { error: 'This PGN cannot be read: ' + e.message };
  }
  const history = chess.history({ verbose: true });
  // The start is the FEN tag's (chess.js takes it in any case of its name), not the
  // position chess.js rebuilds before the first move: taking back an en passant capture
  // it puts back a pawn the FEN did not have.
  const headers = chess.getHeaders();
  const tag = Object.keys(headers).find(key => key.toLowerCase() === 'fen');
  const checked = checkFen(tag ? headers[tag] : START);
  const start = checked.error ? checked : await engineReading(engine, checked.fen);
  if (start.error) return { error: start.error.replace('This FEN', "The PGN's start position") };
  // The moves again, from the position the engine sets up.
  const game = new Chess(start.fen);
  const moves = [];
  for (const m of history) {
    const number = game.moveNumber() + (game.turn() === 'w' ? '. ' : '... ');
    try {
      const played = game.move({ from: m.from, to: m.to, promotion: m.promotion });
      moves.push({ from: played.from, to: played.to, promotion: played.promotion, san: played.san });
    } catch {
      const without = start.dropped ? `, without the en passant square ${start.dropped} (no pawn can just have moved over it)` : '';
      return { error: `This PGN cannot be loaded: its move ${number}${m.san} is no legal move in the position the engine sets up${without}.` };
    }
  }
  return { fen: start.fen, moves, players: { White: headers.White, Black: headers.Black },
           note: start.dropped ? droppedNote(start.dropped) : undefined };
}
