#!/usr/bin/env bash
# Puts the C sources of Fathom, the Syzygy probing library, into DEST (tbprobe.c and the
# files it includes), from Debian's source package "fathom": the Windows engine compiles them
# in, as Windows has no system library to link. Needs a deb-src entry in apt's sources and
# dpkg-source (package dpkg-dev), which tools/install-deps.sh provides.
#   usage: tools/fathom-sources.sh DEST
set -euo pipefail
dest=$1
[ -f "$dest/tbprobe.c" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -q fathom > "$work/log" 2>&1) || { cat "$work/log" >&2; exit 1; }
src=$(find "$work" -path '*/src/tbprobe.c' -print -quit)
[ -n "$src" ] || { echo "no tbprobe.c in Debian's fathom sources" >&2; exit 1; }
mkdir -p "$dest"
cp "$(dirname "$src")"/*.c "$(dirname "$src")"/*.h "$(dirname "$src")/../LICENSE" "$dest/"
