// Review: every position of the game on the board analysed by the engine (the review's core,
// review/review.mjs, driving the page's engine) at a depth or a time a position, with a
// progress bar, Stop and Resume; then the graph of White's chances (review-graph.js), each
// move's class in the move list and on the graph, the better move and its line, a summary
// per side, and the review written into the game (its PGN: Copy, Download).
//
// Every verdict stays in one cache for the page, by evaluation (the designed one or the
// net's, as the engine panel chooses), limit and position: a resumed review, a review of the
// game again, or of another game through the same positions, searches none of them again.
import { GameReview, annotateGame, goLine, moveText, evalText, getTag, CLASSES, reviewOptions } from './review/index.mjs';
import { $, state, engine, hooks, render, message, offText, dropSearch, useLines, useStrength, useThreads, setIfChanged } from './page.js';
import { edited, setUpText, chessAt, uci, copyPgn, downloadPgn } from './game.js';
import { EvalGraph } from './review-graph.js';
import { ARROW_TYPE } from './board.js';
import { lineText } from './text.js';

// The page's engine (uci-client.js) as the review's driver takes one. A search answered
// otherwise than by a move counts as stopped: stopped by the review, or dropped when the
// engine was started again (then `dropped` is set, and the review goes on by itself); an
// engine that is off fails the review.
const reviewEngine = {
  dropped: false,
  newGame: () => engine.newGame(),
  stop: () => engine.stopSearch(),
  async search(position, go) {
    let info = null;
    const r = await engine.go(position, go, fields => {
      if (fields.score && (fields.multipv || 1) === 1) info = fields;
    });
    if (r.failed) throw new Error(r.failed);
    if (r.dropped) this.dropped = true;
    return { bestmove: r.move, ponder: r.ponder || null, info, stopped: !!(r.stopped || r.dropped || r.cancelled) };
  },
};

const caches = { designed: new Map(), nnue: new Map() };
// The evaluation the engine searches with: the net's where the engine panel says so.
const evaluation = () => ($('nnue').checked ? 'nnue' : 'designed');
// The review of the game on the board: { game, go, evaluation, review (a GameReview), running,
// stopping, progress (the driver's last), entries and summary once complete }.
let current = null;

const graph = new EvalGraph($('review-graph'), {
  onPick: ply => hooks.goTo(ply),
  onHover: ply => { hovered = ply; renderDetails(); },
});
let hovered = null;

function limit() {
  if (document.querySelector('input[name="review-limit"]:checked').value === 'depth')
    return { depth: Math.max(1, Math.min(40, Math.round(Number($('review-depth').value) || 12))) };
  return { movetime: Math.max(50, Math.round((Number($('review-movetime').value) || 1) * 1000)) };
}

const limitText = run => (run.limit.depth ? `depth ${run.limit.depth}` : `${run.limit.movetime / 1000} s a position`) +
  (run.evaluation === 'nnue' ? ' with the neural network' : '');

// Reviews the game in the PGN box (the text typed or dropped there is loaded first), or goes
// on with the review that was stopped.
async function start() {
  if (current?.running) return;
  message('');
  if (edited.pgn && !(await setUpText('pgn'))) return;
  if (!state.game.moves.length) {
    message('There is no move to review: load a game (Load PGN, or Open file), or play one.');
    return;
  }
  const l = limit(), go = goLine(l), ev = evaluation();
  if (!current || current.game !== state.game || current.go !== go || current.evaluation !== ev || current.entries) {
    const fresh = { game: state.game, go, evaluation: ev, limit: l, progress: null, entries: null, summary: null, running: false, stopping: false };
    fresh.review = new GameReview(state.game, reviewEngine, { ...l, cache: caches[ev], onProgress: p => progressed(fresh, p) });
    current = fresh;
  }
  const run = current;
  dropSearch();
  run.running = true;
  run.stopping = false;
  render();
  try {
    await useLines(1);
    await useThreads(true);
    await useStrength(false);
    for (const [name, value] of Object.entries(reviewOptions(engine.offered))) await setIfChanged(name, value);
    for (;;) {
      if (run.stopping || current !== run) break;
      reviewEngine.dropped = false;
      const result = await run.review.run();
      if (current !== run) return;
      if (result.complete) {
        run.entries = result.moves;
        run.summary = result.summary;
        annotateGame(run.game, result.moves);
        break;
      }
      // The engine was started again meanwhile: the review goes on with it.
      if (!reviewEngine.dropped || run.stopping || engine.status === 'failed') break;
      await engine.whenReady();
    }
  } catch (e) {
    if (current === run) message(offText(e.message));
  }
  if (current !== run) return;
  run.running = false;
  render();
}

function stop() {
  if (!current?.running) return;
  current.stopping = true;
  current.review.stop();
  render();
}

function progressed(run, p) {
  run.progress = p;
  if (run === current) renderReview();
}

// White's expected score after each ply, the start first: what the review has found so far.
function values(run) {
  // (A position's own verdict first: a draw its side to move can claim is the game's alone.)
  return run.review.positions.map((p, i) => {
    if (p.terminal) return p.terminal === 'checkmate' ? (p.fen.split(' ')[1] === 'w' ? 0 : 1) : 0.5;
    return run.review.evaluations[i]?.whiteExpected ?? run.review.cache.get(run.review.cacheKey(p.key))?.whiteExpected ?? null;
  });
}

// The verdict on the move that led to a ply, once the review is complete.
export const entryAt = ply => (current?.entries && ply > 0 ? current.entries[ply - 1] : null);

// The arrow of the better move, on the position before a move the review classed: where
// the move was played, and the better one could have been.
export function reviewArrows() {
  const entry = entryAt(state.ply + 1);
  return entry?.class && entry.best ? [{ type: ARROW_TYPE.success, move: entry.best.uci }] : [];
}

const percent = x => `${Math.round(x * 100)}%`;

function seconds(ms) {
  const s = Math.round(ms / 1000);
  return s < 60 ? `${s} s` : `${Math.floor(s / 60)} min ${s % 60} s`;
}

function progressText(run) {
  const p = run.progress;
  if (!p) return run.running ? 'Starting…' : '';
  const done = `${p.done} of ${p.total} positions`;
  if (run.entries) {
    const fresh = run.review.searches, known = p.total - fresh;
    if (!fresh) return `Reviewed at ${limitText(run)}: ${p.total} positions, all known from before.`;
    return `Reviewed at ${limitText(run)}: ${p.total} positions, ${fresh} searched in ${seconds(run.review.searchMs)}` +
      (known ? `, ${known} known from before` : '') + '.';
  }
  if (!run.running) return `Stopped: ${done} analysed. Resume goes on from there.`;
  if (run.stopping) return `Stopping: ${done}…`;
  return `${done} · ${p.remainingMs === null ? 'estimating the time' : `about ${seconds(p.remainingMs)} left`}`;
}

function renderSummary(run) {
  const table = $('review-summary');
  table.hidden = !run?.summary;
  if (!run?.summary) return;
  const rows = [['w', 'White'], ['b', 'Black']].map(([colour, side]) => {
    const s = run.summary[colour === 'w' ? 'white' : 'black'];
    const name = getTag(run.game, side);
    const cells = [name && name !== '?' ? `${side}: ${name}` : side, s.inaccuracy, s.mistake, s.blunder, `${(s.averageLoss * 100).toFixed(1)}%`];
    const tr = document.createElement('tr');
    tr.dataset.side = colour;
    for (const [i, text] of cells.entries()) {
      const td = document.createElement(i ? 'td' : 'th');
      td.textContent = String(text);
      tr.append(td);
    }
    return tr;
  });
  table.tBodies[0].replaceChildren(...rows);
}

// The move under the pointer on the graph, else the board's: its class, the evaluation after
// it, and the engine's better move with its line.
function renderDetails() {
  const box = $('review-move');
  const ply = hovered ?? state.ply;
  const entry = entryAt(ply);
  box.replaceChildren();
  if (!entry) {
    box.textContent = current?.entries && ply === 0 ? 'The start of the game.' : '';
    return;
  }
  const cls = entry.class && CLASSES[entry.class];
  const head = document.createElement('strong');
  head.textContent = moveText(entry.move) + (cls ? cls.glyph : '');
  const parts = [head];
  const add = (text, className = '') => {
    const span = document.createElement('span');
    span.textContent = text;
    span.className = className;
    parts.push(span);
  };
  if (cls) add(cls.name, `class ${entry.class}`);
  add(`eval ${evalText(entry.after)} · White's chances ${percent(entry.before.whiteExpected)} → ${percent(entry.after.whiteExpected)}`);
  if (entry.best && entry.best.uci === uci(entry.move)) add("Marlet's choice");
  else if (entry.best) add(`${cls ? 'Better' : 'Marlet'}: ${lineText(chessAt(ply - 1), entry.best.pv)}`, 'line');
  box.replaceChildren(...parts);
}

export function renderReview() {
  const run = current;
  const running = !!run?.running;
  $('review-start').textContent = run && !running && !run.entries && run.progress && run.go === goLine(limit()) && run.evaluation === evaluation() ? 'Resume' : 'Review';
  $('review-start').disabled = running || state.reading;
  $('review-stop').disabled = !running || run.stopping;
  const p = run?.progress;
  $('review-progress').hidden = !run || (!!run.entries && !running);
  $('review-progress').max = p?.total || 1;
  $('review-progress').value = p ? p.done : 0;
  $('review-status').textContent = run ? progressText(run) : 'Review analyses every position of the game on the board.';
  $('review-results').hidden = !run?.entries;
  renderSummary(run);
  $('review-graph').hidden = !p;
  if (p && state.mode === 'review') {
    graph.show({
      values: values(run),
      marks: (run.entries || []).filter(e => e.class).map(e => ({ ply: e.ply, class: e.class })),
      moves: [null, ...run.game.moves],
      current: state.ply,
    });
  }
  renderDetails();
}

// Another tab, a new game or another search for the engine: the review stops, and can be
// resumed; a game whose moves changed is to be reviewed anew (what was searched stays known).
hooks.pauseReview = stop;
hooks.gameChanged = () => {
  if (current?.running) stop();
  current = null;
};

$('review-start').onclick = start;
$('review-stop').onclick = stop;
$('review-copy').onclick = copyPgn;
$('review-download').onclick = downloadPgn;
for (const id of ['review-depth', 'review-movetime']) $(id).addEventListener('input', () => renderReview());
for (const r of document.querySelectorAll('input[name="review-limit"]')) r.addEventListener('change', () => renderReview());

// For the page's tests.
export const reviewState = () => ({
  running: !!current?.running, complete: !!current?.entries, progress: current?.progress || null,
  searches: current?.review.searches ?? 0, moves: current?.review.positions.length - 1 || 0,
  classed: (current?.entries || []).filter(e => e.class).map(e => ({ ply: e.ply, move: moveText(e.move), class: e.class, best: e.best?.san })),
  summary: current?.summary || null,
});
export const reviewGraph = graph;
