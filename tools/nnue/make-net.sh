#!/usr/bin/env bash
# Reproduces the committed evaluation network: self-play data from the engine, then the
# training, with the sizes and seeds the committed net was made with. Every step resumes
# from its files (the data's .bin files, the trainer's checkpoints) when stopped.
#   make-net.sh <engine> [data folder, default build/nnue-data]
# The nets are written to nets/marlet-<checksum>.nnue. The engine must search as the one that
# made the data did (the designed search: bench 13650713) for the data to come out the same.
#
# Three generations: the first net learns from games searched with the designed evaluation;
# the second generation's games are searched with that first net, and the first net's
# training goes on over both generations' data; the third's are searched with the second net,
# and the second net's training starts a new schedule over all three.
set -euo pipefail
engine=$1
data=${2:-build/nnue-data}
here=$(cd "$(dirname "$0")" && pwd)
nets="$here/../../nets"
train() { /usr/bin/python3 "$here/train.py" train --batch 16384 --lr 0.001 --lam 0.7 --hidden 256 \
  --activation screlu --held-out-every 50 --nets "$nets" "$@"; }

# The first generation: 14 million positions, 6 epochs.
"$engine" datagen out "$data" positions 14000000 threads 8 nodes 5000 seed 1 hash 16 plies 8 chess960 25 report 60
train --data "$data" --checkpoint "$data/train.pt" --epochs 6 --seed 1 --threads 6 | tee "$data/train.log"
first=$(sed -n 's/^net //p' "$data/train.log" | tail -1)

# The second generation: 8.4 million positions of games searched with the first net (and
# ended by the tablebases where they know the result), then epochs 7 to 12 of the first
# net's training, from its checkpoint, over both generations' data.
"$engine" datagen out "$data/gen2" positions 8400000 threads 11 nodes 5000 seed 2 hash 16 plies 8 chess960 25 \
  syzygy "$here/../../tests/data/syzygy" net "$first" report 60
[ -f "$data/train2.pt" ] || cp "$data/train.pt" "$data/train2.pt"
train --data "$data" "$data/gen2" --checkpoint "$data/train2.pt" --epochs 12 --seed 2 --threads 4 | tee "$data/train2.log"
second=$(sed -n 's/^net //p' "$data/train2.log" | tail -1)

# The third generation: 24 million positions of games searched with the second net, on 14
# workers, then a warm start from the second net's training: a new schedule of 4 epochs
# from a learning rate of 0.0005, over all three generations' data.
"$engine" datagen out "$data/gen3" positions 24000000 threads 14 nodes 5000 seed 3 hash 16 plies 8 chess960 25 \
  syzygy "$here/../../tests/data/syzygy" net "$second" report 60
train --data "$data" "$data/gen2" "$data/gen3" --checkpoint "$data/train3.pt" --warm-start "$data/train2.pt" \
  --epochs 4 --lr 0.0005 --seed 3 --threads 14
