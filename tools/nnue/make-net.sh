#!/usr/bin/env bash
# Reproduces the committed evaluation network: self-play data from the engine, then the
# training, with the sizes and seeds the committed net was made with. Both steps resume
# from their files (the data's .bin files, the trainer's checkpoint) when stopped.
#   make-net.sh <engine> [data folder, default build/nnue-data]
# The net is written to nets/marlet-<checksum>.nnue. The engine must search as the one that
# made the data did (the designed search: bench 13650713) for the data to come out the same.
set -euo pipefail
engine=$1
data=${2:-build/nnue-data}
here=$(cd "$(dirname "$0")" && pwd)
"$engine" datagen out "$data" positions 14000000 threads 8 nodes 5000 seed 1 hash 16 plies 8 chess960 25 report 60
/usr/bin/python3 "$here/train.py" train --data "$data" --checkpoint "$data/train.pt" --nets "$here/../../nets" \
  --epochs 6 --batch 16384 --lr 0.001 --lam 0.7 --hidden 256 --activation screlu --held-out-every 50 \
  --seed 1 --threads 6
