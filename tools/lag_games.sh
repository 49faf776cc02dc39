#!/bin/sh
# Games of the engine behind a delay on every answer (tools/lag_engine.py) against the
# engine itself, with no time margin: they show whether a Move Overhead keeps the clock of
# the delayed engine safe. The report counts time losses.
#
#   tools/lag_games.sh FASTCHESS ENGINE OVERHEAD OUT.pgn [GAMES] [CONCURRENCY] [TC] [DELAY_MS]
#
# The openings come from the EPD file that OPENINGS names. Defaults: 100 games, 2 at once,
# 2+0.02 (seconds + increment), a delay of 200 ms.
set -eu
: "${OPENINGS:?set OPENINGS to an EPD file of starting positions}"
if [ $# -lt 4 ]; then
    echo "usage: $0 FASTCHESS ENGINE OVERHEAD OUT.pgn [GAMES] [CONCURRENCY] [TC] [DELAY_MS]" >&2
    exit 2
fi
fastchess=$1 engine=$2 overhead=$3 out=$4
games=${5:-100} concurrency=${6:-2} tc=${7:-2+0.02} delay=${8:-200}
here=$(cd "$(dirname "$0")" && pwd)
exec "$fastchess" \
    -engine cmd="$here/lag_engine.py" args="$delay $engine" name="marlet-lag$delay-overhead$overhead" \
        "option.Move Overhead=$overhead" \
    -engine cmd="$engine" name=marlet \
    -each proto=uci tc="$tc" timemargin=0 option.Hash=16 \
    -openings file="$OPENINGS" format=epd order=random \
    -srand 7 \
    -rounds $((games / 2)) -repeat \
    -concurrency "$concurrency" \
    -pgnout file="$out" notation=uci append=false \
    -ratinginterval 20
