#!/usr/bin/env bash
# The processor builds beside the default engine, all from this one tree:
# - each x86-64 build this processor can run is built as "make ARCH=..." builds it, passes
#   the test suite against its own engine, and shows the same name line but for its tag,
#   the same uci reply, perft counts and bench (every position's nodes, score and move) as
#   the default engine, with the designed evaluation and with the embedded net (bench nnue),
#   and a legal move for go;
# - on emulated processors (qemu-x86_64 -cpu) the builds refuse one that lacks their
#   instructions with one line and status 1, and run on the oldest one that has them; the
#   default engine runs on a processor without popcount;
# - the 64-bit ARM engine, cross-built, does the same as the x86-64 builds under qemu-aarch64.
#   usage: tests/build/arch_builds.sh [JOBS]      (after make build; from the tree's root)
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-$(nproc)}
default=build/release/marlet
readme=README.md
suite=tests/data/perft_suite.epd
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$default" ] || fail "no default engine at $default (make build)"
signature=$(sed -nE 's/^Bench signature: ([0-9]+) nodes.*/\1/p' "$readme")
[ -n "$signature" ] || fail "no 'Bench signature: N nodes' line in the README"
nnue_signature=$(sed -nE 's/^NNUE bench signature: ([0-9]+) nodes.*/\1/p' "$readme")
[ -n "$nnue_signature" ] || fail "no 'NNUE bench signature: N nodes' line in the README"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Processors as qemu models them: Core 2 (no popcount), Nehalem (popcount, no BMI), Haswell
# (popcount and BMI2). qemu warns on standard error about features it does not emulate.
qemu_x86() { qemu-x86_64 -cpu "$@" 2>/dev/null; }

# The perft commands of every suite position, each to the deepest depth it counts within
# LEAVES, and the counts the suite gives for them.
perft_session() {
  awk -v most="$1" -F' ;' '{
    best = ""
    for (i = 2; i <= NF; i++) { split($i, f, " "); if (f[2] + 0 <= most) best = substr(f[1], 2) }
    if (best != "") print "position fen " $1 "\nperft " best
  }' "$suite"
  echo quit
}
perft_expected() {
  awk -v most="$1" -F' ;' '{
    best = ""
    for (i = 2; i <= NF; i++) { split($i, f, " "); if (f[2] + 0 <= most) best = f[2] }
    if (best != "") print best
  }' "$suite"
}
perft_counts() { sed -nE 's/^perft\([0-9]+\)=([0-9]+),.*/\1/p'; }
legal_moves() { printf '%s\ndivide 1\nquit\n' "$1" | "$default" | sed -nE 's/^([a-h][1-8][a-h][1-8][nbrq]?) [0-9]+$/\1/p'; }
# bench's lines without the speed, which is all that may differ between builds.
bench_lines() { sed -E 's/ [0-9]+ nps$//'; }

# What the default engine prints, with which every build is compared.
printf 'uci\nquit\n' | "$default" >"$scratch/uci.default"
head -n 1 "$scratch/uci.default" | grep -qx 'Marlet 0.3 NO-POPCNT by Ansel Dorrit' ||
  fail "the default engine's name line is '$(head -n 1 "$scratch/uci.default")'"
"$default" bench | bench_lines >"$scratch/bench.default"
grep -qx "$signature nodes" "$scratch/bench.default" || fail "the default engine's bench is not $signature"
"$default" bench nnue | bench_lines >"$scratch/bench-nnue.default"
grep -qx "$nnue_signature nodes" "$scratch/bench-nnue.default" ||
  fail "the default engine's bench nnue is not $nnue_signature"
position="position startpos moves e2e4 c7c5 g1f3"
legal_moves "$position" >"$scratch/legal"

# check_engine NAME TAG LEAVES RUNNER...: the engine that RUNNER... starts, against the default.
check_engine() {
  local name=$1 tag=$2 leaves=$3
  shift 3
  "$@" <<<$'uci\nquit' >"$scratch/uci.$name" || fail "$name: uci failed"
  sed "s/^Marlet 0.3 NO-POPCNT by/Marlet 0.3 $tag by/; s/^id name Marlet 0.3 NO-POPCNT$/id name Marlet 0.3 $tag/" \
    "$scratch/uci.default" | diff - "$scratch/uci.$name" >&2 || fail "$name: its name line or uci reply differs beyond the tag"
  perft_session "$leaves" | "$@" | perft_counts >"$scratch/perft.$name"
  perft_expected "$leaves" | diff - "$scratch/perft.$name" >&2 || fail "$name: perft counts differ from the suite's"
  "$@" bench | bench_lines >"$scratch/bench.$name"
  diff "$scratch/bench.default" "$scratch/bench.$name" >&2 || fail "$name: bench differs from the default engine's"
  "$@" bench nnue | bench_lines >"$scratch/bench-nnue.$name"
  diff "$scratch/bench-nnue.default" "$scratch/bench-nnue.$name" >&2 ||
    fail "$name: bench nnue differs from the default engine's"
  local answer
  answer=$(printf '%s\ngo depth 8\nquit\n' "$position" | "$@" | sed -nE 's/^bestmove (\S+).*/\1/p')
  grep -qx -- "$answer" "$scratch/legal" || fail "$name: go answered '$answer'"
  echo "$name: '$(head -n 1 "$scratch/uci.$name")', perft of $(wc -l <"$scratch/perft.$name") suite positions as counted," \
    "bench $(tail -n 1 "$scratch/bench.$name") and bench nnue $(tail -n 1 "$scratch/bench-nnue.$name")" \
    "with all 40 positions as the default's, go $answer"
}

# refuses NAME CPU BINARY LINE: the engine on an emulated CPU says LINE and exits with 1.
refuses() {
  local status=0 out
  out=$(qemu_x86 "$2" "$3" <<<$'uci\nquit') || status=$?
  [ "$out" = "$4" ] || fail "$1 on $2 printed '$out', not '$4'"
  [ "$status" -eq 1 ] || fail "$1 on $2 exited with status $status, not 1"
  echo "$1 on $2: '$out', status 1"
}
# runs NAME CPU BINARY TAG: the engine on an emulated CPU names itself and counts perft right.
runs() {
  local out
  out=$(qemu_x86 "$2" "$3" <<<$'perft 4\nquit')
  [ "$(head -n 1 <<<"$out")" = "Marlet 0.3 $4 by Ansel Dorrit" ] || fail "$1 on $2 printed '$out'"
  grep -q '^perft(4)=197281,' <<<"$out" || fail "$1 on $2 counted: $out"
  echo "$1 on $2: runs, perft(4)=197281"
}

has_flags() {
  local f
  for f in "$@"; do grep -qw "$f" /proc/cpuinfo || return 1; done
}

build() {
  make --no-print-directory build ARCH="$1" JOBS="$jobs" >"$scratch/build.$1" 2>&1 || {
    tail -n 30 "$scratch/build.$1"
    fail "make build ARCH=$1 failed"
  }
  if grep -i 'warning' "$scratch/build.$1"; then fail "make build ARCH=$1 printed warnings"; fi
}

check_engine x86-64 NO-POPCNT 5000000 "$default"
runs x86-64 Conroe "$default" NO-POPCNT

for arch in x86-64-popcnt x86-64-bmi2; do
  build "$arch"
  engine=build/release-$arch/marlet
  tag=$([ "$arch" = x86-64-popcnt ] && echo POPCNT || echo BMI2)
  flags=$([ "$arch" = x86-64-popcnt ] && echo popcnt || echo popcnt bmi1 bmi2 avx2)
  # shellcheck disable=SC2086
  if has_flags $flags; then
    ctest --test-dir "build/release-$arch" -j "$jobs" -E '^clean_copy_build$' >"$scratch/ctest.$arch" 2>&1 || {
      grep -E 'Failed|\*\*\*' "$scratch/ctest.$arch" | head -n 20
      fail "the test suite of the $arch build failed"
    }
    echo "$arch: $(grep -E 'tests passed' "$scratch/ctest.$arch")"
    check_engine "$arch" "$tag" 5000000 "$engine"
  else
    echo "$arch: this processor lacks $flags: its engine is built and tried under emulation only"
  fi
done

refuses x86-64-popcnt Conroe build/release-x86-64-popcnt/marlet \
  "info string this processor lacks POPCNT, which the x86-64-popcnt build needs: use the x86-64 build"
runs x86-64-popcnt Nehalem build/release-x86-64-popcnt/marlet POPCNT
refuses x86-64-bmi2 Nehalem build/release-x86-64-bmi2/marlet \
  "info string this processor lacks BMI1, BMI2 and AVX2, which the x86-64-bmi2 build needs: use the x86-64-popcnt build"
refuses x86-64-bmi2 Conroe build/release-x86-64-bmi2/marlet \
  "info string this processor lacks POPCNT, BMI1, BMI2 and AVX2, which the x86-64-bmi2 build needs: use the x86-64 build"
runs x86-64-bmi2 Haswell-noTSX build/release-x86-64-bmi2/marlet BMI2

build armv8
readelf -h build/armv8/marlet | grep -q 'Machine: *AArch64' || fail "build/armv8/marlet is no 64-bit ARM program"
if readelf -l build/armv8/marlet | grep -q INTERP; then fail "build/armv8/marlet is not linked statically"; fi
check_engine armv8 ARMV8 1000000 qemu-aarch64 build/armv8/marlet
