// Chess960 on top of chess.js, which knows standard castling only: a Chess960 game's
// positions are chess.js positions without castling rights, beside the rights kept here,
// by the files of their rooks (Shredder letters: 'HAha' for both sides' rooks on h and a).
// Castling is played here: the king to g (O-O) or c (O-O-O), the rook beside it on f or d,
// every square between the king and its goal and between the rook and its goal empty but
// for the two, and the king in check on none of the squares it crosses, its own included.
// As a move the engine reads it, it is the king taking its own rook (e1h1).
import { Chess } from 'chess.js';

const FILES = 'abcdefgh';

export const isChess960 = variant => /^\s*(chess\s*960|fischer\s*random|fischerandom)\s*$/i.test(variant || '');

// The 64 squares of a placement, a8 first ('.' for an empty one), and back.
const expand = placement => placement.split('/').map(r => r.replace(/\d/g, n => '.'.repeat(Number(n)))).join('');
const compress = squares => Array.from({ length: 8 }, (_, r) => squares.slice(8 * r, 8 * r + 8).replace(/\.+/g, e => String(e.length))).join('/');
const index = square => (8 - Number(square[1])) * 8 + FILES.indexOf(square[0]);

// The rights of a FEN's castling field (KQkq, or rooks' files, or both) for its board, as
// Shredder letters that name rooks standing on their side's first rank beside a king there.
export function readRights(fen) {
  const [placement, , field = '-'] = fen.split(' ');
  const board = expand(placement);
  let rights = '';
  for (const c of field === '-' ? '' : field) {
    const white = c === c.toUpperCase();
    const rank = white ? 7 : 0, rook = white ? 'R' : 'r', king = white ? 'K' : 'k';
    const kingFile = board.slice(rank * 8, rank * 8 + 8).indexOf(king);
    if (kingFile < 0) continue;
    const rooks = [...FILES].map((f, i) => i).filter(i => board[rank * 8 + i] === rook);
    let file = -1;
    if (/[KQkq]/.test(c)) {
      const side = /[Kk]/.test(c) ? rooks.filter(i => i > kingFile) : rooks.filter(i => i < kingFile);
      file = side.length ? (/[Kk]/.test(c) ? Math.max(...side) : Math.min(...side)) : -1;
    } else if (/[A-Ha-h]/.test(c)) {
      file = FILES.indexOf(c.toLowerCase());
      if (!rooks.includes(file) || file === kingFile) file = -1;
    }
    if (file >= 0) {
      const letter = white ? FILES[file].toUpperCase() : FILES[file];
      if (!rights.includes(letter)) rights += letter;
    }
  }
  return order(rights);
}

const order = rights => [...rights].sort((a, b) => (a === a.toUpperCase()) === (b === b.toUpperCase())
  ? FILES.indexOf(b.toLowerCase()) - FILES.indexOf(a.toLowerCase()) : (a === a.toUpperCase() ? -1 : 1)).join('');

// A chess.js FEN with the rights put in its castling field: the position as the engine
// (with UCI_Chess960 on) reads it.
export function engineFen(fen, rights) {
  const f = fen.split(' ');
  f[2] = rights || '-';
  return f.join(' ');
}

// The rights after a move { color, piece, from, to } of chess.js: a king that moves loses
// both, a rook that moves from its square or is taken there loses its own.
export function rightsAfter(rights, move) {
  let kept = rights;
  const mine = move.color === 'w' ? /[A-H]/ : /[a-h]/;
  if (move.piece === 'k') kept = [...kept].filter(c => !mine.test(c)).join('');
  for (const square of [move.from, move.to]) {
    const letter = square[1] === '1' ? square[0].toUpperCase() : square[1] === '8' ? square[0] : null;
    if (letter) kept = kept.replace(letter, '');
  }
  return kept;
}

// Castling in the position `fen` (chess.js's, side to move's turn) with `rights`: long
// (O-O-O) or short. { fen (after it), from (the king's square), to (the rook's), san,
// rights } or null where it is not legal.
export function castle(fen, rights, long) {
  const [placement, turn, , , half, full] = fen.split(' ');
  const white = turn === 'w';
  const rank = white ? '1' : '8';
  const board = expand(placement);
  const king = white ? 'K' : 'k', rook = white ? 'R' : 'r';
  const kingFile = [...FILES].findIndex(f => board[index(f + rank)] === king);
  if (kingFile < 0) return null;
  const files = [...rights].filter(c => (c === c.toUpperCase()) === white).map(c => FILES.indexOf(c.toLowerCase()))
    .filter(f => (long ? f < kingFile : f > kingFile) && board[index(FILES[f] + rank)] === rook);
  if (!files.length) return null;
  const rookFile = files[0];
  const kingTo = long ? 2 : 6, rookTo = long ? 3 : 5;
  const span = (a, b) => { const lo = Math.min(a, b), hi = Math.max(a, b); return Array.from({ length: hi - lo + 1 }, (_, i) => lo + i); };
  // Every square either piece crosses or reaches is empty but for the two.
  for (const f of new Set([...span(kingFile, kingTo), ...span(rookFile, rookTo)]))
    if (f !== kingFile && f !== rookFile && board[index(FILES[f] + rank)] !== '.') return null;
  // The king in check on none of its squares, with the rook off the board.
  const without = [...board];
  without[index(FILES[kingFile] + rank)] = '.';
  without[index(FILES[rookFile] + rank)] = '.';
  for (const f of span(kingFile, kingTo)) {
    const trial = [...without];
    trial[index(FILES[f] + rank)] = king;
    const probe = new Chess(`${compress(trial.join(''))} ${turn} - - 0 1`, { skipValidation: true });
    if (probe.isAttacked(FILES[f] + rank, white ? 'b' : 'w')) return null;
  }
  const after = [...without];
  after[index(FILES[kingTo] + rank)] = king;
  after[index(FILES[rookTo] + rank)] = rook;
  const next = `${compress(after.join(''))} ${white ? 'b' : 'w'} - - ${Number(half) + 1} ${Number(full) + (white ? 0 : 1)}`;
  const played = new Chess(next);
  const san = (long ? 'O-O-O' : 'O-O') + (played.isCheckmate() ? '#' : played.inCheck() ? '+' : '');
  const kept = [...rights].filter(c => (c === c.toUpperCase()) !== white).join('');
  return { fen: played.fen(), from: FILES[kingFile] + rank, to: FILES[rookFile] + rank, san, rights: kept };
}
