// Moves that capture nothing and promote nothing.
#pragma once

#include "board/types.h"

// Every pseudo-legal quiet move of the side to move, in the order: castling (king side
// first), king steps, single pushes, double pushes, knight, bishop, rook and queen moves.
// Castling is listed on rights and empty squares alone; check and attacked squares are
// left to legal_move.
void quiet_moves(const position_t &pos, move_t *list, int *count);

// Writes the castling moves that the rights and the empty squares between king and rook
// allow, king side first; returns the new end of the list.
move_t *emit_castling(const position_t &pos, move_t *out);
