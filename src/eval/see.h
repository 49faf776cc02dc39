// Static exchange evaluation: the material outcome of the captures on one square.
#pragma once

#include "board/types.h"

// Material the side making move wins (positive) or loses (negative) when both sides keep
// recapturing on its target square with their least valuable attacker and stop when going
// on would lose; 0 at once when the move takes a piece worth at least the mover. Pins and
// checks are ignored. The origin square must hold a piece.
int SEE(const position_t &pos, move_t move);
