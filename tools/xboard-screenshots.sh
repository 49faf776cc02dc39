#!/bin/sh
# Remakes the xboard screenshots in docs/ on a virtual display:
#   xboard-analysis.png      Analysis Mode on the Italian position after 10 s
#   xboard-game-move-15.png  a 60+1 game (-tc 1 -inc 1) against Toga II, at move 15
#   xboard-game-final.png    the same game at its end
#   xboard-move-now.png      a 60-minute game against Toga II, Move Now after about 6 s
# The screen is wide enough for the board and the whole Engine Output window side by side.
#
# Usage: tools/xboard-screenshots.sh [engine] [out-dir] [analysis|game|movenow ...]
# (all three parts by default).
# Needs Debian's xboard, polyglot, toga2, xvfb, imagemagick and xdotool.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
engine=${1:-$root/build/release/marlet}
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
out=${2:-$root/docs}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
parts=$*
display=${XBOARD_SHOTS_DISPLAY:-:77}
export PATH=/usr/games:$PATH

work=$(mktemp -d)
xvfb_pid=
xboard_pid=
cleanup() {
    [ -n "$xboard_pid" ] && kill "$xboard_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A private HOME keeps xboard from reading or rewriting the user's ~/.xboardrc.
export HOME=$work
export DISPLAY=$display
Xvfb "$display" -screen 0 2400x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 2

# Board at the top left, Engine Output to its right, 1840 pixels wide so that
# lines of 25 moves fit. Without a window manager xboard maps both windows at
# the origin, so the Engine Output window is moved into place once it is up.
layout="-boardSize Medium -x 0 -y 0 -engineOutputUp true
        -engineOutputX 540 -engineOutputY 0 -engineOutputW 1840 -engineOutputH 820
        -saveSettingsOnExit false"
crop=2400x840+0+0

# The board window: xboard's widest window other than the Engine Output
# (its title changes with the mode).
focus_board() {
    board=
    for w in $(xdotool search --onlyvisible --class xboard); do
        [ "$(xdotool getwindowname "$w")" = "Engine Output" ] && continue
        width=$(xwininfo -id "$w" | sed -n 's/^ *Width: //p')
        [ "$width" -ge 500 ] && board=$w && break
    done
    xdotool windowfocus --sync "$board"
}

shot() {
    # xboard paints a tip on the board at start-up; flipping the board twice
    # (F2) repaints it without the tip.
    focus_board
    xdotool key F2; sleep 0.5; xdotool key F2; sleep 0.5
    import -window root "$work/shot.png"
    convert "$work/shot.png" -crop "$crop" +repage "$out/$1"
}

start_xboard() {
    rm -f "$work/polyglot.log" "$work/xboard.debug"
    # shellcheck disable=SC2086
    xboard $layout -fcp "$engine" -fUCI -fd "$work" -debug -nameOfDebugFile "$work/xboard.debug" \
        -adapterCommand 'polyglot -noini -ec "%fcp" -ed "%fd" -log true -lf "%fd/polyglot.log"' \
        "$@" >"$work/xboard.out" 2>&1 &
    xboard_pid=$!
    until win=$(xdotool search --name '^Engine Output$' 2>/dev/null); do sleep 0.1; done
    xdotool windowmove "$(echo "$win" | head -n 1)" 540 0
    xdotool mousemove 2399 1199
}

stop_xboard() {
    kill "$xboard_pid" 2>/dev/null || true
    wait "$xboard_pid" 2>/dev/null || true
    xboard_pid=
    sleep 1
}

# Count of White's moves xboard has passed to the second engine.
white_moves() {
    grep -c -E '^[0-9]* *>second *: usermove' "$work/xboard.debug" 2>/dev/null || true
}

mkdir "$work/toga"
echo 'r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 0 7' >"$work/italian.fen"

# 1. Analysis Mode for 10 s.
analysis() {
    start_xboard -lpf "$work/italian.fen" -initialMode Analysis
    until grep -q 'go infinite' "$work/polyglot.log" 2>/dev/null; do sleep 0.1; done
    sleep 10
    shot xboard-analysis.png
    stop_xboard
}

# 2. A 60+1 game against Toga II: just after White's 15th move, and at the end.
game() {
    start_xboard -scp toga2 -sUCI -sd "$work/toga" -mm -mg 1 -tc 1 -inc 1 -sgf "$work/game.pgn"
    until [ "$(white_moves)" -ge 15 ]; do sleep 0.1; done
    shot xboard-game-move-15.png
    until [ -s "$work/game.pgn" ]; do sleep 0.5; done
    sleep 2
    shot xboard-game-final.png
    stop_xboard
}

# 3. Move Now (Ctrl+M) in a 60-minute game, 6 s into White's first move.
movenow() {
    start_xboard -lpf "$work/italian.fen" -scp toga2 -sUCI -sd "$work/toga" \
        -initialMode TwoMachines -tc 60 -mps 40 -inc 0 -ponderNextMove false
    until grep -q -E '(^|[ :>])go( |$)' "$work/polyglot.log" 2>/dev/null; do sleep 0.1; done
    sleep 6
    focus_board
    xdotool key ctrl+m
    sleep 3
    shot xboard-move-now.png
    # The engine's answer to the stop, with polyglot's time stamps.
    grep -E 'stop$|bestmove' "$work/polyglot.log" || true
    stop_xboard
}

for part in ${parts:-analysis game movenow}; do
    case $part in
        analysis|game|movenow) "$part" ;;
        *) echo "unknown part: $part (analysis, game or movenow)" >&2; exit 2 ;;
    esac
done
