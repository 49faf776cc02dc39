// The moves of a position as one list, and which move texts of a position command may be played.
#pragma once

#include "board/types.h"

// Every pseudo-legal move of pos, under-promotions included: the check evasions when the
// side to move is in check, else the material moves followed by the quiet moves.
void pseudo_legal_moves(const position_t &pos, move_t *list, int *count);

// The legal moves of pos in the same order; none when the side to move has no king.
int legal_moves(const position_t &pos, move_t *out);

// True when m, as decoded from a move text (origin, destination, promotion type), names
// a legal move of pos: a promotion must name its piece, and nothing else may name one.
bool position_move_allowed(const position_t &pos, move_t m);
