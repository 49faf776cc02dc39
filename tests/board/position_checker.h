// Rebuilds everything a position carries from its board alone and compares.
#pragma once

#include <sstream>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/zobrist.h"
#include "eval/pst.h"

namespace checker {

constexpr int sq(const char *name) {
    return (name[0] - 'a') + ('8' - name[1]) * 8;
}

// Attacked by `by` under occupancy occ, by walking rays: independent of the magic tables.
inline bool attacked(const position_t &p, int target, int by, bitboard_t occ) {
    for (int s = 0; s < 64; s++) {
        int code = p.board[s];
        if (code == EMPTY || (code >> 3) != by || !(occ & bit(s))) continue;
        int t = code & 7;
        bitboard_t area = t == PAWN                  ? _b_piece_area[code][s]
                          : t == KNIGHT || t == KING ? _b_piece_area[t][s]
                          : t == QUEEN ? slider_ray_attacks(ROOK, s, occ) | slider_ray_attacks(BISHOP, s, occ)
                                       : slider_ray_attacks(t, s, occ);
        if (area & bit(target)) return true;
    }
    return false;
}

// Corner of the rook that castles with a king move from `from` to `to` (e1/e8 only).
inline int rook_corner(int colour, int from, int to) {
    return colour == WHITE ? (from < to ? 63 : 56) : (from < to ? 7 : 0);
}

// Extra key parts that a move XORs in beyond the pieces it moves: the keys of EMPTY on
// the squares that castling and en passant set, so that a from-scratch key can follow.
inline uint64_t empty_key_extras(const position_t &before, move_t m) {
    int from = move_from(m), to = move_to(m), piece = before.board[from];
    const auto &z = shared_z_keys.z_sq;
    if ((piece & 7) == KING && (to - from == 2 || to - from == -2)) {
        int rf = rook_corner(piece >> 3, from, to);
        return z[rf][EMPTY] ^ z[(from + to) / 2][EMPTY];
    }
    if ((piece & 7) == PAWN && !move_promo(m) && before.board[to] == EMPTY && (to - from) % 8 != 0)
        return z[to ^ 8][EMPTY];
    return 0;
}

// Castling adds 20 to the castling side's middle-game score instead of the rook's
// piece-square change: the part of score_mid and score_end beyond the board sums.
struct score_bonus_t {
    int mid, end;
};
inline score_bonus_t castling_bonus(const position_t &before, move_t m) {
    int from = move_from(m), to = move_to(m), piece = before.board[from];
    if ((piece & 7) != KING || (to - from != 2 && to - from != -2)) return {0, 0};
    int colour = piece >> 3, sign = colour == WHITE ? 1 : -1;
    int rf = rook_corner(colour, from, to);
    int rook = colour * 8 + ROOK, rt = (from + to) / 2;
    return {sign * (20 - (pst_mid[rook][rt] - pst_mid[rook][rf])), -sign * (pst_end[rook][rt] - pst_end[rook][rf])};
}

// Sum of the phase weights of the men on the board.
inline int board_phase_weight(const position_t &p) {
    int w = 0;
    for (int code : p.board)
        if (code != EMPTY && (code & 7) < KING) w += piece_phase[code & 7];
    return w;
}

// The phase a move adds: the weight of what it took off the board, a promoted piece not
// counted as new material.
inline int phase_gain(const position_t &before, const position_t &after) {
    return board_phase_weight(before) - board_phase_weight(after) + piece_phase[move_promo(after.move)];
}

inline std::string position_errors(const search_data_t &sd, uint64_t extras, int mid_bonus, int end_bonus) {
    const position_t &p = *sd.pos;
    std::ostringstream e;
    bitboard_t occ[2] = {0, 0}, piece_occ[5] = {0, 0, 0, 0, 0};
    int k_sq[2] = {NO_SQUARE, NO_SQUARE};
    for (int s = 0; s < 64; s++) {
        int code = p.board[s];
        if (code == EMPTY) continue;
        if ((code & 7) > KING || code > 13) {
            e << "bad code " << code << " on " << s << "; ";
            continue;
        }
        occ[code >> 3] |= bit(s);
        if ((code & 7) == KING)
            k_sq[code >> 3] = s;
        else
            piece_occ[code & 7] |= bit(s);
    }
    for (int c = 0; c < 2; c++) {
        if (occ[c] != p.occ[c]) e << "occ[" << c << "]; ";
        if (k_sq[c] != p.k_sq[c]) e << "k_sq[" << c << "] " << int(p.k_sq[c]) << " != " << k_sq[c] << "; ";
    }
    for (int t = 0; t < 5; t++)
        if (piece_occ[t] != p.piece_occ[t]) e << "piece_occ[" << t << "]; ";

    position_t fresh = p;
    compute_scores(fresh);
    if (static_cast<int16_t>(fresh.score_mid + mid_bonus) != p.score_mid)
        e << "score_mid " << p.score_mid << " != " << fresh.score_mid + mid_bonus << "; ";
    if (static_cast<int16_t>(fresh.score_end + end_bonus) != p.score_end)
        e << "score_end " << p.score_end << " != " << fresh.score_end + end_bonus << "; ";
    if ((position_hash_key(p) ^ extras) != sd.hash_key) e << "hash_key; ";
    if (sd.hash_keys[sd.hash_keys_top] != sd.hash_key) e << "hash_keys top; ";
    if (position_phash_key(p) != p.phash_key) e << "phash_key; ";

    // Every castling right needs its king and rook on their initial squares.
    constexpr struct {
        int flag, king, rook, code;
    } corners[4] = {{1, 60, 56, WHITE * 8}, {2, 60, 63, WHITE * 8}, {4, 4, 0, BLACK * 8}, {8, 4, 7, BLACK * 8}};
    for (const auto &c : corners)
        if ((p.c_flag & c.flag) && (p.board[c.king] != c.code + KING || p.board[c.rook] != c.code + ROOK))
            e << "c_flag " << int(p.c_flag) << "; ";

    int s = p.side, k = p.k_sq[s];
    if (k != NO_SQUARE) {
        bitboard_t all = p.occ[WHITE] | p.occ[BLACK];
        bool check = attacked(p, k, s ^ 1, all);
        if (check != (p.in_check != 0)) e << "in_check " << int(p.in_check) << "; ";
        // A piece is pinned when lifting it lets an enemy slider through to the king.
        bitboard_t pinned = 0;
        for (int x = 0; x < 64; x++) {
            if (x == k || !(p.occ[s] & bit(x))) continue;
            for (int y = 0; y < 64; y++) {
                int code = p.board[y];
                if (code == EMPTY || (code >> 3) == s) continue;
                int t = code & 7;
                bool diag = (x & 7) - (k & 7) == (x >> 3) - (k >> 3) || (x & 7) - (k & 7) == (k >> 3) - (x >> 3);
                bool fits = t == QUEEN || (t == BISHOP && diag) || (t == ROOK && !diag);
                if (!fits || !(_b_line[k][y] & bit(x))) continue;
                if ((_b_line[k][y] & all & ~bit(x)) == 0) pinned |= bit(x);
            }
        }
        if (pinned != p.pinned) e << "pinned; ";
    }
    return e.str();
}

}  // namespace checker
