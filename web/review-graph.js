// The review's graph (uPlot): White's chances over the game, one point a position from the
// start, as the share of the plot below the line (White's, light) and above it (Black's,
// dark), so a game that turns shows where it turned. The classed moves are dots of their
// class's colour; the board's position is a line across; a click goes to the position
// under the pointer.
import uPlot from 'uplot';

// Three hues that stay apart, also for eyes that tell red from green badly: sky blue, amber, red.
export const CLASS_COLOURS = { inaccuracy: '#3d9bd6', mistake: '#e69f00', blunder: '#d8342a' };
const HEIGHT = 190;
const INK = '#5f6b76';

export class EvalGraph {
  // onPick(ply): a click on the graph; onHover(ply or null): the pointer over a position.
  constructor(element, { onPick, onHover }) {
    this.element = element;
    this.onPick = onPick;
    this.onHover = onHover;
    this.plot = null;
    this.data = [[0], [null], [null], [null], [null]];
    this.moves = [];
    this.current = 0;
    new ResizeObserver(() => this.resize()).observe(element);
  }

  // values: White's expected score (0 to 1) after each ply, the start first, null where it
  // is not known yet; marks: [{ ply, class }]; moves: the game's moves ({ number, color }),
  // the first at 1; current: the board's ply.
  show({ values, marks, moves, current }) {
    const xs = values.map((_, i) => i);
    const ys = values.map(v => (v === null ? null : Math.round(v * 1000) / 10));
    const dots = Object.keys(CLASS_COLOURS).map(cls => {
      const at = values.map(() => null);
      for (const m of marks) if (m.class === cls && ys[m.ply] !== null) at[m.ply] = ys[m.ply];
      return at;
    });
    this.data = [xs, ys, ...dots];
    this.moves = moves;
    this.current = current;
    if (!this.plot) this.create();
    else this.plot.setData(this.data);
  }

  // The board's position moved: only the line across is drawn anew.
  mark(current) {
    if (current === this.current) return;
    this.current = current;
    this.plot?.redraw(false);
  }

  create() {
    const width = this.element.clientWidth;
    if (!width) return;
    const last = () => Math.max(1, this.data[0].length - 1);
    const opts = {
      width, height: HEIGHT,
      padding: [10, 12, 0, 0],
      legend: { show: false },
      cursor: { y: false, points: { show: false }, drag: { x: false, y: false, setScale: false } },
      scales: { x: { time: false, range: () => [0, last()] }, y: { range: [0, 100] } },
      axes: [
        {
          stroke: INK, font: '12px system-ui, sans-serif', size: 30, gap: 4,
          grid: { show: false }, ticks: { stroke: '#d5dbe1', size: 4 },
          splits: () => this.ticks(),
          values: (u, splits) => splits.map(p => (this.moves[p] ? String(this.moves[p].number) : '')),
        },
        {
          stroke: INK, font: '12px system-ui, sans-serif', size: 44, gap: 4,
          splits: () => [0, 25, 50, 75, 100], values: (u, splits) => splits.map(v => v + '%'),
          grid: { stroke: 'rgba(255,255,255,0.12)', width: 1 }, ticks: { show: false },
        },
      ],
      series: [
        {},
        { label: "White's chances", stroke: '#8a949e', width: 1.5, fill: '#fbfbf8', fillTo: 0, points: { show: false } },
        ...Object.entries(CLASS_COLOURS).map(([cls, colour]) => ({
          label: cls, stroke: colour, paths: () => null,
          points: { show: true, size: cls === 'blunder' ? 12 : 10, width: 2, stroke: '#ffffff', fill: colour },
        })),
      ],
      hooks: {
        // Black's share: the plot dark behind White's light area.
        drawClear: [u => {
          const { left, top, width: w, height: h } = u.bbox;
          u.ctx.fillStyle = '#3d4247';
          u.ctx.fillRect(left, top, w, h);
        }],
        // The even line, and the board's position.
        draw: [u => {
          const { left, top, width: w, height: h } = u.bbox;
          const ctx = u.ctx;
          ctx.save();
          ctx.lineWidth = Math.max(1, devicePixelRatio);
          ctx.strokeStyle = 'rgba(127,127,127,0.8)';
          ctx.setLineDash([4 * devicePixelRatio, 4 * devicePixelRatio]);
          const mid = Math.round(u.valToPos(50, 'y', true)) + 0.5;
          ctx.beginPath();
          ctx.moveTo(left, mid);
          ctx.lineTo(left + w, mid);
          ctx.stroke();
          ctx.setLineDash([]);
          ctx.strokeStyle = 'rgba(47, 160, 100, 0.75)';
          ctx.lineWidth = 2 * devicePixelRatio;
          const x = Math.round(u.valToPos(this.current, 'x', true));
          ctx.beginPath();
          ctx.moveTo(x, top);
          ctx.lineTo(x, top + h);
          ctx.stroke();
          ctx.restore();
        }],
        setCursor: [u => this.onHover(u.cursor.left >= 0 ? this.plyAt(u.cursor.left) : null)],
      },
    };
    this.plot = new uPlot(opts, this.data, this.element);
    this.plot.over.addEventListener('click', e => {
      const ply = this.plyAt(e.clientX - this.plot.over.getBoundingClientRect().left);
      if (ply !== null) this.onPick(ply);
    });
    this.plot.over.addEventListener('mouseleave', () => this.onHover(null));
  }

  // The plies of White's moves whose number is a multiple of a step that leaves at most a
  // dozen of them (Black's where White has none).
  ticks() {
    const plies = this.moves.map((m, p) => p).filter(p => this.moves[p]);
    const white = plies.filter(p => this.moves[p].color === 'w');
    const mine = white.length ? white : plies;
    const step = [1, 2, 5, 10, 20, 50, 100].find(s => mine.length / s <= 12) || 200;
    return mine.filter(p => this.moves[p].number % step === 0);
  }

  // The ply nearest to a point across the plot (its pixels from the plot's left).
  plyAt(left) {
    if (!this.plot || left === null || left < 0) return null;
    const ply = Math.round(this.plot.posToVal(left, 'x'));
    return Math.max(0, Math.min(this.data[0].length - 1, ply));
  }

  resize() {
    const width = this.element.clientWidth;
    if (!width) return;
    if (!this.plot) this.create();
    else if (width !== this.plot.width) this.plot.setSize({ width, height: HEIGHT });
  }

  // For the page's tests: where a position's point is on the screen (and the plot's top and
  // bottom), and the colour drawn there ([r, g, b, a]).
  pointOf(ply) {
    const u = this.plot;
    if (!u || this.data[1][ply] === null) return null;
    const box = u.over.getBoundingClientRect();
    return { x: box.left + u.valToPos(ply, 'x'), y: box.top + u.valToPos(this.data[1][ply], 'y'), top: box.top, bottom: box.bottom };
  }

  colourAt(ply) {
    const u = this.plot;
    if (!u || this.data[1][ply] === null) return null;
    const x = Math.round(u.valToPos(ply, 'x', true)), y = Math.round(u.valToPos(this.data[1][ply], 'y', true));
    return [...u.ctx.getImageData(x, y, 1, 1).data];
  }
}
