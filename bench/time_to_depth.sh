#!/usr/bin/env bash
# Time to a fixed depth over bench's positions, for two builds side by side: each position
# is searched with "go depth DEPTH" on one thread and a 16 MB table cleared before it, by
# A and then by B, REPEAT times. Prints each build's median time per position (over the
# positions that have a move to search) and the sum of the per-position medians. With
# MULTIPV, both search that many lines.
#   usage: bench/time_to_depth.sh DEPTH BINARY_A BINARY_B [REPEAT] [MULTIPV]
set -euo pipefail
cd "$(dirname "$0")/.."

depth=$1
a=$2
b=$3
repeat=${4:-3}
multipv=${5:-1}
source bench/common.sh

# One line per position: the time field of the last progress line before its bestmove.
times() {
  {
    echo "setoption name Hash value 16"
    [ "$multipv" = 1 ] || echo "setoption name MultiPV value $multipv"
    for f in "${fens[@]}"; do
      echo "ucinewgame"
      echo "position fen $f"
      echo "go depth $depth"
    done
    # The end of the input ends the engine once the last search has answered.
  } | "$1" | awk '/^info depth/ { for (i = 1; i < NF; i++) if ($i == "time") t = $(i + 1) }
                  /^bestmove/ { if ($2 != "(none)") print t; else print "-" }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for ((r = 1; r <= repeat; r++)); do
  times "$a" >"$scratch/a.$r"
  times "$b" >"$scratch/b.$r"
done

# Per position, the median over the repeats; then the median and the sum over positions.
summary() {
  paste "$scratch/$1".* | awk '$1 != "-"' | while read -r line; do
    printf '%s\n' $line | median
  done >"$scratch/$1.med"
  echo "$2: median $(median <"$scratch/$1.med") ms per position, total $(awk '{ s += $1 } END { print s }' "$scratch/$1.med") ms over $(wc -l <"$scratch/$1.med") positions"
}
summary a "$a"
summary b "$b"
