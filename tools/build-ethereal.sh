#!/usr/bin/env bash
# Builds the two Ethereal 12.00 engines that bench/bench_vs_ethereal.sh compares against,
# from Ethereal's published source, which you fetch yourself:
#   https://github.com/AndyGrant/Ethereal/archive/refs/tags/12.00.tar.gz
# with Ethereal's own makefile, for the processor it runs on: "pext" (popcount and PEXT,
# -march=native) and "popcnt" (popcount). Ethereal is free software (GPL version 3).
#   usage: tools/build-ethereal.sh ETHEREAL-12.00.tar.gz [OUT]   (OUT default build/peers)
#   -> OUT/Ethereal-pext, OUT/Ethereal-popcnt
set -euo pipefail
source=$(realpath "${1:?usage: tools/build-ethereal.sh ETHEREAL-12.00.tar.gz [OUT]}")
out=${2:-build/peers}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$source" -C "$work"
makefile=$(find "$work" -path '*/src/makefile' -print -quit)
[ -n "$makefile" ] || { echo "no src/makefile in $source: not Ethereal's source" >&2; exit 1; }
cd "$(dirname "$makefile")"
for target in pext popcnt; do
  make "$target" EXE="$out/Ethereal-$target" > "$work/$target.log" 2>&1 ||
    { tail -n 20 "$work/$target.log" >&2; echo "Ethereal's $target build failed" >&2; exit 1; }
done
printf 'uci\nquit\n' | "$out/Ethereal-pext" | head -n 1
echo "built $out/Ethereal-pext and $out/Ethereal-popcnt"
