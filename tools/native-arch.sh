#!/usr/bin/env bash
# The fastest build this processor runs (make ARCH=native), with the reason, in one line:
# "<build>: <why>". BMI2's PEXT is fast on Intel processors and on AMD ones from Zen 3 (cpu
# family 25) on; the AMD processors before (Excavator, Zen 1 and Zen 2, and Hygon's) run it
# in microcode, many times slower, so there the popcount build is the faster.
#   usage: tools/native-arch.sh [CPUINFO [MACHINE]]   (default /proc/cpuinfo and uname -m)
set -euo pipefail
info=${1:-/proc/cpuinfo}
machine=${2:-$(uname -m)}
case $machine in
  aarch64 | arm64) echo "armv8: a 64-bit ARM processor"; exit 0 ;;
  x86_64 | amd64) ;;
  *) echo "x86-64: a $machine machine, for which no build of its own exists"; exit 0 ;;
esac
field() { sed -nE "/^$1[[:space:]]*:/{s/^[^:]*: ?//p;q}" "$info"; }
vendor=$(field vendor_id)
family=$(field 'cpu family')
name=$(field 'model name')
flags=" $(field flags) "
has() { [[ $flags == *" $1 "* ]]; }
what="$vendor family ${family:-?} (${name:-no model name})"
# The BMI2 build also evaluates the net with AVX2, so it needs both.
if has popcnt && has bmi1 && has bmi2 && has avx2; then
  case $vendor in
    AuthenticAMD) fast=$([ "${family:-0}" -ge 25 ] && echo yes || echo no) ;;
    HygonGenuine) fast=no ;;
    *) fast=yes ;;
  esac
  if [ $fast = yes ]; then
    echo "x86-64-bmi2: $what has popcnt, BMI1, BMI2 and AVX2, with a fast PEXT"
  else
    echo "x86-64-popcnt: $what has BMI2, but its PEXT is microcoded and slow; popcnt is the faster build"
  fi
elif has popcnt; then
  echo "x86-64-popcnt: $what has popcnt but not all of BMI1, BMI2 and AVX2"
else
  echo "x86-64: $what lacks popcnt"
fi
