// Play: a game against the engine, at the chosen time a move or depth, and at a strength
// level where the engine offers them; New game and Take back.
import { $, state, engine, hooks, render, message, offText, dropSearch, useLines, useStrength, useThreads } from './page.js';
import { chessAt, positionCommand, gameOver, addMove, keepMoves, pageGame } from './game.js';
import { scoreText, lineText } from './text.js';

function goLine() {
  if (document.querySelector('input[name="limit"]:checked').value === 'depth')
    return `go depth ${Math.max(1, Math.round(Number($('depth').value) || 1))}`;
  return `go movetime ${Math.max(100, Math.round((Number($('movetime').value) || 1) * 1000))}`;
}

// The engine's turn in a game at its last move: it moves.
export function replyIfItsTurn() {
  const chess = chessAt(state.ply);
  if (state.ply === state.game.moves.length && chess.turn() !== state.userColour && !gameOver(chess)) engineMove();
}

async function engineMove() {
  const token = state.search = {};
  state.thinking = true;
  render();
  await useLines(1);
  await useThreads(false);
  await useStrength(true);
  if (state.search !== token) return;
  const ply = state.game.moves.length;
  const chess = chessAt(ply);
  const result = await engine.go(positionCommand(ply), goLine(), info => {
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

async function newGame() {
  dropSearch();
  message('');
  state.userColour = document.querySelector('input[name="colour"]:checked').value;
  state.orientation = state.userColour;
  state.game = pageGame();
  state.loaded = false;
  state.players = { White: state.userColour === 'w' ? 'You' : engine.name, Black: state.userColour === 'b' ? 'You' : engine.name };
  state.ply = 0;
  hooks.gameChanged();
  if (state.mode !== 'play') hooks.setMode('play');
  render();
  await engine.newGame();
  hooks.afterChange();
}

$('new-game').onclick = newGame;
$('elo').oninput = () => { $('elo-text').textContent = $('elo').value; $('limit-strength').checked = true; };

$('take-back').onclick = () => {
  if (!state.game.moves.length) return;
  dropSearch();
  // Back to the last position before the board's where it was the player's turn.
  let n = state.ply;
  do n--;
  while (n > 0 && chessAt(n).turn() !== state.userColour);
  keepMoves(Math.max(0, n));
  state.ply = state.game.moves.length;
  render();
  hooks.afterChange();
};

// The engine's strength levels, once it is ready the first time.
export function showStrength() {
  const elo = engine.offered.get('UCI_Elo');
  if (engine.offered.has('UCI_LimitStrength') && elo && elo.type === 'spin') {
    $('elo').min = elo.min;
    $('elo').max = elo.max;
    $('elo').value = Math.min(elo.max, Math.max(elo.min, 1500));
    $('elo-text').textContent = $('elo').value;
    $('strength').hidden = false;
  }
}
