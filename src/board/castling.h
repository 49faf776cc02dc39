// Castling in standard chess and in Chess960 (the UCI_Chess960 option). In standard chess
// the king stands on e1/e8 and the rooks in the corners, and castling is written as the
// king's two-square move (e1g1). In Chess960 king and rooks start on other files, named by
// the position's castling field, and castling is written as the king taking its own rook
// (e1h1, b1a1); either way the king ends on the g- or c-file and the rook on the f- or
// d-file. The layout belongs to the game: set with its position, read by every search
// thread while a search runs.
#pragma once

#include "board/types.h"

// The four rights as indexes 0-3 (their flag is 1 << index).
constexpr int RIGHT_WQ = 0, RIGHT_WK = 1, RIGHT_BQ = 2, RIGHT_BK = 3;

constexpr int right_side(int right) {
    return right >> 1;
}
constexpr bool right_king_side(int right) {
    return right & 1;
}
// Where the king and the rook stand after castling: g/f on the king side, c/d on the queen
// side, on the side's first rank.
constexpr int castled_king_square(int right) {
    return (right_side(right) == WHITE ? 56 : 0) + (right_king_side(right) ? 6 : 2);
}
constexpr int castled_rook_square(int right) {
    return (right_side(right) == WHITE ? 56 : 0) + (right_king_side(right) ? 5 : 3);
}

struct castling_t {
    bool chess960;       // the UCI_Chess960 mode
    int rook_sq[4];      // by right: the castling rook's square
    int king_sq[2];      // by side: the king's square the rights were read with
    bitboard_t path[4];  // by right: squares that must be empty but for king and rook
    bitboard_t walk[4];  // by right: the squares the king stands on, crosses or lands on
};

extern castling_t castling;

// The standard layout: kings on e1/e8, rooks in the corners. The mode stays as it is.
void set_standard_castling();
// A Chess960 layout: kings and the rook of each right as given (rights without a rook
// keep their corner). Castling rights in positions must agree with it.
void set_chess960_castling(const int king_sq[2], const int rook_sq[4]);
// Restores a layout saved from `castling` (bench searches in the standard one).
void restore_castling(const castling_t &saved);

// The right whose rook stands on rook_sq for the side, or -1: a Chess960 castling move is
// the king taking that rook.
inline int castling_right_of(int side, int rook_sq) {
    for (int r = side * 2; r < side * 2 + 2; r++)
        if (castling.rook_sq[r] == rook_sq) return r;
    return -1;
}
