#!/usr/bin/env bash
# Runs "marlet bench" and compares its node count with the signature the README records.
#   usage: tools/check-bench.sh MARLET_BINARY README
set -euo pipefail
binary=$1
readme=$2
expected=$(sed -nE 's/^Bench signature: ([0-9]+) nodes.*/\1/p' "$readme")
[ -n "$expected" ] || { echo "no 'Bench signature: N nodes' line in $readme" >&2; exit 1; }
last=$("$binary" bench | tail -n 1)
actual=$(sed -nE 's/^([0-9]+) nodes [0-9]+ nps$/\1/p' <<<"$last")
[ -n "$actual" ] || { echo "bench printed no node count: $last" >&2; exit 1; }
if [ "$actual" != "$expected" ]; then
  echo "bench signature $actual differs from the README's $expected" >&2
  exit 1
fi
echo "bench signature $actual matches the README"
