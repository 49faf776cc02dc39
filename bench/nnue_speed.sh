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

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
use_perf=no
perf stat -x, -e task-clock -o "$scratch/probe" true >/dev/null 2>&1 && use_perf=yes

# cpu_ms OUT CMD...: runs CMD with its output (standard output and error) in OUT and prints
# its CPU milliseconds.
cpu_ms() {
  local out=$1
  shift
  if [ $use_perf = yes ]; then
    perf stat -x, -e task-clock -o "$scratch/stat" "$@" >"$out" 2>&1
    awk -F, '/task-clock/ { printf "%d\n", $1 }' "$scratch/stat"
  else
    /usr/bin/time -f '%U %S' -o "$scratch/stat" "$@" >"$out" 2>&1
    awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$scratch/stat"
  fi
}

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
for arch in x86-64 x86-64-popcnt x86-64-bmi2; do
  ratio "marlet-$arch-nnue" "marlet-$arch"
  ratio "marlet-$arch-nnue" stockfish-15.1
  ratio "marlet-$arch" stockfish-15.1
done
