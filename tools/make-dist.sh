#!/usr/bin/env bash
# Puts the release archives into DIST from the engines make dist has built: one archive per
# engine a user would download, each a folder with the engine, README.txt, LICENSE, NOTICES,
# the manual page marlet.6 and the terms of what the engine carries of other code (Fathom's
# licence, Debian's copyright files of the run-time libraries linked in); the npm package;
# the source of the tree; and SHA256SUMS over them all.
#   usage: tools/make-dist.sh DIST FATHOM_SOURCES     (from the tree's root, after make dist's builds)
set -euo pipefail
dist=$1 fathom=$2
version=$(sed -nE 's/^project\(marlet VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "make-dist.sh: no version in CMakeLists.txt" >&2; exit 1; }
rm -rf "$dist"
mkdir -p "$dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README of an archive: what it holds and how to start it.
readme() {  # NAME ENGINE RUNS_ON TABLEBASES
  cat <<EOF
Marlet $version: $1

Marlet is a chess engine: a program that finds moves and rates positions for a chess front
end (Arena, Banksia, ChessBase or Fritz, cutechess, xboard through polyglot, ...), which
starts it and talks to it over the UCI protocol. It has no window of its own.

This archive holds the engine built for $3.
  $2           the engine: register it in a front end as a UCI engine
  marlet.6         its manual page (man ./marlet.6): options and commands
  LICENSE          the GNU General Public License, version 3: Marlet's licence
  NOTICES          what the engine includes besides Marlet's own code, and its terms
  copyright-*, LICENSE-fathom   those terms in full
$4
A first check, from a terminal in this folder: "$2 bench" searches 40 positions and ends
with the line "13650713 nodes ... nps": that node count is this version's signature, the same
for every build. Then "$2" starts a session: type "uci", "position startpos",
"go depth 12" and "quit".

Marlet is free software: you can redistribute it and modify it under the terms of the GNU
General Public License, version 3 or (at your option) any later version. It comes with no
warranty. Its source is the archive marlet-$version-source.tar.gz beside this one.
EOF
}

copyright() {  # FOLDER PACKAGE...
  local folder=$1 p
  shift
  for p in "$@"; do
    if [ -f "/usr/share/doc/$p/copyright" ]; then
      cp "/usr/share/doc/$p/copyright" "$folder/copyright-$p"
    else
      echo "make-dist.sh: no /usr/share/doc/$p/copyright for $(basename "$folder")" >&2
      exit 1
    fi
  done
}

# One archive: NAME ENGINE_FILE RUNS_ON FORMAT PACKAGES...
archive() {
  local name=$1 engine=$2 runs_on=$3 format=$4
  shift 4
  local folder="$work/marlet-$version-$name" exe
  exe=$(basename "$engine")
  [ -x "$engine" ] || [ -f "$engine" ] || { echo "make-dist.sh: no $engine (make dist builds it)" >&2; exit 1; }
  mkdir -p "$folder"
  cp "$engine" "$folder/$exe"
  cp LICENSE NOTICES "$folder/"
  cp docs/marlet.6 "$folder/marlet.6"
  local tables="
It reads Syzygy endgame tablebases (the option SyzygyPath)."
  if [ -f "$fathom/LICENSE" ]; then
    cp "$fathom/LICENSE" "$folder/LICENSE-fathom"
  else
    tables="
It is built without tablebase support (Fathom's sources were not at hand)."
  fi
  copyright "$folder" "$@"
  local run=$exe
  [ "$format" = zip ] || run=./$exe
  readme "$name" "$run" "$runs_on" "$tables" > "$folder/README.txt"
  if [ "$format" = zip ]; then
    sed -i 's/$/\r/' "$folder/README.txt"
    (cd "$work" && python3 -m zipfile -c "marlet-$version-$name.zip" "marlet-$version-$name") >/dev/null
    mv "$work/marlet-$version-$name.zip" "$dist/"
  else
    tar -C "$work" --owner=0 --group=0 -czf "$dist/marlet-$version-$name.tar.gz" "marlet-$version-$name"
  fi
}

archive linux-x86-64 build/dist-x86-64/marlet "Linux on every x86-64 processor" tar libc6 libstdc++6
archive linux-x86-64-popcnt build/dist-x86-64-popcnt/marlet \
  "Linux on x86-64 processors with popcount (Intel from Nehalem, 2008, AMD from K10, 2007)" tar libc6 libstdc++6
archive linux-x86-64-bmi2 build/dist-x86-64-bmi2/marlet \
  "Linux on x86-64 processors with BMI2 (Intel from Haswell, 2013, AMD from Excavator, 2015;
the fastest build on Intel and on AMD from Zen 3, 2020)" tar libc6 libstdc++6
archive linux-armv8 build/armv8/marlet "Linux on 64-bit ARM processors (ARMv8-A and later)" tar libc6 libstdc++6
archive windows-x86-64 build/windows/marlet.exe "Windows on every x86-64 processor" zip mingw-w64-common gcc-mingw-w64-base

# The npm package holds its own README, LICENSE, NOTICES and manual page.
npm pack ./build/wasm --pack-destination "$dist" --silent > /dev/null

# The source, as the tree holds it (tracked and new files, no build folders).
mkdir "$work/marlet-$version-source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | { grep -zv "^$dist/" || true; } | xargs -0 tar -cf - |
    tar -xf - -C "$work/marlet-$version-source"
else
  tar -cf - --exclude=./build --exclude="./$dist" . | tar -xf - -C "$work/marlet-$version-source"
fi
tar -C "$work" --owner=0 --group=0 -czf "$dist/marlet-$version-source.tar.gz" "marlet-$version-source"

(cd "$dist" && sha256sum -- * > SHA256SUMS)
echo "release archives in $dist/:"
cat "$dist/SHA256SUMS"
