#!/usr/bin/env python3
"""Draws the charts of docs/speed.md from the tables on that page, so that a chart always
shows the figures beside it: run it after a table changes, and commit the SVG files it writes
into docs/. Needs gnuplot (Debian's gnuplot-nox: ./tools/install-deps.sh charts).
    usage: tools/speed_charts.py [DOCS_FOLDER]
"""
import os
import re
import subprocess
import sys

DOCS = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'docs')
PAGE = os.path.join(DOCS, 'speed.md')

# Each chart: the heading of its table, the columns it draws, and how.
#   lines: one line per value of `series`, `y` against `x`, with the ideal y = x when asked
#   bars:  one bar per row, `y` labelled by `label`
CHARTS = [
    dict(heading='Perft on several threads', kind='lines', x='threads', y='speed-up', series='position',
         ideal=True, title='Perft: speed-up by threads', xlabel='threads', ylabel='speed-up',
         out='speed-perft-threads.svg'),
    dict(heading='The search on several threads', kind='lines', x='threads', y='speed-up', series=None,
         y_title='time to depth 14', ratio_of=('nodes per second (median)', 'nodes per second'),
         ideal=True, title='Search: speed-up by threads', xlabel='threads', ylabel='speed-up against 1 thread',
         out='speed-search-threads.svg'),
    dict(heading='Against Ethereal', kind='bars', label='engine', y='nodes per CPU second (median)',
         title='Bench speed on one thread', ylabel='million nodes per CPU second', scale=1, rotate=True,
         out='speed-engines.svg'),
    dict(heading='The cluster', kind='bars', label='2 ranks x 2 threads against', y='Elo',
         title='2 ranks x 2 threads against the plain engine: bar and dot the Elo measured, whiskers its 95% interval',
         ylabel='Elo difference (cluster - plain)', scale=1, digits=1, out='speed-cluster.svg'),
]


def tables_by_heading(text):
    """The first table below each heading, as a list of rows of cells keyed by column."""
    tables = {}
    heading = None
    rows = None
    for line in text.split('\n') + ['']:
        m = re.match(r'^#{2,6} +(.+)$', line)
        if m:
            heading, rows = m.group(1).strip(), None
            continue
        if line.startswith('|') and heading and heading not in tables:
            cells = [c.strip() for c in line.strip().strip('|').split('|')]
            if rows is None:
                rows = [cells]
            elif not all(re.fullmatch(r':?-+:?', c) for c in cells):
                rows.append(cells)
            continue
        if rows is not None and heading not in tables:
            head, body = rows[0], rows[1:]
            tables[heading] = [dict(zip(head, r)) for r in body]
            rows = None
    return tables


def number(cell):
    m = re.search(r'-?[\d.]+', cell.replace(',', '').replace('+', '').replace('−', '-'))
    return float(m.group(0)) if m else None


def gnuplot(script):
    subprocess.run(['gnuplot'], input=script, text=True, check=True)


STYLE = '''set terminal svg size 640,400 dynamic font "sans,12" background "#ffffff"
set border 3
set tics nomirror
set grid ytics lc rgb "#dddddd"
set key left top
'''


def lines_chart(chart, rows, out):
    series = {}
    for r in rows:
        key = r.get(chart['series'], '') if chart['series'] else chart.get('y_title', chart['y'])
        x, y = number(r[chart['x']]), number(r[chart['y']])
        if x is not None and y is not None:
            series.setdefault(key, []).append((x, y))
    # A further column drawn as its ratio to its first row's value.
    if chart.get('ratio_of'):
        column, title = chart['ratio_of']
        first = number(rows[0][column])
        series[title] = [(number(r[chart['x']]), number(r[column]) / first) for r in rows]
    top = max(x for pts in series.values() for x, _ in pts)
    data = ''
    plots = []
    for name, pts in series.items():
        plots.append(f"'-' using 1:2 with linespoints lw 2 pt 7 title '{name}'")
        data += ''.join(f'{x} {y}\n' for x, y in sorted(pts)) + 'e\n'
    if chart.get('ideal'):
        plots.append("x with lines dt 2 lc rgb '#999999' title 'ideal'")
    gnuplot(STYLE + f'''set output "{out}"
set title "{chart['title']}"
set xlabel "{chart['xlabel']}"
set ylabel "{chart['ylabel']}"
set xrange [0:{top + 1}]
set yrange [0:{top + 1}]
plot {", ".join(plots)}
''' + data)


def bars_chart(chart, rows, out):
    """One bar a row; a cell such as "+77.7 +/- 30.1" gives the bar its error bar too."""
    pts = []
    for r in rows:
        cell = r[chart['y']]
        figures = re.findall(r'[-+−]?[\d.]+', cell.replace(',', ''))
        if not figures:
            continue
        y = float(figures[0].replace('−', '-')) * chart['scale']
        err = float(figures[1]) * chart['scale'] if '+/-' in cell or '±' in cell else 0.0
        pts.append((r[chart['label']].replace('`', ''), y, err))
    lowest = min(y - e for _, y, e in pts)
    highest = max(y + e for _, y, e in pts)
    pad = (max(highest, 0) - min(lowest, 0)) * 0.06
    data = ''.join(f'"{label}" {y} {e} {y + (e + pad) * (1 if y >= 0 else -1)}\n' for label, y, e in pts) + 'e\n'
    digits = chart.get('digits', 2)
    errors = any(e for _, _, e in pts)
    plots = ["'-' using 0:2:xtic(1) with boxes lc rgb \"#4a7ab5\""]
    if errors:
        plots.append("'' using 0:2:3 with yerrorbars lc rgb \"#333333\" pt 0")
    plots.append(f"'' using 0:4:(sprintf(\"%.{digits}f\", $2)) with labels")
    rotate = 'set xtics rotate by -20 font ",10"\nset bmargin 5' if chart.get('rotate') else 'set xtics font ",11"'
    gnuplot(STYLE + f'''set output "{out}"
set title "{chart['title']}" font ",11"
set ylabel "{chart['ylabel']}"
set style fill solid 0.8 border -1
set boxwidth 0.6
set yrange [{min(0, lowest) - 2 * pad}:{max(0, highest) + 2 * pad}]
set xzeroaxis lt -1
{rotate}
unset key
plot {", ".join(plots)}
''' + data * len(plots))


def main():
    with open(PAGE, encoding='utf-8') as f:
        tables = tables_by_heading(f.read())
    for chart in CHARTS:
        rows = tables.get(chart['heading'])
        out = os.path.join(DOCS, chart['out'])
        if not rows:
            print(f"no table under '{chart['heading']}': {chart['out']} not drawn")
            continue
        (lines_chart if chart['kind'] == 'lines' else bars_chart)(chart, rows, out)
        print(f'{chart["out"]}: {len(rows)} rows')


if __name__ == '__main__':
    main()
