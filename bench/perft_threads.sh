#!/usr/bin/env bash
# Perft speed by thread count: the start position to depth 7 and Kiwipete to depth 6, at
# 1, 2, 4, 8 and nproc threads (or the counts given), RUNS times each (default 3). Prints
# the median leaves per second and the speed-up over one thread.
#   usage: bench/perft_threads.sh [RUNS] [THREAD COUNTS...]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
shift || true
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(1 2 4 8 "$(nproc)")
marlet=build/release/marlet
[ -x "$marlet" ] || { echo "no engine binary at $marlet (run make build)" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

positions=("startpos|7" "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -|6")
echo "| position | depth | threads | median nps | speed-up | target 0.9 x N |"
echo "|---|---|---|---|---|---|"
for p in "${positions[@]}"; do
  where=${p%|*}
  depth=${p#*|}
  one=
  for n in "${counts[@]}"; do
    nps=$(for ((r = 1; r <= runs; r++)); do
      printf 'setoption name Threads value %s\nposition %s\nperft %s\nquit\n' "$n" "$where" "$depth" |
        "$marlet" | sed -nE 's/^perft.*nps: ([0-9]+).*/\1/p'
    done | median)
    [ -n "$one" ] || one=$nps
    awk -v w="${where%% *}" -v d="$depth" -v n="$n" -v x="$nps" -v o="$one" \
      'BEGIN { printf "| %s | %d | %d | %.0f | %.2f | %.1f |\n", (w == "startpos" ? "start" : "Kiwipete"), d, n, x, x / o, 0.9 * n }'
  done
done
