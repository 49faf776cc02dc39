// The evaluation term by term, in the plain order of its description: one colour after the
// other, every set counted, no pawn hash. The engine's eval must give the same score for
// every position, however it arranges the work.
#pragma once

#include <algorithm>

#include "board/bitboard.h"

namespace eval_reference {

// Indexed by ranks advanced from the side's own first rank: a pawn on its starting rank has index
// 1 and earns 0, one step from promotion has index 6 and earns 90.
constexpr int passer_bonus[8] = {0, 0, 4, 10, 40, 70, 90, 0};
// Multiplier for the king attack, indexed by the number of attackers capped at 7; with no
// attackers the whole term is zero.
constexpr int k_cnt_mul[8] = {0, 2, 10, 16, 18, 20, 21, 22};

constexpr int DOUBLED_OR_ISOLATED = 16;
constexpr int PAWN_COVER = 8;
constexpr int KING_PROXIMITY = 4;
constexpr int PASSER_STOP_ATTACKED = 16;
constexpr int UNDEFENDED_MAN_ATTACKED = 16;
constexpr int DEFENDED_PAWN_THREAT = 64;
constexpr int PUSH_THREAT_MID = 16, PUSH_THREAT_END = 8;
constexpr int BISHOP_PAIR = 40;
constexpr int SAFE_CHECK = 8;
constexpr int KING_SQUARE_ATTACKED = 2;
constexpr int SAFE_PUSH = 4;
constexpr int SIDE_TO_MOVE = 10;

constexpr bitboard_t BACK_RANK[2] = {RANK_1, RANK_8};

struct pawn_term_t {
    int mid, end;
    // Stop squares, one step ahead of each passed pawn, for both colours together; not the squares
    // of the pawns themselves.
    bitboard_t passers;
};

// Pawn structure, passed pawns and the king's relation to them, White minus Black,
// narrowed to signed 16-bit halves as the pawn hash keeps them.
inline pawn_term_t reference_pawn_term(const position_t &pos) {
    // Both kings must be on the board, since their squares index the distance and zone tables
    // below.
    int mid = 0, end = 0;
    bitboard_t passers = 0;
    const bitboard_t pawns = pos.piece_occ[PAWN];
    for (int c = WHITE; c <= BLACK; c++) {
        const int o = c ^ 1, sign = c == WHITE ? 1 : -1;
        const int own_king = pos.k_sq[c], their_king = pos.k_sq[o];
        const bitboard_t own = pawns & pos.occ[c], theirs = pawns & pos.occ[o];
        int m = 0, e = 0, best_kp = 0;
        for (bitboard_t b = own; b;) {
            const int s = pop_lsb(b);
            // Rank seen from the pawn's own side. Square 0 lies on the eighth rank, so a white
            // pawn on 52 gives 6 ^ 7 = 1.
            const int r = c == WHITE ? (s >> 3) ^ 7 : s >> 3;
            // A pawn on its last rank (only from set-up text) has no stop square.
            if (r < 7) {
                const int t = c == WHITE ? s - 8 : s + 8;
                const int d_them = distance[t][their_king], d_own = distance[t][own_king];
                // Taken over all own pawns, passed or not; only the best counts, and starting from
                // 0 keeps it from going negative. With r = 4, their king 3 away and our own 2, it
                // is 12 - 6 = 6, worth 24 in the endgame.
                best_kp = std::max(best_kp, r * d_them - (r - 1) * d_own);
                if (!(theirs & _b_passer_area[c][s])) {
                    passers |= bit(t);
                    m += passer_bonus[r];
                    // A pawn on its first rank (only from set-up text) has no own-king part.
                    e += passer_bonus[r] + (d_them << r) - (r > 0 ? d_own << (r - 1) : 0);
                }
            }
            const bitboard_t others = own & ~bit(s);
            // A pawn that meets both conditions is still charged only once.
            if ((others & _b_doubled_pawn_area[c][s]) || !(others & _b_isolated_pawn_area[s & 7])) {
                m -= DOUBLED_OR_ISOLATED;
                e -= DOUBLED_OR_ISOLATED;
            }
        }
        e += KING_PROXIMITY * best_kp;
        m += PAWN_COVER * popcnt(own & _b_king_zone[own_king]);
        mid += sign * m;
        end += sign * e;
    }
    return {static_cast<int16_t>(mid), static_cast<int16_t>(end), passers};
}

inline int reference_eval(const position_t &pos) {
    const pawn_term_t pawn = reference_pawn_term(pos);
    int mid = pos.score_mid + pawn.mid;
    int end = pos.score_end + pawn.end;

    const bitboard_t occ_all = pos.occ[WHITE] | pos.occ[BLACK];
    const bitboard_t empty = ~occ_all;
    const bitboard_t pawns = pos.piece_occ[PAWN];
    // Queens of either colour are left out, so sliding pieces see through them in mobility and
    // attack sets.
    const bitboard_t nq_occ = occ_all & ~pos.piece_occ[QUEEN];
    const bitboard_t own_pawns[2] = {pawns & pos.occ[WHITE], pawns & pos.occ[BLACK]};
    const bitboard_t pawn_att[2] = {pawn_attacks(WHITE, own_pawns[WHITE]), pawn_attacks(BLACK, own_pawns[BLACK])};
    bitboard_t push[2];
    for (int c = WHITE; c <= BLACK; c++) {
        const bitboard_t single = pawn_push(c, own_pawns[c]) & empty;
        push[c] = single | (pawn_push(c, single) & empty & double_push_rank(c));
    }

    bitboard_t x[2], att_all[2], checks[2];
    int attackers[2], weight[2];
    for (int c = WHITE; c <= BLACK; c++) {
        const int o = c ^ 1, sign = c == WHITE ? 1 : -1;
        const int k = pos.k_sq[o];
        const bitboard_t own = pos.occ[c];
        // Limits mobility and king attack only; the attack sets keep every attacked square.
        // Squares holding own pieces other than pawns still count.
        const bitboard_t area = ~(own_pawns[c] | pawn_att[o]);
        const bitboard_t zone = _b_king_zone[k];
        const bitboard_t n_chk = _b_piece_area[KNIGHT][k];
        const bitboard_t b_chk = bishop_attack(k, occ_all);
        const bitboard_t r_chk = rook_attack(k, occ_all);
        // Own rooks off their back rank are transparent too, so doubled rooks reach through each
        // other there.
        const bitboard_t rook_occ = nq_occ & ~(pos.piece_occ[ROOK] & own & ~BACK_RANK[c]);
        bitboard_t xc = pawn_att[c], cc = 0;
        int n = 0, w = 0, m = 0, e = 0;

        // One piece: mobility, attack set, and its share of the attack on the enemy king.
        auto piece = [&](bitboard_t att, bitboard_t chk, int mob_mid, int mob_end) {
            xc |= att;
            const bitboard_t reach = att & area;
            const int cnt = popcnt(reach);
            m += cnt * mob_mid;
            e += cnt * mob_end;
            if (reach & (zone | chk)) {
                n++;
                cc |= reach & chk;
                // A square in both the zone and the check set weighs twice: two zone squares, one
                // of them also a check square, give 3.
                w += popcnt(reach & zone) + popcnt(reach & chk);
            }
        };
        for (bitboard_t b = pos.piece_occ[KNIGHT] & own; b;) piece(_b_piece_area[KNIGHT][pop_lsb(b)], n_chk, 8, 4);
        for (bitboard_t b = pos.piece_occ[BISHOP] & own; b;) piece(bishop_attack(pop_lsb(b), nq_occ), b_chk, 8, 2);
        for (bitboard_t b = pos.piece_occ[QUEEN] & own; b;) {
            const int s = pop_lsb(b);
            piece(bishop_attack(s, nq_occ) | rook_attack(s, nq_occ), b_chk | r_chk, 2, 8);
        }
        for (bitboard_t b = pos.piece_occ[ROOK] & own; b;) {
            const int s = pop_lsb(b);
            piece(rook_attack(s, rook_occ), r_chk, 4, 8);
            // Open and half-open files; the count includes the rook itself.
            const bitboard_t file = _b_file[s & 7];
            // Middlegame only. A rook alone on its file gets 7 * 4 = 28; with one enemy pawn there
            // as well, 6 * 2 = 12.
            if (!(own_pawns[c] & file)) m += (8 - popcnt(occ_all & file)) * (own_pawns[o] & file ? 2 : 4);
        }

        // The king joins only here, and xc stays without it, because the king attack below needs
        // the squares that the king alone defends.
        const bitboard_t att = xc | _b_piece_area[KING][pos.k_sq[c]];
        const bitboard_t their_men = pos.occ[o] & ~pawns;
        e += PASSER_STOP_ATTACKED * popcnt(pawn.passers & att);
        // Undefended means not protected by a pawn; a man guarded only by pieces still counts.
        e += UNDEFENDED_MAN_ATTACKED * popcnt(pos.occ[o] & ~pawn_att[o] & att);
        // Counts distinct targets, so two defended pawns hitting the same piece score once.
        const int defended_threats = popcnt(pawn_attacks(c, own_pawns[c] & att) & their_men);
        m += DEFENDED_PAWN_THREAT * defended_threats;
        e += DEFENDED_PAWN_THREAT * defended_threats;
        const int push_threats = popcnt(pawn_attacks(c, push[c] & att) & their_men);
        m += PUSH_THREAT_MID * push_threats;
        e += PUSH_THREAT_END * push_threats;
        if (popcnt(pos.piece_occ[BISHOP] & own) >= 2) {
            m += BISHOP_PAIR;
            e += BISHOP_PAIR;
        }
        mid += sign * m;
        end += sign * e;
        x[c] = xc;
        att_all[c] = att;
        checks[c] = cc;
        attackers[c] = n;
        weight[c] = w;
    }

    // King attack: the pieces that reach the enemy king's zone or its check squares.
    for (int c = WHITE; c <= BLACK; c++) {
        // Needs a loop of its own, as it reads the other side's finished attack sets.
        const int o = c ^ 1, sign = c == WHITE ? 1 : -1;
        const bitboard_t safe_checks = checks[c] & ~att_all[o];
        // Safe checks together add one attacker, however many there are. Two attackers of weight 5
        // with one safe check give (5 + 8) * 16 = 208, before any king squares.
        const int count = attackers[c] + (safe_checks ? 1 : 0);
        int w = weight[c] + SAFE_CHECK * popcnt(safe_checks);
        w += KING_SQUARE_ATTACKED * popcnt(_b_piece_area[KING][pos.k_sq[o]] & att_all[c] & ~x[o]);
        mid += sign * w * k_cnt_mul[std::min(count, 7)];
    }

    // A push is safe when its target is defended by the pushing side or not attacked by the other.
    end += SAFE_PUSH * (popcnt(push[WHITE] & (att_all[WHITE] | ~att_all[BLACK])) -
                        popcnt(push[BLACK] & (att_all[BLACK] | ~att_all[WHITE])));

    // The sign changes before blending because the shift rounds down: -1 >> 7 is -1, but 1 >> 7 is
    // 0, so negating afterwards could differ by one.
    if (pos.side == BLACK) {
        mid = -mid;
        end = -end;
    }
    const int phase = pos.phase;
    // Phase 0 is pure middlegame. With mid 40, end 20 and phase 32 this is (3840 + 640) >> 7 = 35.
    const int score = phase >= 128 ? end : (mid * (128 - phase) + end * phase) >> 7;
    return score + SIDE_TO_MOVE;
}

}  // namespace eval_reference
