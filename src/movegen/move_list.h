// Move lists: caller-owned arrays of move words that the generators fill from the first
// element on, storing the number of words through an int passed by address. There is no
// terminator and no capacity check; every caller reserves MAX_MOVES words.
//
// List word: bits 0-5 destination, 6-11 origin, 12 quiet mark (left 0 by the generators),
// 13-15 promotion type, 16-31 signed ordering score. Squares come lowest first; pawn
// captures are target-major (destinations ascending, then capturing pawns ascending).
#pragma once

#include "board/bitboard.h"
#include "board/types.h"

constexpr int MAX_MOVES = 256;

// A promotion word is the origin/destination word OR-ed with one of these. The upper half
// is the promotion type minus 16, so every promotion word is negative as a signed integer
// and a list sorted by signed word tries queens before rooks, bishops and knights.
constexpr move_t PROMO_QUEEN = 0xFFF48000u;
constexpr move_t PROMO_ROOK = 0xFFF36000u;
constexpr move_t PROMO_BISHOP = 0xFFF24000u;
constexpr move_t PROMO_KNIGHT = 0xFFF12000u;

constexpr move_t QUIET_MARK = 1u << 12;
// Origin, destination and promotion type: what a move text names.
constexpr move_t MOVE_TEXT_BITS = 0xFFFFu & ~QUIET_MARK;

// Origin of a push of `step` ranks (1 or 2) onto dest.
constexpr int push_origin(int side, int dest, int step) {
    return side == WHITE ? dest + 8 * step : dest - 8 * step;
}

// Writes one word per destination in targets, lowest first.
inline move_t *emit_moves(move_t *out, int from, bitboard_t targets) {
    while (targets) *out++ = make_move_word(from, pop_lsb(targets));
    return out;
}

// Writes a promotion: all four pieces (queen, rook, bishop, knight) or the queen alone.
inline move_t *emit_promotions(move_t *out, int from, int to, int under_promotions) {
    move_t m = make_move_word(from, to);
    *out++ = m | PROMO_QUEEN;
    if (under_promotions) {
        *out++ = m | PROMO_ROOK;
        *out++ = m | PROMO_BISHOP;
        *out++ = m | PROMO_KNIGHT;
    }
    return out;
}

// Pawn captures onto victims (squares the pawns attack, an en-passant square included),
// target-major: destinations ascending, each with its capturing pawns ascending. The
// capturing pawns of a square t stand where an enemy pawn on t would attack; captures onto
// the last rank come after all others, as promotions.
inline move_t *emit_pawn_captures(move_t *out, int side, bitboard_t pawns, bitboard_t victims, int under_promotions) {
    const bitboard_t last_rank = promotion_rank(side);
    const bitboard_t(&capturers)[64] = _b_piece_area[(side ^ 1) * 8 + PAWN];
    for (bitboard_t t = victims & ~last_rank; t;) {
        int to = pop_lsb(t);
        for (bitboard_t f = capturers[to] & pawns; f;) *out++ = make_move_word(pop_lsb(f), to);
    }
    for (bitboard_t t = victims & last_rank; t;) {
        int to = pop_lsb(t);
        for (bitboard_t f = capturers[to] & pawns; f;) out = emit_promotions(out, pop_lsb(f), to, under_promotions);
    }
    return out;
}

// Moves of the knights, then bishops, rooks and queens among `pieces` onto targets.
inline move_t *emit_piece_moves(move_t *out, const position_t &pos, bitboard_t pieces, bitboard_t occupancy,
                                bitboard_t targets) {
    for (bitboard_t b = pieces & pos.piece_occ[KNIGHT]; b;) {
        int from = pop_lsb(b);
        out = emit_moves(out, from, _b_piece_area[KNIGHT][from] & targets);
    }
    for (bitboard_t b = pieces & pos.piece_occ[BISHOP]; b;) {
        int from = pop_lsb(b);
        out = emit_moves(out, from, bishop_attack(from, occupancy) & targets);
    }
    for (bitboard_t b = pieces & pos.piece_occ[ROOK]; b;) {
        int from = pop_lsb(b);
        out = emit_moves(out, from, rook_attack(from, occupancy) & targets);
    }
    for (bitboard_t b = pieces & pos.piece_occ[QUEEN]; b;) {
        int from = pop_lsb(b);
        out = emit_moves(out, from, (bishop_attack(from, occupancy) | rook_attack(from, occupancy)) & targets);
    }
    return out;
}

// Quiet: captures nothing, is no en-passant capture and no promotion.
inline bool is_quiet_move(const position_t &pos, move_t m) {
    int to = move_to(m);
    if (pos.board[to] != EMPTY || move_promo(m)) return false;
    return !(to == pos.ep_sq && (pos.board[move_from(m)] & 7) == PAWN);
}

// Sets the quiet mark on every quiet move of a list.
inline void mark_quiet_moves(const position_t &pos, move_t *list, int count) {
    for (int i = 0; i < count; i++) {
        if (is_quiet_move(pos, list[i])) list[i] |= QUIET_MARK;
    }
}
