#!/usr/bin/env bash
# Time to a fixed depth over bench's positions for engines given as command lines (the MPI
# engine under mpirun beside the plain engine), each with its thread count: every position
# is searched with "go depth DEPTH" from a cleared table (HASH MB a process), by each engine
# in turn, REPEAT times. Prints each engine's median time per position (over the positions
# that have a move to search), the sum of the per-position medians, and its median nodes.
#   usage: bench/cluster_time_to_depth.sh DEPTH REPEAT HASH 'LABEL|THREADS|COMMAND' ...
#   e.g.   bench/cluster_time_to_depth.sh 16 3 64 '1x2|2|build/release/marlet' \
#            '2x2|2|mpirun --allow-run-as-root -np 2 --bind-to none build/mpi/marlet-mpi'
set -euo pipefail
cd "$(dirname "$0")/.."

depth=$1 repeat=$2 hash=$3
shift 3
source bench/common.sh

# One line per position: the time and nodes of the last progress line before its bestmove.
run() {
  local threads=$1 command=$2
  {
    echo "setoption name Hash value $hash"
    echo "setoption name Threads value $threads"
    echo "isready"
    for f in "${fens[@]}"; do
      echo "ucinewgame"
      echo "isready"
      echo "position fen $f"
      echo "go depth $depth"
    done
    echo "quit"
  } | sh -c "$command" 2>/dev/null |
    awk '/^info depth/ { for (i = 1; i < NF; i++) { if ($i == "time") t = $(i + 1); if ($i == "nodes") n = $(i + 1) } }
         /^bestmove/ { if ($2 != "(none)") print t, n; else print "-" }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for ((r = 1; r <= repeat; r++)); do
  k=0
  for engine in "$@"; do
    IFS='|' read -r label threads command <<<"$engine"
    run "$threads" "$command" >"$scratch/$k.$r"
    k=$((k + 1))
  done
done

k=0
for engine in "$@"; do
  IFS='|' read -r label threads command <<<"$engine"
  paste -d' ' "$scratch/$k".* | awk '$1 != "-"' | while read -r line; do
    echo "$line" | awk '{ for (i = 1; i <= NF; i += 2) print $i }' | median | tr '\n' ' '
    echo "$line" | awk '{ for (i = 2; i <= NF; i += 2) print $i }' | median
  done >"$scratch/$k.med"
  echo "$label: median $(awk '{ print $1 }' "$scratch/$k.med" | median) ms per position," \
    "total $(awk '{ s += $1 } END { print s }' "$scratch/$k.med") ms over $(wc -l <"$scratch/$k.med") positions," \
    "median nodes $(awk '{ print $2 }' "$scratch/$k.med" | median)"
  k=$((k + 1))
done
