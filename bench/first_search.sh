#!/usr/bin/env bash
# The first search of a fresh process against its second: each run starts the engine and
# sends, without "isready", "position startpos", "go depth DEPTH", "ucinewgame",
# "position startpos", "go depth DEPTH". The first search runs while the table's fresh pages
# are still being committed, the second on a committed table; both search the same tree.
# Prints the median, lowest and highest time of each (the time field of its last progress
# line) over RUNS processes, and whether the first search's median lies within twice the
# second's plus 5 ms. With several binaries, the runs take them in turns.
#   usage: bench/first_search.sh [RUNS] [DEPTH] BINARY...
set -euo pipefail
runs=${1:-20}
depth=${2:-10}
shift 2 || true
[ $# -gt 0 ] || set -- build/release/marlet

# The two times of one process.
two_times() {
  printf 'position startpos\ngo depth %s\nucinewgame\nposition startpos\ngo depth %s\n' "$depth" "$depth" |
    "$1" | awk '/^info depth/ { for (i = 1; i < NF; i++) if ($i == "time") t = $(i + 1) }
                /^bestmove/ { printf "%s ", t } END { print "" }'
}

stats() {  # median, low and high of the numbers on standard input
  sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                    printf "%s %s %s\n", m, v[1], v[NR] }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for ((r = 1; r <= runs; r++)); do
  i=0
  for b in "$@"; do
    two_times "$b" >>"$scratch/$i"
    i=$((i + 1))
  done
done
printf '%-40s %22s %22s  %s\n' "binary" "first: median (range)" "second: median (range)" "first <= 2 x second + 5"
i=0
for b in "$@"; do
  read -r m1 l1 h1 < <(awk '{ print $1 }' "$scratch/$i" | stats)
  read -r m2 l2 h2 < <(awk '{ print $2 }' "$scratch/$i" | stats)
  ok=$(awk -v a="$m1" -v b="$m2" 'BEGIN { print (a <= 2 * b + 5) ? "yes" : "no" }')
  printf '%-40s %8s ms (%s-%s) %8s ms (%s-%s)  %s\n' "$b" "$m1" "$l1" "$h1" "$m2" "$l2" "$h2" "$ok"
  i=$((i + 1))
done
