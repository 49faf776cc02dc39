// The game on the board, as a record of the review's PGN model (review/pgn.mjs): its tags,
// result, comments, variations and NAGs stay as a PGN gave them, through play, analysis
// and review, and out through Copy PGN and Download PGN. A game of the page's own (a new
// game, a set-up FEN) gets the page's tags when it is written. Also the PGN and FEN fields,
// and a PGN file chosen or dropped on the page.
import { Chess } from 'chess.js';
import { newGame, appendMove, writeGame, getTag, setTag, decodePgn } from './review/pgn.mjs';
import { START, readFen, readGame } from './setup.js';
import { $, state, engine, hooks, render, message, dropSearch } from './page.js';

export const uci = m => m.from + m.to + (m.promotion || '');

// A game of the page's own from a position.
export const pageGame = (fen = START) => newGame({ fen });

export function chessAt(ply) {
  const chess = new Chess(state.game.startFen);
  for (const m of state.game.moves.slice(0, ply)) chess.move({ from: m.from, to: m.to, promotion: m.promotion });
  return chess;
}

export function positionCommand(ply) {
  const moves = state.game.moves.slice(0, ply).map(uci).join(' ');
  const base = state.game.startFen === START ? 'position startpos' : `position fen ${state.game.startFen}`;
  return moves ? `${base} moves ${moves}` : base;
}

// Why the game at the board's position is over, or null.
export function gameOver(chess) {
  if (chess.isCheckmate()) return { text: `Checkmate: ${chess.turn() === 'w' ? 'Black' : 'White'} wins`, result: chess.turn() === 'w' ? '0-1' : '1-0' };
  if (chess.isStalemate()) return { text: 'Draw by stalemate', result: '1/2-1/2' };
  if (chess.isInsufficientMaterial()) return { text: 'Draw: neither side can mate', result: '1/2-1/2' };
  if (chess.isThreefoldRepetition()) return { text: 'Draw by threefold repetition', result: '1/2-1/2' };
  if (chess.isDrawByFiftyMoves()) return { text: 'Draw by the fifty-move rule', result: '1/2-1/2' };
  return null;
}

// The game's moves have changed: a loaded game's result is what its last position says now
// (its Result tag follows), and a review of it no longer holds.
function changed() {
  if (state.loaded) {
    const over = gameOver(chessAt(state.game.moves.length));
    state.game.result = over ? over.result : '*';
    if (getTag(state.game, 'Result') !== undefined) setTag(state.game, 'Result', state.game.result);
  }
  hooks.gameChanged();
}

// Plays a move at the board's position. The game's next move, played again, only steps to
// it (its comments and variations stay); another move drops the moves after it.
export function addMove(move) {
  const next = state.game.moves[state.ply];
  if (next && uci(next) === uci(move)) {
    state.ply++;
    return;
  }
  state.game.moves.splice(state.ply);
  appendMove(state.game, { from: move.from, to: move.to, promotion: move.promotion });
  state.ply = state.game.moves.length;
  changed();
}

// Keeps the first n moves of the game.
export function keepMoves(n) {
  state.game.moves.splice(n);
  state.ply = Math.min(state.ply, n);
  changed();
}

const today = () => new Date().toISOString().slice(0, 10).replaceAll('-', '.');

export function pgnText() {
  const game = state.game;
  if (!state.loaded) {
    const over = gameOver(chessAt(game.moves.length));
    const marlet = engine.name || 'Marlet';
    const players = state.mode === 'play'
      ? { White: state.userColour === 'w' ? 'You' : marlet, Black: state.userColour === 'b' ? 'You' : marlet }
      : state.players || {};
    game.result = over ? over.result : '*';
    game.tags = [['Event', state.mode === 'play' ? 'Game in the browser' : 'Analysis'], ['Site', 'Marlet in the browser'],
      ['Date', today()], ['Round', '?'], ['White', players.White || '?'], ['Black', players.Black || '?'], ['Result', game.result]];
    if (game.startFen !== START) game.tags.push(['SetUp', '1'], ['FEN', game.startFen]);
  }
  return writeGame(game, { width: 72 });
}

// ---------------------------------------------------------------- setting up

// A new game on the board: the page's own (players for its PGN), or a loaded PGN's.
export function setUp(game, { loaded = false, players = null } = {}) {
  dropSearch();
  state.game = game;
  state.loaded = loaded;
  state.players = players;
  state.ply = game.moves.length;
  state.lines = [];
  state.summary = null;
  if (state.mode === 'play') {
    state.userColour = chessAt(state.ply).turn();
    state.orientation = state.userColour;
  }
  hooks.gameChanged();
  render();
  hooks.afterChange();
}

// A text field the user has typed into keeps the text until it is used (Set up, Load PGN)
// or emptied: the page writes the board's FEN and the game's PGN only into fields that are
// not being edited.
export const edited = { fen: false, pgn: false };

export function writeFields(chess) {
  for (const [field, text] of [['fen', () => chess.fen()], ['pgn', pgnText]])
    if (!edited[field] && document.activeElement !== $(field)) $(field).value = text();
}

for (const field of ['fen', 'pgn']) {
  $(field).addEventListener('input', () => { edited[field] = $(field).value.trim() !== ''; });
  $(field).addEventListener('blur', () => { if (!edited[field]) render(); });
}

// Sets up what the field's text reads as (a FEN, or a PGN's first game) once the engine has
// read it. Meanwhile the engine does nothing else for the page; a refused text leaves the
// board and what the engine was doing as they were. Resolves true once it is set up.
export async function setUpText(field) {
  // A box emptied shows the board's own game or position again once it is left.
  if (!edited[field] && field === 'pgn') {
    message('The PGN box holds the game on the board: there is nothing else to load.', 'notice');
    render();
    return false;
  }
  if ($(field).value.trim() === '') {
    message(`The ${field === 'fen' ? 'FEN' : 'PGN'} box is empty: nothing was set up, and the game on the board stays.`);
    edited[field] = false;
    render();
    return false;
  }
  const was = state.analysing;
  dropSearch();
  state.reading = true;
  render();
  const result = await (field === 'fen' ? readFen : readGame)(engine, $(field).value);
  state.reading = false;
  if (result.error) {
    message(result.error);
    render();
    hooks.afterChange({ analyse: was });
    return false;
  }
  edited[field] = false;
  message(result.note || '', 'notice');
  if (field === 'fen') setUp(pageGame(result.fen));
  else setUp(result.game, { loaded: true });
  return true;
}

// The game's PGN, or what a review made of it, into the clipboard or a file.
export async function copyPgn() {
  try {
    if (!navigator.clipboard) throw new Error('this page has no clipboard');
    await navigator.clipboard.writeText(pgnText());
    message('The PGN was copied.', 'notice');
  } catch (e) {
    message(`The PGN could not be copied (${e.message}): select it in the PGN box and copy it from there.`);
  }
}

export function downloadPgn() {
  const text = pgnText();
  const players = ['White', 'Black'].map(side => getTag(state.game, side)).filter(p => p && p !== '?');
  const name = (players.length === 2 ? players.join(' - ') : 'game').replace(/[^\p{L}\p{N} ._-]+/gu, '_') + '.pgn';
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// A PGN file, chosen or dropped anywhere on the page, goes into the PGN box and is loaded.
async function openFile(file) {
  if (!file || state.reading) return;
  // A file that is not valid UTF-8 is read as Latin-1, the PGN standard's own encoding.
  const text = decodePgn(new Uint8Array(await file.arrayBuffer()));
  if (text.trim() === '') {
    message(`The file ${file.name} is empty: nothing was loaded, and the game on the board stays.`);
    return;
  }
  $('pgn').value = text;
  edited.pgn = true;
  await setUpText('pgn');
}

$('load-fen').onclick = () => setUpText('fen');
$('load-pgn').onclick = () => setUpText('pgn');
$('copy-pgn').onclick = copyPgn;
$('download-pgn').onclick = downloadPgn;
$('pgn-file').onchange = async () => {
  await openFile($('pgn-file').files[0]);
  $('pgn-file').value = '';
};
document.addEventListener('dragover', e => {
  if (e.dataTransfer?.types.includes('Files')) e.preventDefault();
});
document.addEventListener('drop', e => {
  if (!e.dataTransfer?.files.length) return;
  e.preventDefault();
  openFile(e.dataTransfer.files[0]);
});
