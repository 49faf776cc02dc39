#!/usr/bin/env bash
# Single-thread search speed of marlet's bench beside Debian's Ethereal's bench, run in turns
# RUNS times each (default 5). Prints every run's nps, the medians and their ratio.
#   usage: bench/bench_vs_ethereal.sh [RUNS] [MARLET_BINARY]
# Needs the Release build (make build) and ethereal-chess (apt-get install ethereal-chess).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
marlet=${2:-build/release/marlet}
ethereal=$(command -v ethereal-chess || echo /usr/games/ethereal-chess)
[ -x "$marlet" ] || { echo "no engine binary at $marlet (run make build)" >&2; exit 1; }
[ -x "$ethereal" ] || { echo "ethereal-chess not found (apt-get install ethereal-chess)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

marlet_nps=()
ethereal_nps=()
for ((i = 1; i <= runs; i++)); do
  m=$("$marlet" bench | sed -nE 's/^([0-9]+) nodes ([0-9]+) nps$/\2/p')
  e=$(cd "$scratch" && "$ethereal" bench 2>/dev/null | sed -nE 's/^NPS +: +([0-9]+).*/\1/p')
  echo "run $i: marlet $m nps, ethereal $e nps"
  marlet_nps+=("$m")
  ethereal_nps+=("$e")
done
mm=$(printf '%s\n' "${marlet_nps[@]}" | median)
em=$(printf '%s\n' "${ethereal_nps[@]}" | median)
echo "median: marlet $mm nps, ethereal $em nps, ratio $(awk -v a="$mm" -v b="$em" 'BEGIN { printf "%.2f", a / b }')"
