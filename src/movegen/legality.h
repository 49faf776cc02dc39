// Legality of single moves, decided right before a move is made.
#pragma once

#include "board/bitboard.h"
#include "board/types.h"

// Whether square q is attacked by the pieces in x, enemies of the side to move, when the
// board's occupancy is o: pawns, knights, the king, then the sliders through o.
inline bool square_attacked(const position_t &pos, int q, bitboard_t x, bitboard_t o) {
    const int s = pos.side, ek = pos.k_sq[s ^ 1];
    const bitboard_t *po = pos.piece_occ;
    if (x & po[PAWN] & _b_piece_area[s * 8 + PAWN][q]) return true;
    if (x & po[KNIGHT] & _b_piece_area[KNIGHT][q]) return true;
    if (ek != NO_SQUARE && (x & _b_piece_area[KING][q] & bit(ek))) return true;
    // A slider needs a look-up only when it stands on one of q's lines at all.
    const bitboard_t diagonal = x & (po[BISHOP] | po[QUEEN]), straight = x & (po[ROOK] | po[QUEEN]);
    if ((diagonal & _b_piece_area[BISHOP][q]) && (diagonal & bishop_attack(q, o))) return true;
    return (straight & _b_piece_area[ROOK][q]) && (straight & rook_attack(q, o));
}

// legal_move (below) returns 1 when a pseudo-legal move of the side to move leaves its own
// king unattacked and, for castling, the king is not in check and crosses no attacked
// square; else 0. A side without a king has no legal move.
//
// legal_move_full is its test for the moves that need more than a look at the position's
// flags: king moves, moves in check, en-passant captures and moves of pinned pieces.
int legal_move_full(const position_t &pos, move_t m);

// Most moves are neither by the king nor of a pinned piece nor en passant, and most
// positions are not in check: those are answered here without a table look-up.
inline int legal_move(const position_t &pos, move_t m) {
    const int from = move_from(m), type = pos.board[from] & 7;
    if (type != KING && !pos.in_check && !((pos.pinned >> from) & 1) && !(type == PAWN && move_to(m) == pos.ep_sq) &&
        pos.k_sq[pos.side] != NO_SQUARE)
        return 1;
    return legal_move_full(pos, m);
}

// Non-zero when a stored move (bits 0-11 read) is a pseudo-legal quiet move of the side
// to move in pos: the killer and counter moves of the search are tested with it.
int is_pseudo_legal_and_quiet(const position_t &pos, move_t m);
