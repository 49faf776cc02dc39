# What the nodes-per-CPU-second benchmarks share; sourced from bench/ scripts run at the
# repository root, after they have listed their engines in names[] and defined
# run_one I, which prints engine I's nodes per CPU second (cpu_ms helps it).

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# CPU time (perf stat's task-clock where perf counts it, else the child's user and system
# time): a shared machine disturbs it less than the wall clock.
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

# rounds RUNS: every engine once a round, in turns, RUNS rounds; prints each round.
rounds() {
  local r i v line
  n=${#names[@]}
  for ((r = 1; r <= $1; r++)); do
    line="round $r:"
    for ((i = 0; i < n; i++)); do
      v=$(run_one $i)
      echo "$v" >>"$scratch/nps.$i"
      line+=" ${names[$i]} $v"
    done
    echo "$line"
  done
}

# stats FILE: median, min and max of a column of numbers.
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }
index_of() {
  local i
  for ((i = 0; i < n; i++)); do [ "${names[$i]}" = "$1" ] && { echo $i; return; }; done
  echo -1
}

# engine_table: each engine's median and spread; then the head of the ratios' table.
engine_table() {
  local i m lo hi
  echo
  echo "| engine | nodes per CPU second, median (min-max) |"
  echo "|---|---|"
  for ((i = 0; i < n; i++)); do
    read -r m lo hi < <(stats "$scratch/nps.$i")
    awk -v e="${names[$i]}" -v m="$m" -v lo="$lo" -v hi="$hi" \
      'BEGIN { printf "| %s | %.2f M (%.2f-%.2f) |\n", e, m / 1e6, lo / 1e6, hi / 1e6 }'
  done
  echo
  echo "| ratio, per round | median (min-max) over $1 rounds |"
  echo "|---|---|"
}

# ratio A B: the median and spread of A's speed over B's, round by round (nothing when
# either engine is missing).
ratio() {
  local a b m lo hi
  a=$(index_of "$1")
  b=$(index_of "$2")
  [ "$a" -ge 0 ] && [ "$b" -ge 0 ] || return 0
  paste "$scratch/nps.$a" "$scratch/nps.$b" | awk '{ print $1 / $2 }' >"$scratch/ratio"
  read -r m lo hi < <(stats "$scratch/ratio")
  awk -v t="$1 / $2" -v m="$m" -v lo="$lo" -v hi="$hi" 'BEGIN { printf "| %s | %.2f (%.2f-%.2f) |\n", t, m, lo, hi }'
}
