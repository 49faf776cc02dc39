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

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
use_perf=no
perf stat -x, -e task-clock -o "$scratch/probe" true >/dev/null 2>&1 && use_perf=yes

# cpu_ms OUT CMD...: runs CMD with its output in OUT and prints its CPU milliseconds.
cpu_ms() {
  local out=$1
  shift
  if [ $use_perf = yes ]; then
    perf stat -x, -e task-clock -o "$scratch/stat" "$@" >"$out" 2>/dev/null
    awk -F, '/task-clock/ { printf "%d\n", $1 }' "$scratch/stat"
  else
    /usr/bin/time -f '%U %S' -o "$scratch/stat" "$@" >"$out" 2>/dev/null
    awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$scratch/stat"
  fi
}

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

n=${#names[@]}
for ((r = 1; r <= runs; r++)); do
  line="round $r:"
  for ((i = 0; i < n; i++)); do
    v=$(run_one $i)
    echo "$v" >>"$scratch/nps.$i"
    line+=" ${names[$i]} $v"
  done
  echo "$line"
done

# stats FILE: median, min and max of a column of numbers.
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }
index_of() {
  local i
  for ((i = 0; i < n; i++)); do [ "${names[$i]}" = "$1" ] && { echo $i; return; }; done
  echo -1
}

echo
echo "| engine | nodes per CPU second, median (min-max) |"
echo "|---|---|"
for ((i = 0; i < n; i++)); do
  read -r m lo hi < <(stats "$scratch/nps.$i")
  awk -v e="${names[$i]}" -v m="$m" -v lo="$lo" -v hi="$hi" \
    'BEGIN { printf "| %s | %.2f M (%.2f-%.2f) |\n", e, m / 1e6, lo / 1e6, hi / 1e6 }'
done

echo
echo "| ratio, per round | median (min-max) over $runs rounds |"
echo "|---|---|"
ratio() {
  local a b m lo hi
  a=$(index_of "$1")
  b=$(index_of "$2")
  [ "$a" -ge 0 ] && [ "$b" -ge 0 ] || return 0
  paste "$scratch/nps.$a" "$scratch/nps.$b" | awk '{ print $1 / $2 }' >"$scratch/ratio"
  read -r m lo hi < <(stats "$scratch/ratio")
  awk -v t="$1 / $2" -v m="$m" -v lo="$lo" -v hi="$hi" 'BEGIN { printf "| %s | %.2f (%.2f-%.2f) |\n", t, m, lo, hi }'
}
for m in "${names[@]}"; do
  [[ $m == marlet* ]] || continue
  for e in ethereal-debian ethereal-popcnt ethereal-pext; do ratio "$m" "$e"; done
done
ratio marlet-x86-64-popcnt marlet-x86-64
ratio marlet-x86-64-bmi2 marlet-x86-64
