/*
 * Works outward from the enemy king: the squares from which each kind of piece would check it are
 * computed once and then serve as masks for quiet moves, while captures pass unfiltered. Own
 * pieces that shield the king from an own slider are handled in a separate section, because nearly
 * any move of theirs uncovers a check. The remaining pawns, knights, bishops and rooks follow with
 * the narrower masks. All sections append through the same cursor, and the count is stored only at
 * the end.
 */
#include "movegen/checks_and_material.h"

#include "board/bitboard.h"
#include "movegen/move_list.h"

void checks_and_material_moves(const position_t &pos, move_t *list, int *count) {
    move_t *out = list;
    const int s = pos.side, e = pos.k_sq[s ^ 1];
    const bitboard_t own = pos.occ[s], enemy = pos.occ[s ^ 1], occupancy = own | enemy, empty = ~occupancy;
    const bitboard_t *po = pos.piece_occ;
    const bitboard_t last_rank = promotion_rank(s);
    const bitboard_t pawns = own & po[PAWN];

    // Squares from which each kind of piece checks the enemy king (none without a king),
    // and the own pieces that alone stand between it and an own slider.
    bitboard_t bishop_checks = 0, rook_checks = 0, knight_checks = 0, pawn_checks = 0, blockers = 0;
    if (e != NO_SQUARE) {
        bishop_checks = bishop_attack(e, occupancy);
        rook_checks = rook_attack(e, occupancy);
        knight_checks = _b_piece_area[KNIGHT][e];
        // Indexed by the enemy side: an own pawn checks from the squares an enemy pawn on e would
        // attack.
        pawn_checks = _b_piece_area[(s ^ 1) * 8 + PAWN][e];
        // Removing the own pieces first hit from e lengthens those rays, and the XOR keeps just
        // the squares newly seen. An own slider there has exactly one piece, an own one, between
        // it and the king. With the king on 4, a knight on 36 and a rook on 60, the file ray first
        // ends at 36; without the knight it also reaches 44, 52 and 60, so the rook is a
        // discoverer and the knight a blocker.
        bitboard_t discoverers =
            (own & (po[BISHOP] | po[QUEEN]) & (bishop_attack(e, occupancy ^ (own & bishop_checks)) ^ bishop_checks)) |
            (own & (po[ROOK] | po[QUEEN]) & (rook_attack(e, occupancy ^ (own & rook_checks)) ^ rook_checks));
        if (discoverers) {
            bitboard_t lines = 0;
            while (discoverers) lines |= _b_line[e][pop_lsb(discoverers)];
            blockers = own & lines;
        }
    }
    // A queen checks along either kind of line whichever way it arrived, so its quiet moves are
    // tested against the union.
    const bitboard_t slider_checks = bishop_checks | rook_checks;

    for (bitboard_t b = own & po[QUEEN]; b;) {
        int from = pop_lsb(b);
        bitboard_t attacks = bishop_attack(from, occupancy) | rook_attack(from, occupancy);
        out = emit_moves(out, from, attacks & ((slider_checks & empty) | enemy));
    }

    bitboard_t ep = pos.ep_sq != NO_SQUARE ? bit(pos.ep_sq) : 0;
    // Without an enemy king the masks and blockers stay 0, which leaves captures and promotions
    // only.
    if (blockers) {
        // Discovered checks: a blocker checks by leaving its line segment to the enemy king.
        for (bitboard_t b = blockers & po[KNIGHT]; b;) {
            int from = pop_lsb(b);
            // No line mask is needed: a knight's jump never ends on a rank, file or diagonal
            // through its origin.
            out = emit_moves(out, from, _b_piece_area[KNIGHT][from] & ~own);
        }
        for (bitboard_t b = blockers & pawns; b;) {
            int from = pop_lsb(b);
            // Applied to pushes only, as a push that stays between pawn and king uncovers nothing;
            // captures are wanted whether or not they check.
            bitboard_t off = empty & ~_b_line[e][from];
            bitboard_t captures = _b_piece_area[s * 8 + PAWN][from] & (enemy | ep);
            out = emit_moves(out, from, captures & ~last_rank);
            for (bitboard_t t = captures & last_rank; t;) out = emit_promotions(out, from, pop_lsb(t), 0);
            bitboard_t single = pawn_push(s, bit(from)) & empty;
            if (single & off & INNER_RANKS) *out++ = make_move_word(from, lsb(single));
            // Built from the unfiltered single step, which has to be empty but need not uncover
            // the check itself.
            bitboard_t twice = pawn_push(s, single) & double_push_rank(s) & off;
            if (twice) *out++ = make_move_word(from, lsb(twice));
            if (single & off & last_rank) out = emit_promotions(out, from, lsb(single), 0);
        }
        if (pos.k_sq[s] != NO_SQUARE && (blockers & bit(pos.k_sq[s]))) {
            int from = pos.k_sq[s];
            out = emit_moves(out, from, _b_piece_area[KING][from] & ~own & ~_b_line[e][from]);
        }
        for (bitboard_t b = blockers & po[BISHOP]; b;) {
            int from = pop_lsb(b);
            // The squares between a blocker and the enemy king are empty, so the mask drops quiet
            // moves but no capture.
            out = emit_moves(out, from, bishop_attack(from, occupancy) & ~own & ~_b_line[e][from]);
        }
        for (bitboard_t b = blockers & po[ROOK]; b;) {
            int from = pop_lsb(b);
            out = emit_moves(out, from, rook_attack(from, occupancy) & ~own & ~_b_line[e][from]);
        }
        for (bitboard_t b = blockers & po[QUEEN]; b;) {
            int from = pop_lsb(b);
            bitboard_t attacks = bishop_attack(from, occupancy) | rook_attack(from, occupancy);
            out = emit_moves(out, from, attacks & ~own & ~_b_line[e][from]);
        }
    }

    // Blocking pawns, knights, bishops and rooks already have their moves in the list; leaving
    // them out here keeps the loops for those pieces from writing them again.
    const bitboard_t free_pieces = own & ~blockers;
    if (pos.k_sq[s] != NO_SQUARE) out = emit_moves(out, pos.k_sq[s], _b_piece_area[KING][pos.k_sq[s]] & enemy);

    const bitboard_t free_pawns = pawns & free_pieces;
    bitboard_t victims = (enemy | ep) & pawn_attacks(s, free_pawns);
    out = emit_pawn_captures(out, s, free_pawns, victims, 0);

    const bitboard_t pushed = pawn_push(s, free_pawns) & empty;
    const bitboard_t single = pushed & INNER_RANKS;
    for (bitboard_t t = single & pawn_checks; t;) {
        int to = pop_lsb(t);
        *out++ = make_move_word(push_origin(s, to, 1), to);
    }
    // Starts from every single step, not just the checking ones. With the enemy king on 29, a
    // white pawn on 52 gives no check from 44 but does from 36, and push_origin(s, 36, 2) leads
    // back to 52.
    for (bitboard_t t = pawn_push(s, single) & empty & double_push_rank(s) & pawn_checks; t;) {
        int to = pop_lsb(t);
        *out++ = make_move_word(push_origin(s, to, 2), to);
    }
    // No check mask here, because a promotion is listed for its material gain. Flipping bit 3
    // finds the origin for both sides: 4 gives 12 for white, 60 gives 52 for black.
    for (bitboard_t t = pushed & last_rank; t;) {
        int to = pop_lsb(t);
        out = emit_promotions(out, to ^ 8, to, 0);
    }

    for (bitboard_t b = free_pieces & po[KNIGHT]; b;) {
        int from = pop_lsb(b);
        out = emit_moves(out, from, _b_piece_area[KNIGHT][from] & ((knight_checks & empty) | enemy));
    }
    for (bitboard_t b = free_pieces & po[BISHOP]; b;) {
        int from = pop_lsb(b);
        out = emit_moves(out, from, bishop_attack(from, occupancy) & ((bishop_checks & empty) | enemy));
    }
    for (bitboard_t b = free_pieces & po[ROOK]; b;) {
        int from = pop_lsb(b);
        out = emit_moves(out, from, rook_attack(from, occupancy) & ((rook_checks & empty) | enemy));
    }

    *count = static_cast<int>(out - list);
}
