#!/usr/bin/env bash
# The whole pipeline of the evaluation network, small: a few thousand positions of self-play,
# a stopped run resumed to the same files, one short epoch of training, the net written and
# read back, its integer pass beside the float one, and (in an engine that has the option)
# the net loaded with EvalFile and searched with.
#   pipeline.sh <engine> <python with torch>
set -euo pipefail
engine=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
python=$2
here=$(cd "$(dirname "$0")" && pwd)
train="$here/../../tools/nnue/train.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Command lines datagen refuses, each with its line and exit code 2, writing nothing.
while IFS='|' read -r args message; do
  set +e
  out=$(cd "$tmp" && "$engine" datagen $args 2>&1)
  code=$?
  set -e
  [ "$code" -eq 2 ] && [ "$out" = "$message" ] || fail "datagen $args: exit $code, $out"
done <<'CASES'
positions 0|datagen: bad value 0 for positions
threads 0|datagen: bad value 0 for threads
nodes -5|datagen: bad value -5 for nodes
chess960 101|datagen: bad value 101 for chess960
seed 12x|datagen: bad value 12x for seed
nodes|datagen: nodes needs a value
depth 5|datagen: unknown option depth
CASES
[ -z "$(ls -A "$tmp")" ] || fail "a refused command line wrote $(ls "$tmp")"

gen() { "$engine" datagen out "$1" positions 3000 threads 2 nodes 1000 seed "$2" report 1; }
gen "$tmp/data" 3 > "$tmp/gen.log"
grep -q '^datagen positions [0-9]* of 3000 pos/s [0-9]* games [0-9]* time left ' "$tmp/gen.log" \
  || fail "no progress line: $(cat "$tmp/gen.log")"
total=0
for w in 0 1; do
  f="$tmp/data/seed3-$w.bin"
  size=$(stat -c %s "$f")
  [ $((size % 32)) -eq 0 ] || fail "$f holds a part of a record"
  total=$((total + size / 32))
done
[ "$total" -ge 3000 ] || fail "only $total positions"

# A run stopped in the middle of a game (and of a record) ends, resumed, with the same files.
cp -r "$tmp/data" "$tmp/cut"
truncate -s -1000 "$tmp/cut/seed3-0.bin"
rm "$tmp/cut/seed3-1.bin"
gen "$tmp/cut" 3 > /dev/null
cmp "$tmp/data/seed3-0.bin" "$tmp/cut/seed3-0.bin" || fail "the resumed run differs"
cmp "$tmp/data/seed3-1.bin" "$tmp/cut/seed3-1.bin" || fail "the rerun differs"
gen "$tmp/other" 4 > /dev/null
! cmp -s "$tmp/data/seed3-0.bin" "$tmp/other/seed4-0.bin" || fail "another seed played the same games"

# Games listed as crashed are left out: the file starts with game 2.
mkdir "$tmp/skip"
printf '0\n1\n' > "$tmp/skip/seed3-0.crashed"
"$engine" datagen out "$tmp/skip" positions 100 nodes 1000 seed 3 > /dev/null
[ "$(od -An -tu4 -j28 -N4 "$tmp/skip/seed3-0.bin" | tr -d ' ')" = 2 ] || fail "a crashed game was played again"

# One short epoch, then one more resumed from its checkpoint.
"$python" "$train" train --data "$tmp/data" --checkpoint "$tmp/ck.pt" --nets "$tmp/nets" --epochs 1 \
  --batch 256 --hidden 32 --threads 2 > "$tmp/train.log"
grep -q '^epoch 1 .* train loss [0-9.]* held-out loss [0-9.]*' "$tmp/train.log" || fail "no epoch line: $(cat "$tmp/train.log")"
"$python" "$train" train --data "$tmp/data" --checkpoint "$tmp/ck.pt" --nets "$tmp/nets" --epochs 2 \
  --batch 256 --threads 2 > "$tmp/train2.log"
grep -q '^resumed from .* after epoch 1' "$tmp/train2.log" || fail "not resumed: $(cat "$tmp/train2.log")"
# A warm start carries that net into a schedule of its own, from its first epoch.
"$python" "$train" train --data "$tmp/data" --checkpoint "$tmp/warm.pt" --warm-start "$tmp/ck.pt" \
  --nets "$tmp/warm" --epochs 1 --batch 256 --threads 2 > "$tmp/warm.log"
grep -q '^warm start from .*ck.pt' "$tmp/warm.log" && grep -q '^epoch 1 lr 1.00e-03 ' "$tmp/warm.log" \
  || fail "no warm start: $(cat "$tmp/warm.log")"
net=$(sed -n 's/^net //p' "$tmp/train2.log")
[ -f "$net" ] && [[ "$(basename "$net")" =~ ^marlet-[0-9a-f]{8}\.nnue$ ]] || fail "no net written: $net"
"$python" "$train" check "$net" | grep -q "(768 -> 32) x 2 -> 1, screlu, checksum" || fail "the net does not read back"

# The integer pass stays within the quantisation's error of the float net.
"$python" "$train" eval "$net" --checkpoint "$tmp/ck.pt" \
  --fen 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1' \
  --fen 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -' \
  --fen '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - -' > "$tmp/eval.log"
[ "$(wc -l < "$tmp/eval.log")" -eq 3 ] || fail "eval: $(cat "$tmp/eval.log")"
awk -F' ; ' '{ i = substr($2, 5); f = substr($3, 7); d = i - f; if (d < 0) d = -d; if (d > 10) exit 1 }' "$tmp/eval.log" \
  || fail "integer and float passes differ: $(cat "$tmp/eval.log")"

# The engine loads the net and searches with it.
out=$(printf 'setoption name EvalFile value %s\nsetoption name Use NNUE value true\nposition startpos\ngo depth 5\nquit\n' \
  "$net" | "$engine")
grep -q "^info string net $net in use" <<< "$out" || fail "the engine did not load the net: $out"
grep -q '^bestmove [a-h][1-8][a-h][1-8]' <<< "$out" || fail "no search with the net: $out"

# The next generation's data: games searched with a net (the one just written, then the
# embedded one) instead of the designed evaluation. The same seed plays other games, and a net
# that cannot be read is no run at all.
"$engine" datagen out "$tmp/gen2" positions 200 nodes 1000 seed 3 net "$net" > "$tmp/gen2.log"
grep -q "^datagen net $net checksum " "$tmp/gen2.log" || fail "no net named: $(cat "$tmp/gen2.log")"
! cmp -s "$tmp/data/seed3-0.bin" "$tmp/gen2/seed3-0.bin" || fail "the net's games are the designed evaluation's"
"$engine" datagen out "$tmp/gen2b" positions 200 nodes 1000 seed 3 net internal > /dev/null
! cmp -s "$tmp/gen2/seed3-0.bin" "$tmp/gen2b/seed3-0.bin" || fail "the embedded net played as the new one"
set +e
out=$("$engine" datagen out "$tmp/gen3" positions 200 net "$tmp/no.nnue" 2>&1)
code=$?
set -e
[ "$code" -eq 1 ] && grep -q "^datagen: cannot use the net $tmp/no.nnue" <<< "$out" && [ ! -e "$tmp/gen3/seed1-0.bin" ] \
  || fail "a missing net: exit $code, $out"
echo "pipeline ok: $total positions, net $(basename "$net")"
