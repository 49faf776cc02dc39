// The page: a board to play against Marlet and to analyse with it. chess.js keeps the
// rules (legal moves, the end of a game, FEN and PGN), cm-chessboard draws the board and
// takes the moves, the engine runs in a Web Worker (uci-client.js), and a FEN or PGN is
// set up as the engine sets it up (setup.js).
import { Chess } from '/node_modules/chess.js/dist/esm/chess.js';
import { Chessboard, COLOR, INPUT_EVENT_TYPE } from '/node_modules/cm-chessboard/src/Chessboard.js';
import { Markers, MARKER_TYPE } from '/node_modules/cm-chessboard/src/extensions/markers/Markers.js';
import { Arrows, ARROW_TYPE } from '/node_modules/cm-chessboard/src/extensions/arrows/Arrows.js';
import { PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE } from '/node_modules/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';
import { Engine } from './uci-client.js';
import { START, readFen, readPgn } from './setup.js';

const $ = id => document.getElementById(id);
const NOT_ISOLATED = 'This page is not cross-origin isolated, so the engine cannot start its threads. Serve it with the headers ' +
  'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp (make serve does).';

const state = {
  mode: 'play',       // 'play' or 'analyse'
  startFen: START,
  moves: [],          // the game: { from, to, promotion, san }
  ply: 0,             // how many of them the board shows
  userColour: 'w',
  orientation: 'w',
  thinking: false,    // the engine is choosing its move in a game
  analysing: false,
  search: null,       // the token of the search whose results the page still wants
  lines: [],          // analysis lines, best first
  summary: null,      // the last analysis info line
  engineSeen: false,  // the engine has been ready once
  players: null,      // the PGN's White and Black: a game's, or a loaded PGN's
  reading: false,     // the engine reads a FEN or PGN that is being set up
};

// A text field the user has typed into keeps the text until it is used (Set up, Load PGN)
// or emptied: the page writes the board's FEN and the game's PGN only into fields that are
// not being edited.
const edited = { fen: false, pgn: false };

const engineReady = () => engine.status === 'ready';
// What the page says when the engine is off and something needed it.
const offText = reason => self.crossOriginIsolated ? `No engine: ${reason.replace(/^The/, 'the')}. Restart engine tries again.` : NOT_ISOLATED;

// ---------------------------------------------------------------- the game

function chessAt(ply) {
  const chess = new Chess(state.startFen);
  for (const m of state.moves.slice(0, ply)) chess.move(m);
  return chess;
}

const uci = m => m.from + m.to + (m.promotion || '');

function positionCommand(ply) {
  const moves = state.moves.slice(0, ply).map(uci).join(' ');
  const base = state.startFen === START ? 'position startpos' : `position fen ${state.startFen}`;
  return moves ? `${base} moves ${moves}` : base;
}

// Why the game at the board's position is over, or null.
function gameOver(chess) {
  if (chess.isCheckmate()) return { text: `Checkmate: ${chess.turn() === 'w' ? 'Black' : 'White'} wins`, result: chess.turn() === 'w' ? '0-1' : '1-0' };
  if (chess.isStalemate()) return { text: 'Draw by stalemate', result: '1/2-1/2' };
  if (chess.isInsufficientMaterial()) return { text: 'Draw: neither side can mate', result: '1/2-1/2' };
  if (chess.isThreefoldRepetition()) return { text: 'Draw by threefold repetition', result: '1/2-1/2' };
  if (chess.isDrawByFiftyMoves()) return { text: 'Draw by the fifty-move rule', result: '1/2-1/2' };
  return null;
}

// ---------------------------------------------------------------- the board

const board = new Chessboard($('board'), {
  position: START,
  assetsUrl: '/node_modules/cm-chessboard/assets/',
  style: { cssClass: 'default', borderType: 'none', animationDuration: 200 },
  extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.square } }, { class: Arrows }, { class: PromotionDialog }],
});

function userMayMove() {
  if (!engineReady() || state.reading) return false;
  if (state.mode === 'analyse') return true;
  const chess = chessAt(state.ply);
  return !state.thinking && state.ply === state.moves.length && chess.turn() === state.userColour && !gameOver(chess);
}

// A move made on the board is played once the board has finished moving the piece; a
// promotion asks for its piece first.
let pendingMove = null;
board.enableMoveInput(event => {
  const chess = chessAt(state.ply);
  switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted:
      return userMayMove() && chess.moves({ square: event.squareFrom }).length > 0;
    case INPUT_EVENT_TYPE.validateMoveInput: {
      const legal = chess.moves({ square: event.squareFrom, verbose: true }).filter(m => m.to === event.squareTo);
      if (!legal.length || !userMayMove()) return false;
      if (legal[0].promotion) {
        board.showPromotionDialog(event.squareTo, chess.turn() === 'w' ? COLOR.white : COLOR.black, result => {
          if (result && result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected)
            userMove({ from: event.squareFrom, to: event.squareTo, promotion: result.piece.charAt(1) });
          else
            render();
        });
      } else {
        pendingMove = { from: event.squareFrom, to: event.squareTo };
      }
      return true;
    }
    case INPUT_EVENT_TYPE.moveInputFinished:
      if (pendingMove) {
        const move = pendingMove;
        pendingMove = null;
        setTimeout(() => userMove(move));
      }
  }
  return undefined;
});

// ---------------------------------------------------------------- the engine

const engine = new Engine('/engine/engine-worker.js', {
  onLine: line => log(line),
  onNotice: (text, kind) => message(text, kind),
  onStatus: status => {
    if (status === 'ready') engineStarted();
    render();
  },
});

function log(line) {
  const pre = $('engine-log');
  pre.textContent += line + '\n';
  if (pre.textContent.length > 40000) pre.textContent = pre.textContent.slice(-30000);
  pre.scrollTop = pre.scrollHeight;
}

function message(text, kind = 'error') {
  const m = $('message');
  m.hidden = !text;
  m.textContent = text || '';
  m.className = kind;
}

// Stops what the engine is doing for the page; its answer is dropped.
function dropSearch() {
  state.search = null;
  state.thinking = false;
  state.analysing = false;
  engine.stopSearch();
}

function goLine() {
  if (document.querySelector('input[name="limit"]:checked').value === 'depth')
    return `go depth ${Math.max(1, Math.round(Number($('depth').value) || 1))}`;
  return `go movetime ${Math.max(100, Math.round((Number($('movetime').value) || 1) * 1000))}`;
}

async function setIfChanged(name, value) {
  if (engine.options.get(name) !== String(value)) await engine.setOption(name, String(value));
}

// The number of lines the engine's searches show: one in a game, the chosen number in an
// analysis.
const useLines = k => setIfChanged('MultiPV', k);

// The strength chosen for a game, where the engine offers strength levels; an analysis is
// always at full strength.
async function useStrength(inGame) {
  if (!engine.offered.has('UCI_LimitStrength') || !engine.offered.has('UCI_Elo')) return;
  const limited = inGame && $('limit-strength').checked;
  await setIfChanged('UCI_LimitStrength', limited);
  if (limited) await setIfChanged('UCI_Elo', $('elo').value);
}

async function engineMove() {
  const token = state.search = {};
  state.thinking = true;
  render();
  await useLines(1);
  await useStrength(true);
  if (state.search !== token) return;
  const chess = chessAt(state.moves.length);
  const result = await engine.go(positionCommand(state.moves.length), goLine(), info => {
    if (state.search === token && info.pv) $('thinking').textContent = `depth ${info.depth}, ${scoreText(info.score, chess.turn())}, ${lineText(chess, info.pv.slice(0, 6))}`;
  });
  if (state.search !== token) return;
  state.search = null;
  state.thinking = false;
  if (result.move) {
    const move = { from: result.move.slice(0, 2), to: result.move.slice(2, 4), promotion: result.move[4] };
    try {
      chess.move(move);
      addMove(move);
    } catch {
      message(`Marlet answered ${result.move}, which is no legal move here.`);
    }
  } else if (result.dropped) {
    // The engine was started again, or left off after failing again and again (the page
    // has said why): it thinks again where it can.
    render();
    if (engine.status !== 'failed') engineMove();
    return;
  } else if (result.failed) {
    message(offText(result.failed));
  } else {
    message('Marlet found no move in this position.');
  }
  render(true);
}

function userMove(move) {
  const chess = chessAt(state.ply);
  try {
    chess.move(move);
  } catch {
    render();
    return;
  }
  message('');
  addMove(move);
  render();  // the board has moved the piece itself
  afterChange();
}

// Plays a move at the board's position; the moves after it are dropped.
function addMove(move) {
  const chess = chessAt(state.ply);
  const played = chess.move(move);
  state.moves = state.moves.slice(0, state.ply);
  state.moves.push({ from: played.from, to: played.to, promotion: played.promotion, san: played.san });
  state.ply = state.moves.length;
}

// After the position changed: the engine replies in a game, or analyses the new position.
function afterChange() {
  if (state.mode === 'play') {
    const chess = chessAt(state.ply);
    if (state.ply === state.moves.length && chess.turn() !== state.userColour && !gameOver(chess)) engineMove();
  } else if (state.analysing) {
    analyse();
  }
}

async function analyse() {
  const token = state.search = {};
  state.lines = [];
  state.summary = null;
  const chess = chessAt(state.ply);
  if (gameOver(chess)) {
    // Nothing to analyse (the summary says so), and nothing of the position before.
    state.search = null;
    state.analysing = false;
    engine.stopSearch();
    render();
    return;
  }
  state.analysing = true;
  render();
  await useLines($('multipv').value);
  await useStrength(false);
  if (state.search !== token) return;
  // The engine shows the lines of a depth as each is found, best first; the table shows
  // whole sets of lines, all of one depth.
  const wanted = Math.min(Number($('multipv').value), chess.moves().length);
  let depth = 0, set = [];
  const result = await engine.go(positionCommand(state.ply), 'go infinite', info => {
    if (state.search !== token || !info.pv) return;
    state.summary = info;
    if (info.depth !== depth) {
      depth = info.depth;
      set = [];
    }
    set[info.multipv - 1] = { ...info, text: lineText(chess, info.pv), turn: chess.turn() };
    if (set.filter(Boolean).length === wanted) state.lines = set.slice();
    renderAnalysis();
  });
  if (state.search !== token) return;
  state.search = null;
  state.analysing = false;
  if (result.failed) message(offText(result.failed));
  render();
}

// ---------------------------------------------------------------- text

function scoreText(score, turn) {
  if (!score) return '';
  const sign = turn === 'w' ? 1 : -1;  // shown from White's side
  if (score.mate !== undefined) return (score.mate * sign > 0 ? '#' : '#-') + Math.abs(score.mate);
  const cp = score.cp * sign / 100;
  return (cp > 0 ? '+' : '') + cp.toFixed(2);
}

// A line of moves in coordinates, in standard notation with move numbers.
function lineText(chess, pv) {
  const c = new Chess(chess.fen());
  const parts = [];
  for (const [i, m] of pv.entries()) {
    const number = c.moveNumber();
    if (c.turn() === 'w') parts.push(number + '.');
    else if (i === 0) parts.push(number + '...');
    try {
      parts.push(c.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] }).san);
    } catch {
      break;
    }
  }
  return parts.join(' ');
}

function count(n) {
  return n >= 1e6 ? (n / 1e6).toFixed(1) + ' M' : n >= 1e3 ? (n / 1e3).toFixed(0) + ' k' : String(n);
}

// ---------------------------------------------------------------- drawing

function renderAnalysis() {
  const tbody = $('lines').tBodies[0];
  tbody.replaceChildren(...state.lines.filter(Boolean).map((l, i) => {
    const tr = document.createElement('tr');
    for (const [cls, text] of [['', String(i + 1)], ['score', scoreText(l.score, l.turn)], ['', String(l.depth)], ['line', l.text]]) {
      const td = document.createElement('td');
      td.className = cls;
      td.textContent = text;
      tr.append(td);
    }
    return tr;
  }));
  const s = state.summary;
  const over = !s && !state.analysing && gameOver(chessAt(state.ply));
  $('analysis-summary').textContent = s
    ? `${state.analysing ? 'Analysing' : 'Stopped'}: depth ${s.depth}, ${count(s.nodes)} nodes, ${count(s.nps)} nodes/s`
    : state.analysing ? 'Analysing…' : over ? `${over.text}: nothing to analyse.` : 'Not analysing.';
  board.removeArrows();
  const best = state.lines[0];
  if (best && state.mode === 'analyse') board.addArrow(ARROW_TYPE.info, best.pv[0].slice(0, 2), best.pv[0].slice(2, 4));
}

function statusText(chess) {
  if (engine.status === 'starting') return 'Starting the engine…';
  if (!engineReady()) return 'No engine';
  const over = gameOver(chess);
  const side = chess.turn() === 'w' ? 'White' : 'Black';
  if (state.mode === 'analyse') {
    return over ? over.text : `${side} to move${chess.inCheck() ? ' (in check)' : ''}${state.analysing ? ': analysing' : ''}`;
  }
  if (over) return over.text;
  if (state.ply < state.moves.length) return 'Looking back: go to the last move to play on';
  if (state.thinking) return 'Marlet is thinking…';
  return chess.turn() === state.userColour ? `Your move (${side})${chess.inCheck() ? ': check' : ''}` : `${side} to move`;
}

function pgnText() {
  const chess = chessAt(state.moves.length);
  const over = gameOver(chess);
  const marlet = engine.name || 'Marlet';
  chess.setHeader('Event', state.mode === 'play' ? 'Game in the browser' : 'Analysis');
  chess.setHeader('Site', 'Marlet in the browser');
  chess.setHeader('Date', new Date().toISOString().slice(0, 10).replaceAll('-', '.'));
  const players = state.mode === 'play'
    ? { White: state.userColour === 'w' ? 'You' : marlet, Black: state.userColour === 'b' ? 'You' : marlet }
    : state.players;
  if (players) for (const side of ['White', 'Black']) if (players[side]) chess.setHeader(side, players[side]);
  chess.setHeader('Result', over ? over.result : '*');
  return chess.pgn({ maxWidth: 72 });
}

// Settles when the board has drawn the last position it was given.
let boardDrawn = Promise.resolve();

function render(animated = false) {
  const chess = chessAt(state.ply);
  boardDrawn = board.setPosition(chess.fen(), animated);
  const side = state.orientation === 'w' ? COLOR.white : COLOR.black;
  if (board.getOrientation() !== side) board.setOrientation(side);
  board.removeMarkers();
  const last = state.moves[state.ply - 1];
  if (last) {
    board.addMarker(MARKER_TYPE.frame, last.from);
    board.addMarker(MARKER_TYPE.frame, last.to);
  }
  if (chess.inCheck()) {
    const king = chess.board().flat().find(p => p && p.type === 'k' && p.color === chess.turn());
    if (king) board.addMarker(MARKER_TYPE.circleDanger, king.square);
  }
  $('status').textContent = statusText(chess);
  for (const [field, text] of [['fen', () => chess.fen()], ['pgn', pgnText]])
    if (!edited[field] && document.activeElement !== $(field)) $(field).value = text();
  if (!state.thinking) $('thinking').textContent = '';
  $('load-fen').disabled = $('load-pgn').disabled = state.reading;
  $('analyse-start').disabled = state.analysing || engine.status === 'starting';
  $('analyse-stop').disabled = !state.analysing;
  $('take-back').disabled = state.mode !== 'play' || !state.moves.length;
  renderMoves();
  renderAnalysis();
}

function renderMoves() {
  const box = $('moves');
  const first = new Chess(state.startFen);
  let number = first.moveNumber(), turn = first.turn();
  const parts = [];
  state.moves.forEach((m, i) => {
    if (turn === 'w' || i === 0) {
      const n = document.createElement('span');
      n.className = 'number';
      n.textContent = number + (turn === 'w' ? '.' : '...');
      parts.push(n);
    }
    const s = document.createElement('span');
    s.className = 'move' + (i + 1 === state.ply ? ' current' : '');
    s.textContent = m.san;
    s.dataset.ply = String(i + 1);
    parts.push(s);
    if (turn === 'b') number++;
    turn = turn === 'w' ? 'b' : 'w';
  });
  box.replaceChildren(...parts);
  const current = box.querySelector('.current');
  if (current) current.scrollIntoView({ block: 'nearest' });
}

// ---------------------------------------------------------------- controls

function goTo(ply) {
  const to = Math.max(0, Math.min(state.moves.length, ply));
  if (to === state.ply) return;
  if (state.mode === 'play' && state.thinking) return;
  state.ply = to;
  render(true);
  if (state.mode === 'play') afterChange();
  else if (state.analysing) analyse();
}

$('moves').addEventListener('click', e => { if (e.target.dataset.ply) goTo(Number(e.target.dataset.ply)); });
$('first').onclick = () => goTo(0);
$('back').onclick = () => goTo(state.ply - 1);
$('forward').onclick = () => goTo(state.ply + 1);
$('last').onclick = () => goTo(state.moves.length);
$('flip').onclick = () => { state.orientation = state.orientation === 'w' ? 'b' : 'w'; render(); };

function setMode(mode) {
  if (mode === state.mode) return;
  dropSearch();
  state.mode = mode;
  state.lines = [];
  state.summary = null;
  $('tab-play').setAttribute('aria-selected', String(mode === 'play'));
  $('tab-analyse').setAttribute('aria-selected', String(mode === 'analyse'));
  $('play-panel').hidden = mode !== 'play';
  $('analyse-panel').hidden = mode !== 'analyse';
  message('');
  render();
  if (mode === 'play') afterChange();
}
$('tab-play').onclick = () => setMode('play');
$('tab-analyse').onclick = () => setMode('analyse');

async function newGame() {
  dropSearch();
  message('');
  state.userColour = document.querySelector('input[name="colour"]:checked').value;
  state.players = { White: state.userColour === 'w' ? 'You' : engine.name, Black: state.userColour === 'b' ? 'You' : engine.name };
  state.orientation = state.userColour;
  state.startFen = START;
  state.moves = [];
  state.ply = 0;
  if (state.mode !== 'play') setMode('play');
  render();
  await engine.newGame();
  afterChange();
}
$('new-game').onclick = newGame;
$('elo').oninput = () => { $('elo-text').textContent = $('elo').value; $('limit-strength').checked = true; };

$('take-back').onclick = () => {
  if (!state.moves.length) return;
  dropSearch();
  state.moves = state.moves.slice(0, state.ply);
  // Back to the last position where it was the player's turn.
  do state.moves.pop();
  while (state.moves.length && chessAt(state.moves.length).turn() !== state.userColour);
  state.ply = state.moves.length;
  render();
  afterChange();
};

$('analyse-start').onclick = () => analyse();
// The analysis ends at once, whether its search runs or still waits for the engine (a new
// number of lines, a search before it that is being stopped): none starts after it.
$('analyse-stop').onclick = () => {
  if (!state.analysing) return;
  dropSearch();
  render();
};
$('multipv').onchange = () => {
  if (state.analysing) analyse();
};

function setUp(fen, moves = [], players = null) {
  dropSearch();
  state.players = players;
  state.startFen = fen;
  state.moves = moves;
  state.ply = moves.length;
  state.lines = [];
  state.summary = null;
  if (state.mode === 'play') {
    state.userColour = chessAt(state.ply).turn();
    state.orientation = state.userColour;
  }
  render();
  afterChange();
}

// Text in a field: edited while it holds what the user typed; the board's again once emptied.
for (const field of ['fen', 'pgn']) {
  $(field).addEventListener('input', () => { edited[field] = $(field).value.trim() !== ''; });
  $(field).addEventListener('blur', () => { if (!edited[field]) render(); });
}

// Sets up what read() makes of the text (readFen or readPgn), once the engine has read it.
// Meanwhile the engine does nothing else for the page; a refused text leaves the board and
// what the engine was doing as they were.
async function setUpText(field, read) {
  const was = state.analysing;
  dropSearch();
  state.reading = true;
  render();
  const result = await read(engine, $(field).value);
  state.reading = false;
  if (result.error) {
    message(result.error);
    render();
    if (was) analyse();
    else afterChange();
    return;
  }
  edited[field] = false;
  message(result.note || '', 'notice');
  setUp(result.fen, result.moves, result.players);
}

$('load-fen').onclick = () => setUpText('fen', readFen);
$('load-pgn').onclick = () => setUpText('pgn', readPgn);

$('copy-pgn').onclick = async () => {
  try {
    if (!navigator.clipboard) throw new Error('this page has no clipboard');
    await navigator.clipboard.writeText(pgnText());
    message('The PGN was copied.', 'notice');
  } catch (e) {
    message(`The PGN could not be copied (${e.message}): select it in the PGN box and copy it from there.`);
  }
};

// A search that runs is dropped (a game's then thinks again); a game whose engine was off
// goes on.
$('restart').onclick = async () => {
  if (!self.crossOriginIsolated) {
    message(NOT_ISOLATED);
    return;
  }
  if (await engine.restart('The engine was started again.') && state.mode === 'play' && !state.thinking) afterChange();
};

for (let n = 1; n <= (navigator.hardwareConcurrency || 4); n++) $('threads').add(new Option(String(n)));
$('threads').value = String(Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1)));
$('threads').onchange = async () => { const was = state.analysing; dropSearch(); await engine.setOption('Threads', $('threads').value); if (was) analyse(); else afterChange(); };
$('hash').onchange = async () => { const was = state.analysing; dropSearch(); await engine.setOption('Hash', $('hash').value); if (was) analyse(); else afterChange(); };

// ---------------------------------------------------------------- start

function startEngine() {
  if (!self.crossOriginIsolated) {
    message(NOT_ISOLATED);
    $('engine-name').textContent = 'no engine';
    return;
  }
  engine.options.set('Threads', $('threads').value);
  engine.start();
}

// The engine is ready, the first time or again after a restart. The first time, its name,
// its strength levels, and the game goes on.
function engineStarted() {
  if (state.engineSeen) return;
  state.engineSeen = true;
  $('engine-name').textContent = engine.name;
  const elo = engine.offered.get('UCI_Elo');
  if (engine.offered.has('UCI_LimitStrength') && elo && elo.type === 'spin') {
    $('elo').min = elo.min;
    $('elo').max = elo.max;
    $('elo').value = Math.min(elo.max, Math.max(elo.min, 1500));
    $('elo-text').textContent = $('elo').value;
    $('strength').hidden = false;
  }
  afterChange();
}

startEngine();
render();

// For scripts that drive the page (the browser test): its state, and the engine.
window.marletPage = {
  state: () => ({
    mode: state.mode, fen: chessAt(state.ply).fen(), moves: state.moves.map(uci), ply: state.ply,
    userColour: state.userColour, orientation: state.orientation, thinking: state.thinking,
    analysing: state.analysing, engineReady: engineReady(), status: $('status').textContent,
    position: positionCommand(state.ply), legal: chessAt(state.ply).moves({ verbose: true }).map(uci),
    searching: engine.search !== null,
    lines: state.lines.filter(Boolean).map(l => ({ depth: l.depth, score: l.score, pv: l.pv })),
    message: $('message').hidden ? '' : $('message').textContent,
    strength: $('strength').hidden ? null : { limited: $('limit-strength').checked, elo: Number($('elo').value),
                                              min: Number($('elo').min), max: Number($('elo').max) },
    options: Object.fromEntries(engine.options),
  }),
  drawn: () => boardDrawn.then(() => true),
  engine,
};
