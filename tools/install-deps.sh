#!/usr/bin/env bash
# Installs the Debian packages that the named builds need, when any is missing; as a user
# without root it only checks for them and names the missing ones. Each make target asks
# for its own set, so that a build never waits for, or stops over, a package it does not use.
#   usage: tools/install-deps.sh SET...
# The sets:
#   build     the engine (make, make run, make install): the compiler, CMake, and Fathom
#             (libfathom-dev, for the Syzygy tablebases: without it the engine is built
#             without them)
#   bench     the micro-benchmarks (make bench): build, and Google Benchmark
#   armv8     the ARM engine cross-built (make ARCH=armv8): the cross compiler
#   qemu      qemu-user, which runs the ARM engine on other machines (make run ARCH=armv8)
#   windows   the Windows engine (make windows): MinGW-w64
#   wasm      the WebAssembly engine and its npm package (make wasm): emscripten
#   serve     the page (make serve): wasm, and Node and npm (the page's packages)
#   mpi       the engine that searches across machines (make mpi): build, and Open MPI
#   charts    the speed page's charts (tools/speed_charts.py): gnuplot (gnuplot-nox)
#   dist      the release archives (make dist): every build above, and python3 (the zip archive)
#   test      everything the test command (make test) builds, runs and drives
# The Windows and ARM engines compile in Fathom's sources from Debian's source package, which
# needs dpkg-dev and a deb-src entry in apt's sources; as root the script adds that entry for
# those sets alone. Without them those engines are built without tablebases.
set -euo pipefail
[ $# -gt 0 ] || set -- build

required=()   # packages the set cannot do without
optional=()   # packages the set builds without, leaving out what they give
fathom_sources=no
add() { local p; for p in "$@"; do required+=("$p"); done; }
for set in "$@"; do
  case $set in
    build) add cmake g++ make; optional+=(libfathom-dev) ;;
    bench) add cmake g++ make libbenchmark-dev; optional+=(libfathom-dev) ;;
    armv8) add cmake make g++-aarch64-linux-gnu; optional+=(dpkg-dev); fathom_sources=yes ;;
    qemu) add qemu-user ;;
    windows) add cmake make g++-mingw-w64-x86-64-posix; optional+=(dpkg-dev); fathom_sources=yes ;;
    wasm) add cmake make emscripten ;;
    serve) add cmake make emscripten nodejs npm ;;
    mpi) add cmake g++ make libopenmpi-dev openmpi-bin; optional+=(libfathom-dev) ;;
    charts) add gnuplot-nox ;;
    net) add cmake g++ make python3-torch python3-numpy; optional+=(libfathom-dev) ;;
    dist) add cmake g++ make g++-aarch64-linux-gnu g++-mingw-w64-x86-64-posix emscripten nodejs npm python3
          optional+=(dpkg-dev); fathom_sources=yes ;;
    test) add cmake g++ make libgtest-dev libbenchmark-dev clang libclang-rt-14-dev polyglot groff-base \
            libfathom-dev stockfish dpkg-dev g++-mingw-w64-x86-64-posix wine wine64 emscripten nodejs npm \
            chromium g++-aarch64-linux-gnu qemu-user libopenmpi-dev openmpi-bin python3 python3-torch python3-numpy \
            iproute2 vde2 nftables
          fathom_sources=yes ;;
    *) echo "install-deps.sh: no set '$set' (the sets: build bench armv8 qemu windows wasm serve mpi charts net dist test)" >&2
       exit 2 ;;
  esac
done

# npm comes with some builds of nodejs and is a package of its own in Debian's: the command
# is what counts.
installed() {
  if [ "$1" = npm ]; then command -v npm >/dev/null 2>&1; else dpkg -s "$1" >/dev/null 2>&1; fi
}
missing() {
  local p seen=" "
  for p in "$@"; do
    [[ $seen == *" $p "* ]] && continue
    seen+="$p "
    installed "$p" || printf '%s\n' "$p"
  done
}
mapfile -t need < <(missing "${required[@]}")
mapfile -t want < <(missing ${optional[@]+"${optional[@]}"})
sources=yes
if [ $fathom_sources = yes ] && ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  sources=no
fi
# Where apt's sources are not Debian's own file, no deb-src entry is added.
[ $sources = no ] && [ ! -f /etc/apt/sources.list.d/debian.sources ] && [ "$(id -u)" -eq 0 ] && sources=cannot
[ ${#need[@]} -eq 0 ] && [ ${#want[@]} -eq 0 ] && [ $sources != no ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  for p in ${want[@]+"${want[@]}"}; do
    case $p in
      libfathom-dev) echo "no libfathom-dev: the engine will be built without Syzygy tablebases (sudo apt-get install libfathom-dev)" >&2 ;;
      dpkg-dev) echo "no dpkg-dev: the engine will be built without Syzygy tablebases (sudo apt-get install dpkg-dev)" >&2 ;;
    esac
  done
  if [ $sources = no ]; then
    echo "no deb-src entry in apt's sources: the Windows and ARM engines will be built without tablebases" >&2
  fi
  [ ${#need[@]} -eq 0 ] || { echo "missing packages: ${need[*]} (run: sudo apt-get install ${need[*]})" >&2; exit 1; }
  exit 0
fi

if [ $sources = no ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/marlet-deb-src.sources
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q || [ ${#need[@]} -eq 0 ]
[ ${#need[@]} -eq 0 ] || apt-get install -y -q "${need[@]}"
# What the build can do without does not stop it where apt cannot install it.
[ ${#want[@]} -eq 0 ] || apt-get install -y -q "${want[@]}" ||
  echo "could not install ${want[*]}: building without what they give" >&2
