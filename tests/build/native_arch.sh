#!/usr/bin/env bash
# make ARCH=native: the build chosen for processors as /proc/cpuinfo describes them, and on
# this machine the Makefile builds the one it names; the default build stays plain x86-64.
#   usage: tests/build/native_arch.sh SOURCE_TREE
set -euo pipefail
# What a user's own make prints: not that of a make this test runs under.
unset MAKELEVEL MAKEFLAGS MFLAGS
cd "$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# machine | vendor_id | cpu family | flags (the ones that count) | the build
while IFS='|' read -r machine vendor family flags expected; do
  printf 'processor\t: 0\nvendor_id\t: %s\ncpu family\t: %s\nmodel name\t: test\nflags\t\t: fpu %s sse2\n' \
    "$vendor" "$family" "$flags" > "$work/cpuinfo"
  # A second processor that says otherwise: the first one counts.
  printf 'processor\t: 1\nvendor_id\t: Other\ncpu family\t: 1\nflags\t\t: fpu popcnt bmi1 bmi2\n' >> "$work/cpuinfo"
  got=$(tools/native-arch.sh "$work/cpuinfo" "$machine")
  [ "${got%%:*}" = "$expected" ] || fail "$vendor family $family [$flags] on $machine: '$got', not $expected"
done <<'TABLE'
x86_64|GenuineIntel|6|cx16|x86-64
x86_64|GenuineIntel|6|popcnt sse4_2|x86-64-popcnt
x86_64|GenuineIntel|6|popcnt bmi1 avx2 bmi2|x86-64-bmi2
x86_64|GenuineIntel|6|popcnt bmi2|x86-64-popcnt
x86_64|GenuineIntel|6|popcnt bmi1 bmi2|x86-64-popcnt
x86_64|AuthenticAMD|16|popcnt abm|x86-64-popcnt
x86_64|AuthenticAMD|21|popcnt bmi1 avx2 bmi2|x86-64-popcnt
x86_64|AuthenticAMD|23|popcnt bmi1 avx2 bmi2|x86-64-popcnt
x86_64|HygonGenuine|24|popcnt bmi1 avx2 bmi2|x86-64-popcnt
x86_64|AuthenticAMD|25|popcnt bmi1 avx2 bmi2|x86-64-bmi2
x86_64|AuthenticAMD|26|popcnt bmi1 avx2 bmi2|x86-64-bmi2
aarch64|||fp asimd|armv8
TABLE

# This machine: the Makefile says what it chose and configures that build.
chosen=$(tools/native-arch.sh)
plan=$(make -n build ARCH=native 2>&1)
grep -qxF "ARCH=native chose $chosen" <<<"$plan" || fail "make build ARCH=native did not say what it chose: $plan"
grep -q -- "-DMARLET_ARCH=${chosen%%:*} " <<<"$plan" || fail "make build ARCH=native did not build ${chosen%%:*}"
default=$(make -n build 2>&1)
if grep -q 'ARCH=native' <<<"$default"; then fail "the default build mentions ARCH=native"; fi
if [ "$(uname -m)" = x86_64 ]; then
  grep -q -- "-DMARLET_ARCH=x86-64 " <<<"$default" || fail "the default build is no longer the plain x86-64 one"
fi
echo "ARCH=native picks the build for each kind of processor; here ${chosen}"
