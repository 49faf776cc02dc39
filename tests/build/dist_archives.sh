#!/usr/bin/env bash
# The release archives of make dist: the sums hold; each engine's archive holds its engine,
# README.txt, LICENSE, NOTICES and the manual page, and the engine prints the README's bench
# signature (the ARM engine under qemu-aarch64, the Windows engine under Wine, the npm
# package's under Node; an x86-64 build this processor cannot run is named and left out);
# the npm package holds the licence, notices and manual page; the source archive holds the tree.
#   usage: tests/build/dist_archives.sh DIST    (from the tree's root, after make dist)
set -euo pipefail
dist=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
signature=$(sed -nE 's/^Bench signature: ([0-9]+) nodes.*/\1/p' README.md)
version=$(sed -nE 's/^project\(marlet VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "the archives do not match SHA256SUMS"

flags=" $(sed -nE '/^flags/{s/^[^:]*: ?//p;q}' /proc/cpuinfo 2>/dev/null) "
# Runs an engine's bench and checks its last line: the signature.
bench_ok() {  # NAME COMMAND...
  local name=$1 last
  shift
  last=$("$@" bench 2>/dev/null | tr -d '\r' | tail -n 1)
  [[ $last =~ ^$signature\ nodes\ [0-9]+\ nps$ ]] || fail "$name: bench ended '$last', not $signature nodes"
  echo "$name: bench signature $signature"
}

# archive | engine | how it runs | what the processor needs
while IFS='|' read -r name engine runner needs; do
  file=$dist/marlet-$version-$name.$([ "$runner" = wine ] && echo zip || echo tar.gz)
  [ -f "$file" ] || fail "no $file"
  if [ "$runner" = wine ]; then
    (cd "$work" && python3 -m zipfile -e "$file" .)
  else
    tar -xzf "$file" -C "$work"
  fi
  folder=$work/marlet-$version-$name
  for f in "$engine" README.txt LICENSE NOTICES marlet.6; do
    [ -s "$folder/$f" ] || fail "$name: no $f in the archive"
  done
  cmp -s "$folder/LICENSE" LICENSE || fail "$name: its LICENSE is not the tree's"
  missing=
  for n in $needs; do [[ $flags == *" $n "* ]] || missing+=" $n"; done
  if [ -n "$missing" ]; then
    echo "$name: this processor lacks$missing: its engine is not run"
    continue
  fi
  case $runner in
    native) bench_ok "$name" "$folder/$engine" ;;
    qemu) bench_ok "$name" qemu-aarch64 "$folder/$engine" ;;
    # Wine's prefix is the Windows engine's test's, made once.
    wine) WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$(pwd)/build/windows/wine-prefix} bench_ok "$name" wine "$folder/$engine" ;;
  esac
done <<'EOF'
linux-x86-64|marlet|native|
linux-x86-64-popcnt|marlet|native|popcnt
linux-x86-64-bmi2|marlet|native|popcnt bmi1 bmi2
linux-armv8|marlet|qemu|
windows-x86-64|marlet.exe|wine|
EOF

# The npm package: its files, and its engine's bench under Node.
package=$(sed -nE 's/^  "version": "([^"]+)".*/\1/p' wasm/package.json)
tar -xzf "$dist/marlet-$package.tgz" -C "$work"
for f in LICENSE NOTICES copyright-emscripten marlet.6 README.md marlet.wasm; do
  [ -s "$work/package/$f" ] || fail "the npm package has no $f"
done
bench_ok "npm package" node "$work/package/cli.js"

# The source archive holds the tree.
tar -xzf "$dist/marlet-$version-source.tar.gz" -C "$work"
for f in Makefile LICENSE NOTICES src/uci/main.cpp; do
  [ -f "$work/marlet-$version-source/$f" ] || fail "the source archive has no $f"
done
echo "the release archives in $dist hold what they should, and their engines print the signature"
