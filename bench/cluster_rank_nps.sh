#!/usr/bin/env bash
# Nodes per second of each rank of the MPI engine: every engine, given as a command line
# that passes MARLET_CLUSTER_STATS=1 to its ranks (mpirun -x MARLET_CLUSTER_STATS=1 ...),
# searches four of bench's middlegame positions for SECONDS each on 2 threads and 64 MB a
# rank, REPEAT times; prints each rank's median nodes per second over the rounds (its own
# nodes over the time it searched, as its statistics line at the end says).
#   usage: bench/cluster_rank_nps.sh SECONDS REPEAT 'LABEL|COMMAND' ...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=$1 repeat=$2
shift 2
source bench/common.sh
positions=("${fens[@]:10:4}")

for engine in "$@"; do
  IFS='|' read -r label command <<<"$engine"
  scratch=$(mktemp)
  for ((r = 1; r <= repeat; r++)); do
    {
      echo "setoption name Hash value 64"
      echo "setoption name Threads value 2"
      echo "isready"
      for f in "${positions[@]}"; do
        echo "position fen $f"
        echo "go movetime $((seconds * 1000))"
        sleep $((seconds + 1))
      done
      echo "quit"
    } | sh -c "$command" 2>&1 >/dev/null |
      sed -nE 's/^cluster rank ([0-9]+) of [0-9]+: .* \(([0-9]+) nps\).*/\1 \2/p' >>"$scratch"
  done
  for rank in $(awk '{ print $1 }' "$scratch" | sort -n | uniq); do
    echo "$label rank $rank: median $(awk -v r="$rank" '$1 == r { print $2 }' "$scratch" | median) nps"
  done
  rm -f "$scratch"
done
