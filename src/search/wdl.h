// Win, draw and loss odds of a score (the UCI_ShowWDL option): what the score has meant in
// the engine's own games, given the material left on the board.
#pragma once

#include "board/types.h"

struct wdl_t {
    int win, draw, loss;  // per mille, from the side to move's view; they sum to 1000
};

// The UCI_ShowWDL option: progress lines carry "wdl W D L" after their score.
extern bool show_wdl_option;
// The material of the position being searched, set by the go command.
extern int wdl_root_material;

// Pawns 1, knights and bishops 3, rooks 5, queens 9, of both sides (78 at the start).
int material_of(const position_t &pos);

// The odds of a score with `material` on the board. A winning mate score gives 1000 0 0,
// a losing one 0 0 1000; the win odds rise and the loss odds fall with the score.
wdl_t wdl_of(int score, int material);

// " wdl W D L" for the score in the position being searched when the option is on, else "".
void wdl_text(int score, char *out, int size);
