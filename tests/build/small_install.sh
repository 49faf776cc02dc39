#!/usr/bin/env bash
# A user without root, on a machine with only the compiler's packages, gets the engine from
# "make build": the install check asks for the packages of the build being made and no
# more. As root (CI) the check runs as the user nobody; dpkg is replaced by a stand-in that
# knows only the packages a case names, and apt-get and sudo by ones that fail, so that
# nothing on the machine is installed or changed.
#   usage: tests/build/small_install.sh SOURCE_TREE [JOBS]
set -euo pipefail
src=$(cd "$1" && pwd)
jobs=${2:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/stub" "$work/tree"
cat > "$work/stub/dpkg" <<'EOF'
#!/bin/sh
[ "$1" = -s ] || exit 1
case " $(cat "$DPKG_INSTALLED") " in *" $2 "*) exit 0 ;; esac
exit 1
EOF
printf '#!/bin/sh\necho "$(basename "$0") called: $*" >&2\nexit 1\n' > "$work/stub/apt-get"
cp "$work/stub/apt-get" "$work/stub/sudo"
chmod +x "$work/stub/"*
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - 2>/dev/null) |
    tar -xf - -C "$work/tree"
else
  (cd "$src" && tar -cf - --exclude=./build .) | tar -xf - -C "$work/tree"
fi
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work"
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
else
  as_user() { "$@"; }
fi
# Runs a command as the user, with the packages $1 installed.
with_packages() {
  echo "$1" > "$work/installed"
  shift
  as_user env HOME="$work" DPKG_INSTALLED="$work/installed" PATH="$work/stub:/usr/bin:/bin" "$@"
}

# The install check, set by set: packages installed | set | status | what it says (a part).
compiler="cmake g++ make"
while IFS='|' read -r installed set status said; do
  status=${status// /} said=${said# }
  # Whether apt's sources have a deb-src entry is the machine's: that warning is left out.
  out=$(cd "$work/tree" && with_packages "$installed" ./tools/install-deps.sh $set 2>&1) && rc=0 || rc=$?
  out=$(grep -v '^no deb-src entry' <<<"$out" || true)
  [ "$rc" = "$status" ] || fail "install-deps.sh $set with [$installed]: status $rc, not $status: $out"
  if [ -z "$said" ]; then
    [ -z "$out" ] || fail "install-deps.sh $set with [$installed] said: $out"
  else
    [[ $out == *"$said"* ]] || fail "install-deps.sh $set with [$installed] said '$out', not '$said'"
  fi
  [[ $out != *"called:"* ]] || fail "install-deps.sh $set with [$installed] ran apt-get or sudo: $out"
done <<EOF
$compiler libfathom-dev|build|0|
$compiler|build|0|no libfathom-dev: the engine will be built without Syzygy tablebases
$compiler libfathom-dev|build bench|1|missing packages: libbenchmark-dev
$compiler libfathom-dev libopenmpi-dev openmpi-bin|mpi|0|
cmake make g++-mingw-w64-x86-64-posix dpkg-dev|windows|0|
$compiler libfathom-dev|windows|1|missing packages: g++-mingw-w64-x86-64-posix
cmake make g++-aarch64-linux-gnu dpkg-dev|armv8|0|
cmake make emscripten|wasm|0|
$compiler libfathom-dev|test|1|missing packages: libgtest-dev libbenchmark-dev clang
EOF

# The build itself, as that user with the compiler's packages alone.
(cd "$work/tree" && with_packages "$compiler" make build JOBS="$jobs") > "$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; fail "make build as a user with only the compiler's packages failed"; }
if grep -q 'called:' "$work/build.log"; then grep 'called:' "$work/build.log"; fail "make build ran apt-get or sudo"; fi
reply=$(printf 'uci\nquit\n' | "$work/tree/build/release/marlet")
grep -qx 'id name Marlet 0.3 NO-POPCNT' <<<"$reply" || fail "the engine make build left answered: $reply"
echo "a user without root and with only $compiler gets the engine from make build;" \
  "each build's install check asks for its own packages"
