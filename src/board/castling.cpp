#include "board/castling.h"

#include <algorithm>

#include "board/bitboard.h"
#include "board/zobrist.h"

castling_t castling;

namespace {

bitboard_t squares_between_inclusive(int a, int b) {
    bitboard_t s = 0;
    for (int q = std::min(a, b); q <= std::max(a, b); q++) s |= bit(q);
    return s;
}

// Everything that follows from the rooks' and kings' squares: the squares each castling
// needs empty and walks, the rights a move from or onto a rook square drops, and the keys
// of the rights (which name the rook when it is not in its corner).
void derive() {
    for (int &m : rook_c_flag_mask) m = 15;
    for (int r = 0; r < 4; r++) {
        const int k = castling.king_sq[right_side(r)], rook = castling.rook_sq[r];
        const int kt = castled_king_square(r), rt = castled_rook_square(r);
        castling.path[r] =
            (squares_between_inclusive(k, kt) | squares_between_inclusive(rook, rt)) & ~bit(k) & ~bit(rook);
        castling.walk[r] = squares_between_inclusive(k, kt);
        rook_c_flag_mask[rook] &= ~(1 << r);
    }
    refresh_castling_keys(castling.rook_sq);
}

}  // namespace

void set_standard_castling() {
    castling.king_sq[WHITE] = 60;
    castling.king_sq[BLACK] = 4;
    castling.rook_sq[RIGHT_WQ] = 56;
    castling.rook_sq[RIGHT_WK] = 63;
    castling.rook_sq[RIGHT_BQ] = 0;
    castling.rook_sq[RIGHT_BK] = 7;
    derive();
}

void set_chess960_castling(const int king_sq[2], const int rook_sq[4]) {
    castling.king_sq[WHITE] = king_sq[WHITE];
    castling.king_sq[BLACK] = king_sq[BLACK];
    for (int r = 0; r < 4; r++) castling.rook_sq[r] = rook_sq[r];
    derive();
}

void restore_castling(const castling_t &saved) {
    castling = saved;
    derive();
}
