#!/bin/sh
# Plays the engine at a limited strength against Stockfish at the same UCI_Elo, the games
# the strength levels are measured (and placed) by.
#
#   tools/strength_games.sh FASTCHESS ENGINE STOCKFISH ELO OUT.pgn [GAMES] [CONCURRENCY] [TC] [ENGINE_ELO]
#
# FASTCHESS is the path of the fastchess tournament manager, ENGINE this engine, STOCKFISH
# the reference (Debian's stockfish 15.1: /usr/games/stockfish). Both play with
# UCI_LimitStrength on and UCI_Elo = ELO (ENGINE_ELO, when given, sets this engine's own
# instead, to find where a level lies). The openings come from the EPD file that OPENINGS
# names (each played twice, colours reversed). Defaults: 200 games, 4 at once, 10+0.1
# (seconds + increment). The report is fastchess's.
set -eu
: "${OPENINGS:?set OPENINGS to an EPD file of starting positions}"
if [ $# -lt 5 ]; then
    echo "usage: $0 FASTCHESS ENGINE STOCKFISH ELO OUT.pgn [GAMES] [CONCURRENCY] [TC] [ENGINE_ELO]" >&2
    exit 2
fi
fastchess=$1 engine=$2 stockfish=$3 elo=$4 out=$5
games=${6:-200} concurrency=${7:-4} tc=${8:-10+0.1} own=${9:-$4}
exec "$fastchess" \
    -engine cmd="$engine" name="marlet-$own" option.UCI_LimitStrength=true option.UCI_Elo="$own" \
    -engine cmd="$stockfish" name="stockfish-$elo" option.UCI_LimitStrength=true option.UCI_Elo="$elo" \
    -each proto=uci tc="$tc" option.Hash=16 option.Threads=1 \
    -openings file="$OPENINGS" format=epd order=random \
    -srand "$elo" \
    -rounds $((games / 2)) -repeat \
    -concurrency "$concurrency" \
    -pgnout file="$out" notation=uci append=false \
    -ratinginterval 20
