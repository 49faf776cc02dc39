#!/usr/bin/env bash
# Single-thread search speed with the net against without it: for every processor build of
# marlet that is built (build/release*/marlet), "bench" and "bench nnue" in turns, beside
# Debian's Stockfish 15.1 ("stockfish bench 16 1 13 default depth", one thread), RUNS rounds
# (default 5). Speed is nodes per CPU second (perf stat's task-clock where perf counts it,
# else the child's user and system time). Prints every round, each engine's median and
# spread, and the ratios that matter as medians (and spreads) of the per-round ratios.
#   usage: bench/nnue_speed.sh [RUNS]
# Needs make build (and make build ARCH=x86-64-bmi2 for that build) and stockfish
# (apt-get install stockfish).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
names=()
cmds=()
add() { [ -x "$3" ] && { names+=("$1"); cmds+=("$2 $(realpath "$3")"); }; return 0; }
for arch in x86-64 x86-64-popcnt x86-64-bmi2; do
  dir=build/release$([ $arch = x86-64 ] || echo "-$arch")
  add "marlet-$arch" marlet "$dir/marlet"
  add "marlet-$arch-nnue" marlet-nnue "$dir/marlet"
done
[ "${#names[@]}" -gt 0 ] || { echo "no marlet engine (run make build)" >&2; exit 1; }
stockfish=$(command -v stockfish || echo /usr/games/stockfish)
add stockfish-15.1 stockfish "$stockfish"
[ -x "$stockfish" ] || echo "note: stockfish not found (apt-get install stockfish)" >&2

source bench/nps_rounds.sh

# One bench of engine i: prints its nodes per CPU second.
run_one() {
  local kind path ms nodes
  read -r kind path <<<"${cmds[$1]}"
  case $kind in
    marlet) ms=$(cpu_ms "$scratch/out" "$path" bench) ;;
    marlet-nnue) ms=$(cpu_ms "$scratch/out" "$path" bench nnue) ;;
    stockfish) ms=$(cd "$scratch" && cpu_ms "$scratch/out" "$path" bench 16 1 13 default depth) ;;
  esac
  if [ "$kind" = stockfish ]; then
    nodes=$(sed -nE 's/^Nodes searched *: *([0-9]+).*/\1/p' "$scratch/out")
  else
    nodes=$(sed -nE 's/^([0-9]+) nodes [0-9]+ nps$/\1/p' "$scratch/out")
  fi
  [ -n "$nodes" ] && [ "$ms" -gt 0 ] || { echo "${names[$1]}: no bench result" >&2; exit 1; }
  echo $((nodes * 1000 / ms))
}

rounds "$runs"
engine_table "$runs"
for arch in x86-64 x86-64-popcnt x86-64-bmi2; do
  ratio "marlet-$arch-nnue" "marlet-$arch"
  ratio "marlet-$arch-nnue" stockfish-15.1
  ratio "marlet-$arch" stockfish-15.1
done
