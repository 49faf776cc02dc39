// Captures, queen promotions and quiet checks: the first quiescence ply's moves.
#pragma once

#include "board/types.h"

// For a side to move not in check: every capture, every promotion (as a queen only) and
// every quiet move that checks the enemy king, directly or by uncovering an own slider.
// Castling and under-promotions are never listed. A blocker of a discovered check is
// listed with all its moves off the line between it and the enemy king, so some listed
// moves give no check. Pseudo-legal like the other generators.
void checks_and_material_moves(const position_t &pos, move_t *list, int *count);
