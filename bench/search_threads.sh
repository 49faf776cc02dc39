#!/usr/bin/env bash
# The search on several threads: bench's positions (those with a move to search) searched
# with "go depth DEPTH" on 1 thread and on each of THREADS..., a 64 MB table cleared before
# each position, REPEAT rounds with the thread counts in turns. For each thread count prints
# the median over the rounds of the total time to the depth (the time field of each
# search's last progress line, summed over the positions), its speed-up against 1 thread,
# and the median nodes per second (all threads' nodes over that time).
#   usage: bench/search_threads.sh BINARY DEPTH REPEAT THREADS...
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$1
depth=$2
repeat=$3
shift 3
counts=(1 "$@")
source bench/common.sh

# The total time and nodes of one round on $1 threads.
round() {
  {
    echo "setoption name Hash value 64"
    echo "setoption name Threads value $1"
    for f in "${fens[@]}"; do
      echo "ucinewgame"
      echo "position fen $f"
      echo "go depth $depth"
    done
  } | "$binary" | awk '/^info depth/ { for (i = 1; i < NF; i++) { if ($i == "time") t = $(i + 1); if ($i == "nodes") n = $(i + 1) } }
                       /^bestmove/ { if ($2 != "(none)") { time += t; nodes += n } }
                       END { print time, nodes }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for ((r = 1; r <= repeat; r++)); do
  for t in "${counts[@]}"; do round "$t" >>"$scratch/$t"; done
done
base=$(awk '{ print $1 }' "$scratch/1" | median)
printf '| threads | time to depth %s (ms, median) | speed-up | nodes per second (median) |\n|---|---|---|---|\n' "$depth"
for t in "${counts[@]}"; do
  ms=$(awk '{ print $1 }' "$scratch/$t" | median)
  nps=$(awk '{ printf "%.0f\n", ($1 > 0 ? $2 * 1000 / $1 : 0) }' "$scratch/$t" | median)
  printf '| %s | %s | %.2f | %s |\n' "$t" "$ms" "$(awk -v a="$base" -v b="$ms" 'BEGIN { print a / b }')" "$nps"
done
