// Captures and promotions of the side to move.
#pragma once

#include "board/types.h"

// Every pseudo-legal capture (en passant included) and promotion of the side to move, in
// the order: king captures, pawn captures, pawn captures onto the last rank, knight,
// bishop, rook and queen captures, promotions by push. With under_promotions 0 only the
// queen is emitted for a promotion, else queen, rook, bishop, knight.
void material_moves(const position_t &pos, move_t *list, int *count, int under_promotions);
