#!/usr/bin/env bash
# Single-thread search speed of marlet's bench beside Ethereal 12's bench: every processor
# build of marlet that is built (build/release*/marlet) and every Ethereal found (Debian's
# ethereal-chess, and Ethereal-pext and Ethereal-popcnt, Ethereal 12.00 built from its
# published source with its own makefile for this processor, in PEERS, default build/peers),
# run in turns, RUNS
# rounds (default 5). Speed is nodes per CPU second (perf stat's task-clock where perf
# counts it, else the user and system time of the child), which a shared machine disturbs
# less than the wall clock. Prints every round, then each engine's median and spread and
# the ratios that matter, as medians (and spreads) of the per-round ratios.
#   usage: bench/bench_vs_ethereal.sh [RUNS] [MARLET_BINARY]
# With MARLET_BINARY only that engine stands for marlet. Needs make build (and make build
# ARCH=x86-64-popcnt, ARCH=x86-64-bmi2 for those builds) and ethereal-chess (apt-get
# install ethereal-chess).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
peers=${PEERS:-build/peers}
names=()
cmds=()
add() { [ -x "$2" ] && { names+=("$1"); cmds+=("$(realpath "$2")"); }; return 0; }
if [ $# -ge 2 ]; then
  [ -x "$2" ] || { echo "no engine binary at $2" >&2; exit 1; }
  add marlet "$2"
else
  add marlet-x86-64 build/release/marlet
  add marlet-x86-64-popcnt build/release-x86-64-popcnt/marlet
  add marlet-x86-64-bmi2 build/release-x86-64-bmi2/marlet
fi
[ "${#names[@]}" -gt 0 ] || { echo "no marlet engine (run make build)" >&2; exit 1; }
debian=$(command -v ethereal-chess || echo /usr/games/ethereal-chess)
add ethereal-debian "$debian"
add ethereal-popcnt "$peers/Ethereal-popcnt"
add ethereal-pext "$peers/Ethereal-pext"
[ -x "$debian" ] || echo "note: ethereal-chess not found (apt-get install ethereal-chess)" >&2
[ -x "$peers/Ethereal-pext" ] ||
  echo "note: no $peers/Ethereal-pext (Ethereal 12.00 built for this processor)" >&2

source bench/nps_rounds.sh

# One bench of engine i: prints its nodes per CPU second.
run_one() {
  local name=${names[$1]} cmd=${cmds[$1]} ms nodes
  if [[ $name == marlet* ]]; then
    ms=$(cpu_ms "$scratch/out" "$cmd" bench)
    nodes=$(sed -nE 's/^([0-9]+) nodes [0-9]+ nps$/\1/p' "$scratch/out")
  else
    # Ethereal's bench writes nothing but its own output; it runs in a scratch folder.
    ms=$(cd "$scratch" && cpu_ms "$scratch/out" "$cmd" bench)
    nodes=$(sed -nE 's/^Nodes +: +([0-9]+).*/\1/p' "$scratch/out")
  fi
  [ -n "$nodes" ] && [ "$ms" -gt 0 ] || { echo "$name: no bench result" >&2; exit 1; }
  echo $((nodes * 1000 / ms))
}

rounds "$runs"
engine_table "$runs"
for m in "${names[@]}"; do
  [[ $m == marlet* ]] || continue
  for e in ethereal-debian ethereal-popcnt ethereal-pext; do ratio "$m" "$e"; done
done
ratio marlet-x86-64-popcnt marlet-x86-64
ratio marlet-x86-64-bmi2 marlet-x86-64
