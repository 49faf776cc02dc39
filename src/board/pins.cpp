#include "board/pins.h"

#include "board/bitboard.h"

void set_pins_and_checks(position_t &pos) {
    int s = pos.side;
    int k = pos.k_sq[s];
    if (k == NO_SQUARE) return;
    bitboard_t own = pos.occ[s], opp = pos.occ[s ^ 1], all = own | opp;
    bitboard_t diag = (pos.piece_occ[BISHOP] | pos.piece_occ[QUEEN]) & opp;
    bitboard_t straight = (pos.piece_occ[ROOK] | pos.piece_occ[QUEEN]) & opp;

    bitboard_t b1 = bishop_attack(k, all), r1 = rook_attack(k, all);
    // The same lines with the nearest own pieces lifted, reaching one piece further.
    bitboard_t b2 = bishop_attack(k, all ^ (own & b1)), r2 = rook_attack(k, all ^ (own & r1));
    bitboard_t pinners = (diag & (b1 ^ b2)) | (straight & (r1 ^ r2));

    bitboard_t lines = 0;
    while (pinners) lines |= _b_line[k][pop_lsb(pinners)];
    pos.pinned = own & lines;

    int enemy_king = pos.k_sq[s ^ 1];
    pos.in_check = (diag & b1) || (straight & r1) || (_b_piece_area[s * 8 + PAWN][k] & pos.piece_occ[PAWN] & opp) ||
                   (_b_piece_area[KNIGHT][k] & pos.piece_occ[KNIGHT] & opp) ||
                   (enemy_king != NO_SQUARE && (_b_piece_area[KING][k] & bit(enemy_king)));
}
