// Analyse: an infinite search of the board's position with 1 to 5 lines, shown as whole
// sets of lines of one depth, the best move as an arrow.
import { $, state, engine, render, message, offText, dropSearch, useLines, useStrength, useThreads } from './page.js';
import { chessAt, positionCommand, gameOver } from './game.js';
import { scoreText, lineText, count } from './text.js';
import { ARROW_TYPE, drawArrows } from './board.js';

export async function analyse() {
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
  await useThreads(false);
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
    set[(info.multipv || 1) - 1] = { ...info, text: lineText(chess, info.pv), turn: chess.turn() };
    if (set.filter(Boolean).length === wanted) state.lines = set.slice();
    renderAnalysis();
  });
  if (state.search !== token) return;
  state.search = null;
  state.analysing = false;
  if (result.failed) message(offText(result.failed));
  render();
}

// The arrows of the analysis: the best line's first move.
export const analysisArrows = () => state.mode === 'analyse' && state.lines[0] ? [{ type: ARROW_TYPE.info, move: state.lines[0].pv[0] }] : [];

// The table of lines and the summary, and in Analyse the arrow.
export function renderAnalysis() {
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
  if (state.mode === 'analyse') drawArrows(analysisArrows());
}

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
