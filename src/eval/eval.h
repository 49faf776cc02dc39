// Static evaluation: material and piece-square scores plus pawn structure (cached in the
// pawn hash), mobility, rook files, threats, bishop pair, king attack and safe pushes.
#pragma once

#include "board/types.h"

// Score of pos in centipawns for the side to move. Both kings must be on the board.
// Writes one pawn hash entry on a miss and has no other side effect.
int eval(const position_t &pos);
