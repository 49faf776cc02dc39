#include "board/pins.h"

#include "board/bitboard.h"

void set_pins_and_checks(position_t &pos) {
    int s = pos.side;
    int k = pos.k_sq[s];
    if (k == NO_SQUARE) return;
    bitboard_t own = pos.occ[s], opp = pos.occ[s ^ 1], all = own | opp;
    bitboard_t diag = (pos.piece_occ[BISHOP] | pos.piece_occ[QUEEN]) & opp;
    bitboard_t straight = (pos.piece_occ[ROOK] | pos.piece_occ[QUEEN]) & opp;

    // Sliders that stand on none of the king's lines can neither pin nor check: their
    // look-ups are skipped.
    bitboard_t pinners = 0, checkers = 0;
    if (diag & _b_piece_area[BISHOP][k]) {
        bitboard_t b1 = bishop_attack(k, all);
        // The same lines with the nearest own pieces lifted, reaching one piece further.
        bitboard_t b2 = bishop_attack(k, all ^ (own & b1));
        pinners |= diag & (b1 ^ b2);
        checkers |= diag & b1;
    }
    if (straight & _b_piece_area[ROOK][k]) {
        bitboard_t r1 = rook_attack(k, all);
        bitboard_t r2 = rook_attack(k, all ^ (own & r1));
        pinners |= straight & (r1 ^ r2);
        checkers |= straight & r1;
    }

    bitboard_t lines = 0;
    while (pinners) lines |= _b_line[k][pop_lsb(pinners)];
    pos.pinned = own & lines;

    int enemy_king = pos.k_sq[s ^ 1];
    pos.in_check = checkers || (_b_piece_area[s * 8 + PAWN][k] & pos.piece_occ[PAWN] & opp) ||
                   (_b_piece_area[KNIGHT][k] & pos.piece_occ[KNIGHT] & opp) ||
                   (enemy_king != NO_SQUARE && (_b_piece_area[KING][k] & bit(enemy_king)));
}
