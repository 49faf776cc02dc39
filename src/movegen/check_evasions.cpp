/*
 * Looks outward from the king for checkers and turns a single one into a mask, its own square plus
 * those up to the king, that limits pawn and piece moves. King steps come first because they are
 * needed however many pieces give check. Pins and attacked squares are left to legal_move.
 */
#include "movegen/check_evasions.h"

#include "board/bitboard.h"
#include "movegen/move_list.h"

void check_evasion_moves(const position_t &pos, move_t *list, int *count, int under_promotions) {
    move_t *out = list;
    const int s = pos.side, k = pos.k_sq[s];
    if (k == NO_SQUARE) {
        *count = 0;
        return;
    }
    const bitboard_t own = pos.occ[s], enemy = pos.occ[s ^ 1], occupancy = own | enemy, empty = ~occupancy;
    const bitboard_t *po = pos.piece_occ;

    out = emit_moves(out, k, _b_piece_area[KING][k] & ~own);

    // Attacks are symmetric: enemy pawns check from the squares an own pawn on k would attack,
    // hence the index s and not s ^ 1.
    const bitboard_t checkers =
        enemy & (((po[BISHOP] | po[QUEEN]) & bishop_attack(k, occupancy)) |
                 ((po[ROOK] | po[QUEEN]) & rook_attack(k, occupancy)) | (po[KNIGHT] & _b_piece_area[KNIGHT][k]) |
                 (po[PAWN] & _b_piece_area[s * 8 + PAWN][k]));
    // In double check only the king moves; kings that touch leave no checker at all.
    if (popcnt(checkers) != 1) {
        *count = static_cast<int>(out - list);
        return;
    }
    const int c = lsb(checkers);
    const bitboard_t between = _b_line[c][k], target = checkers | between;
    const bitboard_t last_rank = promotion_rank(s);

    const bitboard_t pawns = own & po[PAWN];
    bitboard_t victims = checkers;
    // Added without a target test, since the pawn taken stands on ep_sq ^ 8 and may be the checker
    // itself; legal_move_full rejects a capture that leaves the check.
    if (pos.ep_sq != NO_SQUARE) victims |= bit(pos.ep_sq);
    victims &= pawn_attacks(s, pawns);
    out = emit_pawn_captures(out, s, pawns, victims, under_promotions);

    const bitboard_t pushed = pawn_push(s, pawns) & empty;
    for (bitboard_t t = pushed & last_rank & between; t;) {
        int to = pop_lsb(t);
        out = emit_promotions(out, to ^ 8, to, under_promotions);
    }
    const bitboard_t single = pushed & INNER_RANKS;
    for (bitboard_t t = single & target; t;) {
        int to = pop_lsb(t);
        *out++ = make_move_word(push_origin(s, to, 1), to);
    }
    // Only the landing square must be in target: a white pawn on 52 may pass 44, off the line, to
    // block on 36.
    for (bitboard_t t = pawn_push(s, single) & empty & double_push_rank(s) & target; t;) {
        int to = pop_lsb(t);
        *out++ = make_move_word(push_origin(s, to, 2), to);
    }

    out = emit_piece_moves(out, pos, own, occupancy, target);

    *count = static_cast<int>(out - list);
}
