#!/usr/bin/env bash
# The Windows engine under Wine: it names only system DLLs, answers "uci" with its name,
# counts perft suite positions right, prints the README's bench signature (the keys are the
# same as on Linux), answers go with a legal move, answers "stop" during go infinite, and
# refuses a Hash the machine cannot hold, and, with tablebase support, probes the tables as
# the Linux engine does. Legal moves come from the Linux engine's divide.
#   usage: tests/build/windows_engine.sh MARLET_EXE LINUX_MARLET README SUITE_EPD [TABLES POSITIONS]
set -euo pipefail
# A step that fails without a word of its own (Wine itself, under load) still names itself.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND exited with status $?" >&2' ERR
exe=$1
linux=$2
readme=$3
suite=$4
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(dirname "$(realpath "$exe")")/wine-prefix}
fail() { echo "FAIL: $*" >&2; exit 1; }
# The engine's output without the carriage returns of Windows text mode.
run() { wine "$exe" "$@" 2>/dev/null | tr -d '\r'; }
legal_moves() { printf '%s\ndivide 1\nquit\n' "$1" | "$linux" | sed -nE 's/^([a-h][1-8][a-h][1-8][nbrq]?) [0-9]+$/\1/p'; }

dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll | ntdll.dll) ;;
    *) fail "marlet.exe needs $dll, which Windows does not have" ;;
  esac
done <<<"$dlls"

reply=$(printf 'uci\nquit\n' | run)
grep -qx 'id name Marlet 0.3 NO-POPCNT' <<<"$reply" || fail "uci answered: $reply"

# A few suite positions to depth 4 (the start position to 5).
n=0
while IFS= read -r line && [ $n -lt 6 ]; do
  fen=${line%% ;*}
  depth=$([ $n -eq 0 ] && echo 5 || echo 4)
  expected=$(sed -nE "s/.*;D$depth ([0-9]+).*/\1/p" <<<"$line")
  [ -n "$expected" ] || continue
  got=$(printf 'position fen %s\nperft %s\nquit\n' "$fen" "$depth" | run | sed -nE 's/^perft\([0-9]+\)=([0-9]+),.*/\1/p')
  [ "$got" = "$expected" ] || fail "perft $depth of $fen: $got, expected $expected"
  n=$((n + 1))
done <"$suite"

signature=$(sed -nE 's/^Bench signature: ([0-9]+) nodes.*/\1/p' "$readme")
last=$(run bench | tail -n 1)
[[ $last =~ ^([0-9]+)\ nodes\ [0-9]+\ nps$ ]] || fail "bench's last line is '$last'"
[ "${BASH_REMATCH[1]}" = "$signature" ] || fail "bench gave ${BASH_REMATCH[1]} nodes, the README says $signature"
nnue_signature=$(sed -nE 's/^NNUE bench signature: ([0-9]+) nodes.*/\1/p' "$readme")
last=$(run bench nnue | tail -n 1)
[[ $last =~ ^([0-9]+)\ nodes\ [0-9]+\ nps$ ]] || fail "bench nnue's last line is '$last'"
[ "${BASH_REMATCH[1]}" = "$nnue_signature" ] ||
  fail "bench nnue gave ${BASH_REMATCH[1]} nodes, the README says $nnue_signature"

position="position startpos moves e2e4 c7c5 g1f3"
answer=$(printf '%s\ngo depth 8\nquit\n' "$position" | run | sed -nE 's/^bestmove (\S+).*/\1/p')
grep -qx -- "$answer" <<<"$(legal_moves "$position")" || fail "go answered '$answer'"

# go infinite waits for stop; the end of input after it ends the program.
answer=$( (printf '%s\ngo infinite\n' "$position"; sleep 1; printf 'stop\n'; sleep 1) | run | sed -nE 's/^bestmove (\S+).*/\1/p')
grep -qx -- "$answer" <<<"$(legal_moves "$position")" || fail "stop during go infinite answered '$answer'"

# More than the machine holds is refused, and the table in force stays.
available_mb=$(($(sed -nE 's/^MemAvailable: *([0-9]+) kB/\1/p' /proc/meminfo) / 1024))
if [ "$available_mb" -lt 32000 ]; then
  reply=$(printf 'setoption name Hash value 32768\nquit\n' | run)
  grep -q '^info string hash 32768 MB refused: ' <<<"$reply" || fail "Hash 32768 was not refused: $reply"
  grep -qx 'hash=128MB' <<<"$(tail -n 1 <<<"$reply")" || fail "the table in force did not stay: $reply"
fi
# The same tables give the same searches: every line but its time and speed, and the answer.
probes=""
if [ $# -ge 6 ]; then
  positions=$6
  session() {
    echo "setoption name SyzygyPath value $1"
    grep -v '^#' "$positions" | cut -d';' -f1 | while read -r fen; do printf 'position fen %s\ngo depth 7\n' "$fen"; done
    echo quit
  }
  strip() { sed -E 's/ time [0-9]+ nps [0-9]+//' | grep -E '^(info|bestmove)'; }
  windows_tables=$(winepath -w "$(realpath "$5")" 2>/dev/null)
  reply=$(printf 'setoption name SyzygyPath value %s\nquit\n' "$windows_tables" | run | tail -n 1)
  if [ "$reply" = "info string this build has no tablebase support: SyzygyPath ignored" ]; then
    probes=", no tablebase support"
  else
    expected=$(session "$(realpath "$5")" | "$linux" | strip)
    got=$(session "$windows_tables" | run | strip)
    [ "$(grep -c '^bestmove' <<<"$expected")" -ge 15 ] || fail "the Linux engine's tablebase session: $expected"
    [ "$got" = "$expected" ] || fail "the tables searched otherwise: $(diff <(echo "$expected") <(echo "$got") | head -n 8)"
    probes=", the same tablebase searches"
  fi
fi
echo "Windows engine under Wine: system DLLs only, uci, perft, bench signature $signature, NNUE bench signature $nnue_signature, go, stop, Hash refusal$probes"
