// The PGN model of the review: a file of any number of games read into games that keep
// everything they hold (every tag in its order, the result, the comments before and after
// moves, nested variations, NAGs, a FEN start), and written back. chess.js checks each
// move and gives its standard notation; the model is plain records:
//
//   game      { tags: [[name, value], ...], startFen, comments: [text], moves: [move],
//               result: '1-0' | '0-1' | '1/2-1/2' | '*' | null (no marker) }
//   move      { san, from, to, promotion, color: 'w' | 'b', number, fenBefore, fen,
//               nags: [n], comments: [text], variations: [line] }
//   line      { startFen, comments: [text], moves: [move] }   (a variation; a game is one too)
//
// A move's comments are those that follow it; a line's comments are those before its first
// move. A variation of a move replaces that move: it starts from the move's fenBefore.
// No DOM and no Node APIs: the page and Node use it alike (the page maps 'chess.js' to its
// copy with an import map).
import { Chess, validateFen } from 'chess.js';
import { isChess960, readRights, rightsAfter, castle } from './chess960.mjs';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
export const RESULTS = ['1-0', '0-1', '1/2-1/2', '*'];
// The suffix annotations and the NAGs they stand for.
const GLYPHS = { '!': 1, '?': 2, '!!': 3, '??': 4, '!?': 5, '?!': 6 };
const GLYPH_OF = Object.fromEntries(Object.entries(GLYPHS).map(([g, n]) => [n, g]));

// A position without its move counters: the same position reached by other moves, or again,
// has the same key.
export const positionKey = fen => fen.split(' ').slice(0, 4).join(' ');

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

// A FEN text (four fields are enough) as a position chess.js and the engine both take:
// { fen } with sane castling rights, or { error } saying why not.
export function checkFen(text) {
  const f = String(text).trim().split(/\s+/);
  if (f.length >= 2 && f.length < 6) f.push(...['-', '-', '0', '1'].slice(f.length - 2));
  const fen = f.join(' ');
  const v = validateFen(fen);
  if (!v.ok) return { error: v.error.replace(/^Invalid FEN: /, '') };
  const other = fen.split(' ');
  other[1] = other[1] === 'w' ? 'b' : 'w';
  other[3] = '-';
  if (new Chess(other.join(' '), { skipValidation: true }).inCheck())
    return { error: 'the side not to move is in check' };
  return { fen: saneCastling(fen) };
}

// A game that cannot be read: its number in the file (from 1) and the move where it
// went wrong ('12... Nxe5'), when there is one.
export class PgnError extends Error {
  constructor(message, { game = null, move = null } = {}) {
    super(message);
    this.name = 'PgnError';
    this.game = game;
    this.move = move;
  }
}

// ---------------------------------------------------------------- reading

// The text of a PGN file's bytes (a Uint8Array): UTF-8 where they are valid UTF-8 (a byte
// order mark dropped), else Latin-1, the PGN standard's own encoding, byte for character.
export function decodePgn(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return text;
  }
}

// The tokens of a PGN text, each { type, text, at } with at its offset in the text:
// tag (text = name, value), comment, open, close, nag (value), glyph, number, result,
// san, bad (text that is no PGN).
function tokenize(text) {
  const tokens = [];
  let i = 0;
  const n = text.length;
  const lineStart = at => at === 0 || text[at - 1] === '\n';
  // Where the next line of tags begins after `at` (the text's end without one); the scan
  // only moves forward, so each part of the text is searched once.
  const tagLine = /\n[ \t]*\[[A-Za-z0-9_]+[ \t]+"/g;
  let nextTags = -1;
  const nextTagsAfter = at => {
    if (nextTags < at) {
      tagLine.lastIndex = at;
      const m = tagLine.exec(text);
      nextTags = m ? m.index : n;
    }
    return nextTags;
  };
  while (i < n) {
    const c = text[i];
    if (c === ' ' || c === '\t' || c === '\r' || c === '\n' || c === '\f' || c === '\v' || c === '\uFEFF') {
      i++;
    } else if (c === '%' && lineStart(i)) {
      // An escaped line: for the program that wrote it, skipped by readers.
      while (i < n && text[i] !== '\n') i++;
    } else if (c === '[') {
      const m = /^\[\s*([A-Za-z0-9_]+)\s+"((?:[^"\\]|\\.)*)"\s*\]/.exec(text.slice(i, i + 20000));
      if (m) {
        tokens.push({ type: 'tag', text: m[1], value: m[2].replace(/\\(.)/g, '$1'), at: i });
        i += m[0].length;
      } else {
        const end = text.indexOf('\n', i);
        tokens.push({ type: 'bad', text: text.slice(i, end < 0 ? n : end).trim(), at: i });
        i = end < 0 ? n : end;
      }
    } else if (c === '{') {
      // A comment that is not closed before the tags of another game ends in error there,
      // so that the games after it are still read.
      const close = text.indexOf('}', i + 1);
      const tags = nextTagsAfter(i);
      if (close < 0 || tags < close) {
        tokens.push({ type: 'unclosed', at: i });
        i = tags;
      } else {
        tokens.push({ type: 'comment', text: text.slice(i + 1, close).trim(), at: i });
        i = close + 1;
      }
    } else if (c === ';') {
      let end = text.indexOf('\n', i);
      if (end < 0) end = n;
      tokens.push({ type: 'comment', text: text.slice(i + 1, end).trim(), at: i });
      i = end;
    } else if (c === '(') {
      tokens.push({ type: 'open', at: i++ });
    } else if (c === ')') {
      tokens.push({ type: 'close', at: i++ });
    } else {
      const m = /^(?:\$(\d+)|(1-0|0-1|1\/2-1\/2|\*)(?![A-Za-z0-9])|(\d+)(?:(?:\s*\.)+|(?![A-Za-z0-9_+#=:\-/]))|([!?]{1,2})|([A-Za-z0-9][A-Za-z0-9_+#=:\-/]*)([!?]{0,2}))/.exec(text.slice(i, i + 200));
      if (!m) {
        let end = i + 1;
        while (end < n && !/\s/.test(text[end])) end++;
        tokens.push({ type: 'bad', text: text.slice(i, end), at: i });
        i = end;
        continue;
      }
      if (m[1] !== undefined) tokens.push({ type: 'nag', value: Number(m[1]), at: i });
      else if (m[2] !== undefined) tokens.push({ type: 'result', text: m[2], at: i });
      else if (m[3] !== undefined) tokens.push({ type: 'number', at: i });
      else if (m[4] !== undefined) tokens.push({ type: 'glyph', text: m[4], at: i });
      else {
        tokens.push({ type: 'san', text: m[5], at: i });
        if (m[6]) tokens.push({ type: 'glyph', text: m[6], at: i + m[5].length });
      }
      i += m[0].length;
    }
  }
  return tokens;
}

// The tokens of each game: a game's tags come first, and its movetext ends at a result or
// where the tags of the next game begin.
function splitGames(tokens) {
  const games = [];
  let current = null, inMoves = false;
  for (const t of tokens) {
    if (!current || (t.type === 'tag' && inMoves) || current.ended) {
      if (current && current.ended && t.type === 'comment') {
        current.tokens.push(t);  // a comment or more after the result belongs to its game
        continue;
      }
      // Comments before a game's tags, with no game before them (a tool's note at the top
      // of the file), belong to no game: they are left out.
      if (current && t.type === 'tag' && current.tokens.every(c => c.type === 'comment')) games.pop();
      current = { tokens: [], ended: false };
      games.push(current);
      inMoves = false;
    }
    current.tokens.push(t);
    if (t.type !== 'tag') inMoves = true;
    if (t.type === 'result' && depthAt(current.tokens) === 0) current.ended = true;
  }
  return games.map(g => g.tokens);
}

// How deep in variations the end of these tokens is.
function depthAt(tokens) {
  let d = 0;
  for (const t of tokens) d += t.type === 'open' ? 1 : t.type === 'close' ? -1 : 0;
  return d;
}

// '12. Nf3' or '12... Nf6': a move as a reader finds it in the game.
export function moveText(move) {
  return `${move.number}${move.color === 'w' ? '.' : '...'} ${move.san}`;
}

function readGame(tokens, number) {
  const game = { tags: [], startFen: START_FEN, comments: [], moves: [], result: null };
  let i = 0;
  while (i < tokens.length && tokens[i].type === 'tag') {
    game.tags.push([tokens[i].text, tokens[i].value]);
    i++;
  }
  const variant = game.tags.find(([name]) => name.toLowerCase() === 'variant');
  const chess960 = !!variant && isChess960(variant[1]);
  if (variant && !chess960 && !/^\s*(standard|chess|normal|from position)?\s*$/i.test(variant[1]))
    throw new PgnError(`game ${number}: it is a game of ${variant[1].trim()} (its Variant tag), and only games of standard chess and Chess960 ` +
      'can be read', { game: number });
  const fenTag = game.tags.find(([name]) => name.toLowerCase() === 'fen');
  if (fenTag) {
    // A Chess960 game's castling rights are kept beside its chess.js position, which has none.
    let text = fenTag[1];
    if (chess960) {
      const f = text.trim().split(/\s+/);
      game.startRights = readRights(text.trim());
      if (f.length > 2) f[2] = '-';
      text = f.join(' ');
    }
    const checked = checkFen(text);
    if (checked.error) throw new PgnError(`game ${number}: its FEN "${fenTag[1]}" is no position that can be played from: ${checked.error}`, { game: number });
    game.startFen = checked.fen;
  }
  if (chess960) {
    game.chess960 = true;
    if (!fenTag) {
      game.startFen = START_FEN.replace('KQkq', '-');
      game.startRights = 'HAha';
    }
  }
  const fail = (text, move = null) => {
    throw new PgnError(`game ${number}: ${text}`, { game: number, move });
  };
  const where = line => line.moves.length ? `after ${moveText(line.moves.at(-1))}` : 'before its first move';

  // Reads the moves of a line from tokens[i] on, to its closing parenthesis (nested) or
  // to the end of the game (the main line).
  function readLine(line, nested) {
    let chess = new Chess(line.startFen);
    const last = () => line.moves.at(-1);
    // A Chess960 game's castling rights before the next move.
    const rights = () => (line.moves.length ? last().rights : line.startRights);
    while (i < tokens.length) {
      const t = tokens[i++];
      switch (t.type) {
        case 'comment':
          (line.moves.length ? last().comments : line.comments).push(t.text);
          break;
        case 'nag':
        case 'glyph':
          if (!line.moves.length) fail(`a move annotation "${t.type === 'nag' ? '$' + t.value : t.text}" ${where(line)}, where no move is`);
          if (t.type === 'nag') last().nags.push(t.value);
          else if (GLYPHS[t.text]) last().nags.push(GLYPHS[t.text]);
          else fail(`cannot read "${t.text}" ${where(line)}`);
          break;
        case 'number':
          break;
        case 'san': {
          const [, turn, , , , fullmove] = (line.moves.length ? last().fen : line.startFen).split(' ');
          const numberNow = Number(fullmove);
          const text = `${numberNow}${turn === 'w' ? '.' : '...'} ${t.text}`;
          let played = null;
          const castling = /^(O-O-O|0-0-0|O-O|0-0)[+#]?$/.exec(t.text);
          if (game.chess960 && castling) {
            const done = castle(chess.fen(), rights(), castling[1].length > 3);
            if (done) {
              played = { san: done.san, from: done.from, to: done.to, color: chess.turn(), before: chess.fen(), after: done.fen, rights: done.rights };
              chess = new Chess(done.fen);
            }
          } else {
            try {
              played = chess.move(t.text.replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O'), { strict: false });
              if (played && game.chess960) played.rights = rightsAfter(rights(), played);
            } catch {
              played = null;
            }
          }
          if (!played && (chess.isCheckmate() || chess.isStalemate()))
            fail(`${text} comes after the end of the game (${chess.isCheckmate() ? 'checkmate' : 'stalemate'})`, text);
          if (!played) fail(`${text}${nested ? ' (in a variation)' : ''} is not a legal move in its position`, text);
          line.moves.push({
            san: played.san, from: played.from, to: played.to, promotion: played.promotion,
            color: played.color, number: numberNow, fenBefore: played.before, fen: played.after,
            nags: [], comments: [], variations: [],
            ...(game.chess960 ? { rights: played.rights } : {}),
          });
          break;
        }
        case 'open': {
          if (!line.moves.length) fail(`a variation ${where(line)}, where there is no move for it to replace`);
          const variation = { startFen: last().fenBefore, comments: [], moves: [] };
          if (game.chess960) variation.startRights = line.moves.length > 1 ? line.moves.at(-2).rights : line.startRights;
          readLine(variation, true);
          last().variations.push(variation);
          break;
        }
        case 'close':
          if (!nested) fail(`a ")" ${where(line)} closes no variation`);
          return;
        case 'result':
          if (nested) fail(`the variation ${where(line)} is not closed before the result ${t.text}`);
          game.result = t.text;
          // Comments after the result are the last move's (or the game's, without moves).
          for (; i < tokens.length; i++) {
            if (tokens[i].type !== 'comment') fail(`cannot read what follows the result ${t.text}`);
            (line.moves.length ? last().comments : line.comments).push(tokens[i].text);
          }
          return;
        case 'tag':
          fail(`a tag [${t.text} "${t.value}"] among the moves, ${where(line)}`);
          break;
        case 'unclosed':
          fail(`a comment "{" ${where(line)} is not closed`);
          break;
        default:
          fail(`cannot read "${t.text}" ${where(line)}`);
      }
    }
    if (nested) fail(`the variation ${where(line)} is not closed at the end of the game`);
  }

  const main = { startFen: game.startFen, startRights: game.startRights, comments: game.comments, moves: game.moves };
  readLine(main, false);
  return game;
}

// Every game of a PGN text, in order: [{ number, game }] for a game that was read and
// [{ number, error }] (a PgnError, whose message names the game and the move) for one
// that could not be; one game's fault does not keep the others from being read. Text
// without any game gives [].
export function parsePgn(text) {
  return splitGames(tokenize(String(text))).map((tokens, k) => {
    const number = k + 1;
    try {
      return { number, game: readGame(tokens, number) };
    } catch (error) {
      if (!(error instanceof PgnError)) throw error;
      return { number, error };
    }
  });
}

// The one game of a text, or a PgnError thrown for a text that holds none or cannot be read
// (for a page that takes one game).
export function parseGame(text) {
  const games = parsePgn(text);
  if (!games.length) throw new PgnError('there is no game in this text');
  if (games[0].error) throw games[0].error;
  return games[0].game;
}

// ---------------------------------------------------------------- writing

export function getTag(game, name) {
  const tag = game.tags.find(([n]) => n === name);
  return tag ? tag[1] : undefined;
}

// Sets a tag's value where it stands, or adds it at the end.
export function setTag(game, name, value) {
  const tag = game.tags.find(([n]) => n === name);
  if (tag) tag[1] = String(value);
  else game.tags.push([name, String(value)]);
}

// A new game from a position (the start by default), with tags as [[name, value], ...].
export function newGame({ fen = START_FEN, tags = [] } = {}) {
  const game = { tags: tags.map(([n, v]) => [n, String(v)]), startFen: fen, comments: [], moves: [], result: null };
  if (fen !== START_FEN) {
    setTag(game, 'SetUp', '1');
    setTag(game, 'FEN', fen);
  }
  return game;
}

// Plays a move (SAN text, or { from, to, promotion }) at the end of a line (a game or a
// variation) and returns its record; a move that is not legal there throws.
export function appendMove(line, move) {
  const fen = line.moves.length ? line.moves.at(-1).fen : line.startFen;
  const chess = new Chess(fen);
  const played = chess.move(move, { strict: false });
  const record = {
    san: played.san, from: played.from, to: played.to, promotion: played.promotion,
    color: played.color, number: Number(fen.split(' ')[5]), fenBefore: played.before, fen: played.after,
    nags: [], comments: [], variations: [],
  };
  line.moves.push(record);
  return record;
}

const escapeTag = value => value.replace(/\\/g, '\\\\').replace(/"/g, '\\"');
// A comment that holds a closing brace can only be a rest-of-line comment.
const commentToken = text => (text.includes('}') ? { text: ';' + text.replace(/\n/g, ' '), lineEnd: true } : { text: `{${text}}` });

// The movetext tokens of a line: move numbers, moves with their first NAG of 1 to 6 as a
// suffix and the others as $n, comments, variations in parentheses.
function lineTokens(line, out) {
  for (const c of line.comments) out.push(commentToken(c));
  let needNumber = true;
  for (const move of line.moves) {
    // A move number stays on the line of its move.
    const number = move.color === 'w' ? `${move.number}. ` : needNumber ? `${move.number}... ` : '';
    const glyph = move.nags.findIndex(n => GLYPH_OF[n]);
    out.push({ text: number + move.san + (glyph >= 0 ? GLYPH_OF[move.nags[glyph]] : '') });
    move.nags.forEach((n, k) => { if (k !== glyph) out.push({ text: `$${n}` }); });
    for (const c of move.comments) out.push(commentToken(c));
    for (const v of move.variations) {
      out.push({ text: '(', open: true });
      lineTokens(v, out);
      out.push({ text: ')', close: true });
    }
    needNumber = move.comments.length > 0 || move.variations.length > 0;
  }
}

// One game as PGN text: its tags in their order, a blank line, the movetext wrapped at
// `width` columns (between tokens; a comment keeps its own line breaks), and the result:
// the game's marker, else its Result tag, else '*'.
export function writeGame(game, { width = 80 } = {}) {
  const head = game.tags.map(([name, value]) => `[${name} "${escapeTag(value)}"]`).join('\n');
  const tokens = [];
  lineTokens(game, tokens);
  const tagResult = getTag(game, 'Result');
  tokens.push({ text: game.result || (RESULTS.includes(tagResult) ? tagResult : '*') });
  // A parenthesis stays with the move beside it.
  const words = [];
  for (const t of tokens) {
    const last = words.at(-1);
    if (last && last.open) Object.assign(last, t, { text: last.text + t.text, open: !!t.open });
    else if (t.close && last && !last.lineEnd) last.text += t.text;
    else words.push({ ...t });
  }
  const lines = [];
  let current = '';
  let breakNext = false;
  for (const t of words) {
    if (current && (breakNext || current.length + 1 + t.text.length > width)) {
      lines.push(current);
      current = t.text;
    } else {
      current += (current ? ' ' : '') + t.text;
    }
    breakNext = !!t.lineEnd;
  }
  if (current) lines.push(current);
  return (head ? head + '\n\n' : '') + lines.join('\n') + '\n';
}
