#!/usr/bin/env bash
# Runs "marlet bench" and compares its node count with the signature the README records;
# with "nnue", runs "marlet bench nnue" against the README's NNUE bench signature.
#   usage: tools/check-bench.sh MARLET_BINARY README [nnue]
set -euo pipefail
binary=$1
readme=$2
mode=${3:-}
label=$([ "$mode" = nnue ] && echo "NNUE bench signature" || echo "Bench signature")
name=$([ "$mode" = nnue ] && echo "NNUE bench signature" || echo "bench signature")
expected=$(sed -nE "s/^$label: ([0-9]+) nodes.*/\\1/p" "$readme")
[ -n "$expected" ] || { echo "no '$label: N nodes' line in $readme" >&2; exit 1; }
last=$("$binary" bench $mode | tail -n 1)
actual=$(sed -nE 's/^([0-9]+) nodes [0-9]+ nps$/\1/p' <<<"$last")
[ -n "$actual" ] || { echo "bench printed no node count: $last" >&2; exit 1; }
if [ "$actual" != "$expected" ]; then
  echo "$name $actual differs from the README's $expected" >&2
  exit 1
fi
echo "$name $actual matches the README"
