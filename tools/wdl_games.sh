#!/bin/sh
# Plays the engine against itself to collect the games that the win/draw/loss model is
# fitted to (tools/fit_wdl.py reads the PGN this leaves).
#
#   tools/wdl_games.sh FASTCHESS ENGINE OPENINGS OUT.pgn [GAMES] [CONCURRENCY] [TC] [nnue]
#
# FASTCHESS is the path of the fastchess tournament manager, ENGINE the engine to play,
# OPENINGS an EPD file of starting positions (each played twice, colours reversed). The PGN
# keeps the moves in coordinate notation with each engine's score after its move, which is
# all the fit needs. Defaults: 1000 games, 3 at once, 3+0.03 (seconds + increment). With
# nnue last, both sides evaluate with the embedded network (Use NNUE), for the model of the
# net's scores.
set -eu
if [ $# -lt 4 ]; then
    echo "usage: $0 FASTCHESS ENGINE OPENINGS OUT.pgn [GAMES] [CONCURRENCY] [TC] [nnue]" >&2
    exit 2
fi
fastchess=$1 engine=$2 openings=$3 out=$4
games=${5:-1000} concurrency=${6:-3} tc=${7:-3+0.03}
net=
[ "${8:-}" = nnue ] && net="option.Use NNUE=true"
exec "$fastchess" \
    -engine cmd="$engine" name=marlet-a \
    -engine cmd="$engine" name=marlet-b \
    -each proto=uci tc="$tc" option.Hash=16 ${net:+"$net"} \
    -openings file="$openings" format=epd order=random \
    -srand 25 \
    -rounds $((games / 2)) -repeat \
    -concurrency "$concurrency" \
    -pgnout file="$out" notation=uci append=false \
    -ratinginterval 50
