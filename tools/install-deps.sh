#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing, and makes Debian's
# source packages reachable (the Windows engine compiles Fathom from its source package).
set -euo pipefail
need=()
for pkg in cmake g++ make libgtest-dev libbenchmark-dev clang libclang-rt-14-dev polyglot groff-base \
  libfathom-dev stockfish dpkg-dev g++-mingw-w64-x86-64-posix wine wine64 emscripten nodejs chromium \
  g++-aarch64-linux-gnu qemu-user libopenmpi-dev openmpi-bin iproute2 vde2 nftables; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# npm comes with some builds of nodejs and is a package of its own in Debian's.
command -v npm >/dev/null 2>&1 || need+=(npm)
sources=no
if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then sources=yes; fi
[ ${#need[@]} -eq 0 ] && [ $sources = yes ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  [ ${#need[@]} -eq 0 ] || { echo "missing packages: ${need[*]} (run: sudo apt-get install ${need[*]})" >&2; exit 1; }
  echo "no deb-src entry in apt's sources: the Windows engine will be built without tablebases" >&2
  exit 0
fi
if [ $sources = no ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/marlet-deb-src.sources
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
[ ${#need[@]} -eq 0 ] || apt-get install -y -q "${need[@]}"
