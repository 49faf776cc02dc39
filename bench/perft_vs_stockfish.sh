#!/usr/bin/env bash
# Single-thread perft speed of marlet beside Debian's Stockfish ("go perft": no hashing,
# bulk counting at the last ply), on the start position to depth 7 and on the
# "r3k2r/p1ppqpb1/..." middle-game position to depth 5, RUNS times each (default 5).
# Prints every run's Mnps and, per position, the medians and their ratio.
#   usage: bench/perft_vs_stockfish.sh [RUNS] [MARLET_BINARY]
# Needs the Release build (make build) and stockfish (apt-get install stockfish).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
marlet=${2:-build/release/marlet}
stockfish=$(command -v stockfish || echo /usr/games/stockfish)
[ -x "$marlet" ] || { echo "no engine binary at $marlet (run make build)" >&2; exit 1; }
[ -x "$stockfish" ] || { echo "stockfish not found (apt-get install stockfish)" >&2; exit 1; }

positions=(
  "startpos|7|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
  "kiwipete|5|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
)

now_ns() { date +%s%N; }

# Sends "$2" to the engine on fd pair $1 and waits for a line matching $3; prints
# "<leaves> <nanoseconds>", the leaf count taken from the matched line by sed script $4.
timed_command() {
  local -n io=$1
  local line start
  start=$(now_ns)
  echo "$2" >&"${io[1]}"
  while IFS= read -r line <&"${io[0]}"; do
    if [[ $line =~ $3 ]]; then
      echo "$(sed -E "$4" <<<"$line") $(($(now_ns) - start))"
      return
    fi
  done
  echo "engine closed its output" >&2
  exit 1
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

coproc MARLET { "$marlet"; }
# bash warns about a second coprocess, which works all the same.
{ coproc STOCKFISH { "$stockfish"; }; } 2>/dev/null
echo "uci" >&"${STOCKFISH[1]}"
echo "setoption name Threads value 1" >&"${STOCKFISH[1]}"
timed_command STOCKFISH "isready" '^readyok' 's/.*/0/' >/dev/null
timed_command MARLET "isready" '^readyok' 's/.*/0/' >/dev/null

for entry in "${positions[@]}"; do
  IFS='|' read -r name depth fen <<<"$entry"
  echo "position fen $fen" >&"${MARLET[1]}"
  echo "position fen $fen" >&"${STOCKFISH[1]}"
  m_list=() s_list=()
  for ((i = 1; i <= runs; i++)); do
    read -r m_nodes m_ns < <(timed_command MARLET "perft $depth" '^perft\(' 's/^perft\([0-9]+\)=([0-9]+),.*/\1/')
    read -r s_nodes s_ns < <(timed_command STOCKFISH "go perft $depth" '^Nodes searched' 's/^Nodes searched: ([0-9]+).*/\1/')
    [ "$m_nodes" = "$s_nodes" ] || { echo "$name: counts differ: marlet $m_nodes, stockfish $s_nodes" >&2; exit 1; }
    m=$(awk -v n="$m_nodes" -v t="$m_ns" 'BEGIN {printf "%.1f", n * 1000 / t}')
    s=$(awk -v n="$s_nodes" -v t="$s_ns" 'BEGIN {printf "%.1f", n * 1000 / t}')
    echo "$name depth $depth run $i: $m_nodes leaves, marlet $m Mnps, stockfish $s Mnps"
    m_list+=("$m") s_list+=("$s")
  done
  m_med=$(printf '%s\n' "${m_list[@]}" | median)
  s_med=$(printf '%s\n' "${s_list[@]}" | median)
  awk -v n="$name" -v m="$m_med" -v s="$s_med" \
    'BEGIN {printf "%s median: marlet %.1f Mnps, stockfish %.1f Mnps, ratio %.2f\n", n, m, s, m / s}'
done

echo "quit" >&"${MARLET[1]}"
echo "quit" >&"${STOCKFISH[1]}"
wait
