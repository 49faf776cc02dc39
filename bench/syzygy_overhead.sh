#!/usr/bin/env bash
# What loaded tablebases cost a middlegame search: bench's middlegame positions searched to
# DEPTH on one thread (16 MB table, cleared before each), in turns without and with the test
# tables loaded, REPEAT times each. Prints each run's nodes and speed, the medians and their
# ratio. (The keys are drawn anew in every process, so the trees differ a little from run
# to run; the searches with tables must have probed nothing.)
#   usage: bench/syzygy_overhead.sh BINARY [DEPTH] [REPEAT]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$1
depth=${2:-14}
repeat=${3:-5}
mapfile -t fens < <(sed -n '/\/\/ Middlegames\./,/\/\/ Endgames\./p' src/uci/bench.cpp |
  sed -nE 's/^ *"([^"]+ [wb] [-KQkq]+ [-a-h0-9]+)",$/\1/p')
[ "${#fens[@]}" -gt 0 ] || { echo "no middlegame positions found" >&2; exit 1; }

# Total nodes and milliseconds of the last progress line of every search.
run() {
  {
    echo "setoption name Hash value 16"
    [ -z "$1" ] || echo "setoption name SyzygyPath value $1"
    for f in "${fens[@]}"; do printf 'ucinewgame\nposition fen %s\ngo depth %s\n' "$f" "$depth"; done
  } | "$binary" | awk '/^info depth/ { for (i = 1; i < NF; i++) { if ($i == "nodes") n = $(i + 1); if ($i == "time") t = $(i + 1);
                                                            if ($i == "tbhits") hits += $(i + 1) } }
                       /^bestmove/ { nodes += n; ms += t } END { printf "%d %d %d %d\n", nodes, ms, nodes * 1000 / (ms + 1), hits }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
without=() with=()
for ((r = 1; r <= repeat; r++)); do
  read -r n0 t0 s0 _ < <(run "")
  read -r n1 t1 s1 hits < <(run tests/data/syzygy)
  [ "$hits" = 0 ] || { echo "the middlegame searches probed the tables ($hits hits)" >&2; exit 1; }
  echo "run $r: without tables $n0 nodes in $t0 ms, $s0 nps; with tables $n1 nodes in $t1 ms, $s1 nps"
  without+=("$s0") with+=("$s1")
done
m0=$(printf '%s\n' "${without[@]}" | median)
m1=$(printf '%s\n' "${with[@]}" | median)
echo "median: without tables $m0 nps, with tables $m1 nps, ratio $(awk -v a="$m1" -v b="$m0" 'BEGIN { printf "%.3f", a / b }')"
