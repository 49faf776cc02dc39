#include "movegen/material_moves.h"

#include "board/bitboard.h"
#include "movegen/move_list.h"

void material_moves(const position_t &pos, move_t *list, int *count, int under_promotions) {
    move_t *out = list;
    const int s = pos.side;
    const bitboard_t own = pos.occ[s], enemy = pos.occ[s ^ 1], occupancy = own | enemy;
    const bitboard_t last_rank = promotion_rank(s);

    if (pos.k_sq[s] != NO_SQUARE) out = emit_moves(out, pos.k_sq[s], _b_piece_area[KING][pos.k_sq[s]] & enemy);

    // Pawn captures, target-major: the capturing pawns of a square t are the own pawns on
    // the squares an enemy pawn on t would attack.
    const bitboard_t pawns = own & pos.piece_occ[PAWN];
    bitboard_t victims = enemy;
    if (pos.ep_sq != NO_SQUARE) victims |= bit(pos.ep_sq);
    victims &= pawn_attacks(s, pawns);
    out = emit_pawn_captures(out, s, pawns, victims, under_promotions);

    out = emit_piece_moves(out, pos, own, occupancy, enemy);

    // A push onto the last rank starts one rank behind: the origin is the destination with bit 3 flipped.
    for (bitboard_t t = pawn_push(s, pawns) & last_rank & ~occupancy; t;) {
        int to = pop_lsb(t);
        out = emit_promotions(out, to ^ 8, to, under_promotions);
    }

    *count = static_cast<int>(out - list);
}
