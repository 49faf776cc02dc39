// What the page's modules share: its elements, its state, the engine (uci-client.js) with
// the options the page gives it, and the page's message and engine log. The modules reach
// each other's drawing and reactions through `hooks`, which app.js fills in.
import { Engine } from './uci-client.js';

export const $ = id => document.getElementById(id);

export const NOT_ISOLATED = 'This page is not cross-origin isolated, so the engine cannot start its threads. Serve it with the headers ' +
  'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp (make serve does).';

export const state = {
  mode: 'play',       // 'play', 'analyse' or 'review'
  game: null,         // the game, a record of the review's PGN model (game.js)
  loaded: false,      // the game came from a PGN, whose tags it keeps; else the page writes them
  players: null,      // a game of the page's own: its White and Black
  ply: 0,             // how many of its moves the board shows
  userColour: 'w',
  orientation: 'w',
  thinking: false,    // the engine is choosing its move in a game
  analysing: false,
  search: null,       // the token of the search whose results the page still wants
  lines: [],          // analysis lines, best first
  summary: null,      // the last analysis info line
  engineSeen: false,  // the engine has been ready once
  reading: false,     // the engine reads a FEN or PGN that is being set up
};

// render(animated): the whole page drawn anew; afterChange({ analyse }): the engine replies
// in a game, or analyses the new position (also where analyse says an analysis ran before); engineStarted(): the engine is ready (again); gameChanged():
// the game's moves changed, so a review of it no longer holds; pauseReview(): a running
// review stops, to be resumed; setMode(mode): another tab; goTo(ply): the board to another
// position of the game.
export const hooks = { render() {}, afterChange() {}, engineStarted() {}, gameChanged() {}, pauseReview() {}, setMode() {}, goTo() {} };
export const render = animated => hooks.render(animated);

// The engine's output in the log, written a few times a second rather than line by line
// (a review's searches print thousands of lines, and each write would cost a layout); the
// engine's own notes (info string) are written at once, with the lines before them. The log
// keeps its last 30000 to 40000 characters, and follows its end while it is open.
let unlogged = [], logTimer = null, logged = 0;
export function log(line) {
  unlogged.push(line);
  if (line.startsWith('info string')) flushLog();
  else logTimer ??= setTimeout(flushLog, 200);
}

function flushLog() {
  clearTimeout(logTimer);
  logTimer = null;
  const pre = $('engine-log');
  const text = unlogged.join('\n') + '\n';
  unlogged = [];
  logged += text.length;
  if (logged > 40000) {
    pre.textContent = (pre.textContent + text).slice(-30000);
    logged = pre.textContent.length;
  } else {
    pre.append(text);
  }
  if (pre.closest('details').open) pre.scrollTop = pre.scrollHeight;
}
$('engine-log').closest('details').addEventListener('toggle', e => {
  if (e.target.open) $('engine-log').scrollTop = $('engine-log').scrollHeight;
});

export function message(text, kind = 'error') {
  const m = $('message');
  m.hidden = !text;
  m.textContent = text || '';
  m.className = kind;
}

export const engine = new Engine('/engine/engine-worker.js', {
  onLine: line => log(line),
  onNotice: (text, kind) => message(text, kind),
  onStatus: status => {
    if (status === 'ready') hooks.engineStarted();
    render();
  },
});

export const engineReady = () => engine.status === 'ready';

// What the page says when the engine is off and something needed it.
export const offText = reason => self.crossOriginIsolated ? `No engine: ${reason.replace(/^The/, 'the')}. Restart engine tries again.` : NOT_ISOLATED;

// Stops what the engine is doing for the page; its answer is dropped, and a running review
// pauses.
export function dropSearch() {
  state.search = null;
  state.thinking = false;
  state.analysing = false;
  hooks.pauseReview();
  engine.stopSearch();
}

export async function setIfChanged(name, value) {
  if (engine.options.get(name) !== String(value)) await engine.setOption(name, String(value));
}

// The number of lines the engine's searches show: one in a game and a review, the chosen
// number in an analysis.
export const useLines = k => setIfChanged('MultiPV', k);

// The threads the engine searches with: those chosen for a game and an analysis; one for a
// review, whose marks are then the same in every run (more threads meet in the table in
// the order they reach it, and gain little at a review's depths).
export const useThreads = forReview => setIfChanged('Threads', forReview ? 1 : $('threads').value);

// The strength chosen for a game, where the engine offers strength levels; an analysis and
// a review are always at full strength.
export async function useStrength(inGame) {
  if (!engine.offered.has('UCI_LimitStrength') || !engine.offered.has('UCI_Elo')) return;
  const limited = inGame && $('limit-strength').checked;
  await setIfChanged('UCI_LimitStrength', limited);
  if (limited) await setIfChanged('UCI_Elo', $('elo').value);
}
