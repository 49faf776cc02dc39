# What the search benchmarks share; sourced from bench/ scripts run at the repository root.

# fens: the bench positions, read from the engine's own list.
mapfile -t fens < <(sed -nE 's/^ *"([^"]+ [wb] [-KQkq]+ [-a-h0-9]+)",$/\1/p' src/uci/bench.cpp)
[ "${#fens[@]}" -gt 0 ] || { echo "no bench positions found" >&2; exit 1; }

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
