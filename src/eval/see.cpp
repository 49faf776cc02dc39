#include "eval/see.h"

#include <algorithm>

#include "board/bitboard.h"
#include "eval/pst.h"

namespace {

// A promotion counts as one to a queen, whatever piece the move names.
constexpr int PROMOTION_GAIN = 950 - 100;
constexpr int PROMOTED_VALUE = 950;

// One gain per capture; a set-up position may hold up to 64 men, so 64 always suffice.
constexpr int MAX_GAINS = 64;

}  // namespace

int see_exchange(const position_t &pos, move_t move) {
    const int to = move_to(move), from = move_from(move);
    const int mover = pos.board[from], victim = pos.board[to];
    const int mover_type = mover & 7;

    int gain[MAX_GAINS];
    gain[0] = victim != EMPTY ? piece_value[victim & 7] : 0;
    int value = piece_value[mover_type];
    bitboard_t occ = (pos.occ[WHITE] | pos.occ[BLACK]) & ~bit(from);
    const bool promotion = move_promo(move) != 0;
    if (mover_type == PAWN && promotion) {
        gain[0] += PROMOTION_GAIN;
        value = PROMOTED_VALUE;
    } else if (mover_type == PAWN && to == pos.ep_sq) {
        gain[0] = piece_value[PAWN];
        occ &= ~bit(to ^ 8);
    }

    const bitboard_t *po = pos.piece_occ;
    const bitboard_t diagonal = po[BISHOP] | po[QUEEN], straight = po[ROOK] | po[QUEEN];
    const bitboard_t kings = (pos.occ[WHITE] | pos.occ[BLACK]) & ~(po[PAWN] | po[KNIGHT] | diagonal | po[ROOK]);
    bitboard_t attackers = (_b_piece_area[WHITE * 8 + PAWN][to] & po[PAWN] & pos.occ[BLACK]) |
                           (_b_piece_area[BLACK * 8 + PAWN][to] & po[PAWN] & pos.occ[WHITE]) |
                           (_b_piece_area[KNIGHT][to] & po[KNIGHT]) | (_b_piece_area[KING][to] & kings) |
                           (bishop_attack(to, occ) & diagonal) | (rook_attack(to, occ) & straight);
    attackers &= occ;

    int side = (mover >> 3) ^ 1;
    if (!(attackers & pos.occ[side])) return gain[0];

    int d = 1;
    for (;;) {
        gain[d] = value - gain[d - 1];
        // The least valuable attacker, the lowest square among several of one type.
        const bitboard_t mine = attackers & pos.occ[side];
        int type = PAWN;
        while (type < KING && !(mine & po[type])) type++;
        const bitboard_t pick = type < KING ? mine & po[type] : mine & kings;
        occ &= ~bit(lsb(pick));
        value = piece_value[type];
        // The sliders behind it come in. A man that leaves a diagonal of the target square
        // opens only that diagonal and one that leaves a rank or file only that line (a
        // knight opens none), so looking along both kinds of line finds exactly those. A
        // king, by rule, uncovers nobody.
        if (type != KING) attackers |= (bishop_attack(to, occ) & diagonal) | (rook_attack(to, occ) & straight);
        attackers &= occ;
        if (type == PAWN && promotion) {
            gain[d] += PROMOTION_GAIN;
            value = PROMOTED_VALUE;
        }
        if (!(attackers & pos.occ[side ^ 1])) break;
        side ^= 1;
        d++;
    }
    for (int i = d - 1; i >= 0; i--) gain[i] = std::min(gain[i], -gain[i + 1]);
    return gain[0];
}
