#!/usr/bin/env bash
# The builds a new user or a testing framework makes, from a clean copy of the tree:
# OpenBench's "make -j EXE=<name>" (the bench of the result must give the README's
# signature, also with several copies running at once), the same with CXX=clang++ after it
# (compiled anew by clang, with the same signature), then "make install" into a
# DESTDIR (the installed engine answers "uci", the manual page renders without warnings)
# and "make uninstall".
#   usage: tests/build/clean_copy_build.sh SOURCE_TREE
set -euo pipefail
src=$(cd "$1" && pwd)
expected=$(sed -nE 's/^Bench signature: ([0-9]+) nodes.*/\1/p' "$src/README.md")
[ -n "$expected" ] || { echo "no 'Bench signature: N nodes' line in the README" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tree as an archive of it has it: tracked and new files, no build folder.
mkdir "$work/tree"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - 2>/dev/null) |
    tar -xf - -C "$work/tree"
else
  (cd "$src" && tar -cf - --exclude=./build .) | tar -xf - -C "$work/tree"
fi
cd "$work/tree"

make -j "$(nproc)" EXE=bin/marlet-ob > "$work/build.log" 2>&1 || { tail -n 30 "$work/build.log"; fail "make EXE= failed"; }
[ -x bin/marlet-ob ] || fail "make EXE=bin/marlet-ob left no engine there"
if grep -i 'warning' "$work/build.log"; then fail "the build printed warnings"; fi

# Every copy gives the signature, however many run at once.
for i in 1 2 3 4; do ./bin/marlet-ob bench > "$work/bench$i" & done
wait
for i in 1 2 3 4; do
  last=$(tail -n 1 "$work/bench$i")
  [[ $last =~ ^([0-9]+)\ nodes\ [0-9]+\ nps$ ]] || fail "bench's last line is '$last'"
  [ "${BASH_REMATCH[1]}" = "$expected" ] || fail "bench gave ${BASH_REMATCH[1]} nodes, the README says $expected"
done

# Another compiler after that build compiles the engine anew, with that compiler.
make -j "$(nproc)" EXE=bin/marlet-clang CXX=clang++ > "$work/clang.log" 2>&1 ||
  { tail -n 30 "$work/clang.log"; fail "make EXE= CXX=clang++ after a g++ build failed"; }
readelf -p .comment bin/marlet-clang | grep -q 'clang version' ||
  fail "make EXE= CXX=clang++ after a g++ build left an engine that clang did not compile"
last=$(./bin/marlet-clang bench | tail -n 1)
[[ $last =~ ^$expected\ nodes\ [0-9]+\ nps$ ]] || fail "the clang engine's bench ended '$last'"

make install DESTDIR="$work/root" PREFIX=/usr > "$work/install.log" 2>&1 || { tail -n 30 "$work/install.log"; fail "make install failed"; }
engine=$work/root/usr/bin/marlet
page=$work/root/usr/share/man/man6/marlet.6
[ -x "$engine" ] && [ -f "$page" ] || fail "make install left no $engine or $page"
cmp -s LICENSE "$work/root/usr/share/doc/marlet/LICENSE" && [ -f "$work/root/usr/share/doc/marlet/NOTICES" ] ||
  fail "make install left no licence and notices in share/doc/marlet"
reply=$(printf 'uci\nquit\n' | "$engine")
grep -qx 'id name Marlet 0.3 NO-POPCNT' <<<"$reply" || fail "the installed engine answered: $reply"
warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on the manual page"
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"

make uninstall DESTDIR="$work/root" PREFIX=/usr > /dev/null
[ ! -e "$engine" ] && [ ! -e "$page" ] && [ ! -e "$work/root/usr/share/doc/marlet" ] || fail "make uninstall left files behind"

# Where the Fathom library is not installed (a bare testing worker), the engine is built
# without tablebase support and says so when given a path.
make -j "$(nproc)" EXE=bin/marlet-bare HAS_FATHOM= EXE_DIR=build/exe-bare > "$work/bare.log" 2>&1 ||
  { tail -n 30 "$work/bare.log"; fail "make EXE= without the Fathom library failed"; }
if grep -q -- '-lfathom\|MARLET_SYZYGY' "$work/bare.log"; then fail "the bare build used the Fathom library"; fi
said=$(printf 'setoption name SyzygyPath value /tmp\nsetoption name SyzygyPath value <empty>\nquit\n' | ./bin/marlet-bare | tail -n +4)
[ "$said" = "info string this build has no tablebase support: SyzygyPath ignored" ] ||
  fail "the engine without tablebase support answered: $said"
echo "clean copy: make EXE= gives the bench signature $expected; make install and uninstall work;" \
  "without the Fathom library the engine builds and says it has no tablebase support"
