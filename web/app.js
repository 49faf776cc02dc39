// The page: a board to play against Marlet, to analyse with it and to review a game with it.
// chess.js keeps the rules, cm-chessboard draws the board and takes the moves, the engine
// runs in a Web Worker. Each concern is a module of its own:
//   page.js        the state, the engine and its options, the message line
//   uci-client.js  the engine control: a worker spoken to in UCI, time limits, restarts
//   board.js       the board            game.js     the game on the review's PGN model,
//   play.js        Play                               the FEN and PGN fields, files
//   analysis.js    Analyse              setup.js    a FEN or PGN set up as the engine does
//   review-tab.js  Review (review/ is its core; review-graph.js its graph)
// This one draws the page, steps through the game, switches the tabs, and starts the engine.
import { $, state, engine, hooks, message, NOT_ISOLATED, engineReady, dropSearch } from './page.js';
import { takeMoves, drawPosition, drawArrows, drawn } from './board.js';
import { chessAt, positionCommand, gameOver, addMove, writeFields, pageGame, uci } from './game.js';
import { replyIfItsTurn, showStrength } from './play.js';
import { analyse, renderAnalysis } from './analysis.js';
import { renderReview, reviewArrows, entryAt, reviewState, reviewGraph } from './review-tab.js';
import { CLASSES } from './review/index.mjs';

const MODES = ['play', 'analyse', 'review'];
const GLYPHS = { 1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!' };

state.game = pageGame();

function userMayMove() {
  if (!engineReady() || state.reading || state.mode === 'review') return false;
  if (state.mode === 'analyse') return true;
  const chess = chessAt(state.ply);
  return !state.thinking && state.ply === state.game.moves.length && chess.turn() === state.userColour && !gameOver(chess);
}

function userMove(move) {
  try {
    chessAt(state.ply).move(move);
  } catch {
    render();
    return;
  }
  message('');
  addMove(move);
  render();  // the board has moved the piece itself
  afterChange();
}

takeMoves({ position: () => chessAt(state.ply), mayMove: userMayMove, play: userMove, cancel: () => render() });

// After the position changed: the engine replies in a game, or analyses the new position
// (also when an analysis ran before what changed it).
function afterChange({ analyse: was = false } = {}) {
  if (state.mode === 'play') replyIfItsTurn();
  else if (state.mode === 'analyse' && (state.analysing || was)) analyse();
}

// ---------------------------------------------------------------- drawing

function statusText(chess) {
  if (engine.status === 'starting') return 'Starting the engine…';
  if (!engineReady()) return 'No engine';
  const over = gameOver(chess);
  const side = chess.turn() === 'w' ? 'White' : 'Black';
  if (state.mode === 'analyse') {
    return over ? over.text : `${side} to move${chess.inCheck() ? ' (in check)' : ''}${state.analysing ? ': analysing' : ''}`;
  }
  if (state.mode === 'review') return over ? over.text : `${side} to move${reviewState().running ? ': reviewing the game' : ''}`;
  if (over) return over.text;
  if (state.ply < state.game.moves.length) return 'Looking back: go to the last move to play on';
  if (state.thinking) return 'Marlet is thinking…';
  return chess.turn() === state.userColour ? `Your move (${side})${chess.inCheck() ? ': check' : ''}` : `${side} to move`;
}

function render(animated = false) {
  const chess = chessAt(state.ply);
  drawPosition(chess, state.orientation, state.game.moves[state.ply - 1], animated);
  $('status').textContent = statusText(chess);
  writeFields(chess);
  if (!state.thinking) $('thinking').textContent = '';
  $('load-fen').disabled = $('load-pgn').disabled = $('pgn-file').disabled = state.reading;
  $('analyse-start').disabled = state.analysing || engine.status === 'starting';
  $('analyse-stop').disabled = !state.analysing;
  $('take-back').disabled = state.mode !== 'play' || !state.game.moves.length;
  renderMoves();
  renderAnalysis();
  renderReview();
  if (state.mode !== 'analyse') drawArrows(state.mode === 'review' ? reviewArrows() : []);
}

// The main line with its move numbers, a number on the line of its move; each move with its
// glyph: the review's class, else the game's own first one.
function renderMoves() {
  const box = $('moves');
  const parts = [];
  state.game.moves.forEach((m, i) => {
    let turn = null;
    if (m.color === 'w' || i === 0) {
      const n = document.createElement('span');
      n.className = 'number';
      n.textContent = m.number + (m.color === 'w' ? '.' : '...');
      turn = document.createElement('span');
      turn.className = 'turn';
      turn.append(n);
      parts.push(turn);
    }
    const cls = entryAt(i + 1)?.class;
    const nag = cls ? CLASSES[cls].nag : m.nags.find(k => GLYPHS[k]);
    const s = document.createElement('span');
    s.className = 'move' + (cls ? ' ' + cls : '') + (i + 1 === state.ply ? ' current' : '');
    s.textContent = m.san + (nag ? GLYPHS[nag] : '');
    s.dataset.ply = String(i + 1);
    if (turn) turn.append(s);
    else parts.push(s);
  });
  box.replaceChildren(...parts);
  const current = box.querySelector('.current');
  if (current) current.scrollIntoView({ block: 'nearest' });
}

// ---------------------------------------------------------------- controls

function goTo(ply) {
  const to = Math.max(0, Math.min(state.game.moves.length, ply));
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
$('last').onclick = () => goTo(state.game.moves.length);
$('flip').onclick = () => { state.orientation = state.orientation === 'w' ? 'b' : 'w'; render(); };

function setMode(mode) {
  if (mode === state.mode) return;
  dropSearch();
  state.mode = mode;
  state.lines = [];
  state.summary = null;
  for (const m of MODES) {
    $(`tab-${m}`).setAttribute('aria-selected', String(m === mode));
    $(`${m}-panel`).hidden = m !== mode;
  }
  message('');
  render();
  if (mode === 'play') afterChange();
}
for (const m of MODES) $(`tab-${m}`).onclick = () => setMode(m);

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
for (const [id, option] of [['threads', 'Threads'], ['hash', 'Hash']]) {
  $(id).onchange = async () => {
    const was = state.analysing;
    dropSearch();
    await engine.setOption(option, $(id).value);
    afterChange({ analyse: was });
  };
}
// The net's evaluation instead of the designed one, where the engine offers it: for play,
// analysis and review alike, and given again to every new worker, as Threads and Hash are.
// Left off, the page never names the option.
$('nnue').onchange = async () => {
  const was = state.analysing;
  dropSearch();
  await engine.setOption('Use NNUE', String($('nnue').checked));
  render();
  afterChange({ analyse: was });
};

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
// its strength levels, its net, and the game goes on.
function engineStarted() {
  if (state.engineSeen) return;
  state.engineSeen = true;
  $('engine-name').textContent = engine.name;
  showStrength();
  $('nnue-option').hidden = engine.offered.get('Use NNUE')?.type !== 'check';
  afterChange();
}

Object.assign(hooks, { render, afterChange, engineStarted, setMode, goTo });
startEngine();
render();

// For scripts that drive the page (the browser tests): its state, the engine, and where the
// review's graph draws a position.
window.marletPage = {
  state: () => ({
    mode: state.mode, fen: chessAt(state.ply).fen(), moves: state.game.moves.map(uci), ply: state.ply,
    userColour: state.userColour, orientation: state.orientation, thinking: state.thinking,
    analysing: state.analysing, engineReady: engineReady(), status: $('status').textContent,
    position: positionCommand(state.ply), legal: chessAt(state.ply).moves({ verbose: true }).map(uci),
    searching: engine.search !== null,
    lines: state.lines.filter(Boolean).map(l => ({ depth: l.depth, score: l.score, pv: l.pv })),
    message: $('message').hidden ? '' : $('message').textContent,
    strength: $('strength').hidden ? null : { limited: $('limit-strength').checked, elo: Number($('elo').value),
                                              min: Number($('elo').min), max: Number($('elo').max) },
    nnue: $('nnue-option').hidden ? null : $('nnue').checked,
    options: Object.fromEntries(engine.options),
    review: reviewState(),
  }),
  drawn: () => drawn().then(() => true),
  graphPoint: ply => reviewGraph.pointOf(ply),
  graphColour: ply => reviewGraph.colourAt(ply),
  engine,
};
