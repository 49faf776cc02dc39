// A cheap test of whether a move gives check, for the moves the search would otherwise
// prune. It reads only the board before the move, through check data built once per node.
#pragma once

#include "board/types.h"

// What the test needs to know about the enemy king: the squares from which a bishop or a
// rook would see it, and the own pieces whose departure can uncover a slider onto it.
struct check_data_t {
    int k;         // the enemy king's square
    bitboard_t b;  // bishop_attack(k, all)
    bitboard_t r;  // rook_attack(k, all)
    bitboard_t blockers;
};

// Check data for the side to move of pos against the other side's king.
check_data_t make_check_data(const position_t &pos);

// Whether m gives check. Castling (and its rook), the pawn taken en passant and the piece
// a pawn promotes to are not looked at: a promotion counts as a pawn move.
bool gives_check(const position_t &pos, const check_data_t &cd, move_t m);
