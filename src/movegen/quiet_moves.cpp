#include "movegen/quiet_moves.h"

#include "board/bitboard.h"
#include "board/castling.h"
#include "movegen/move_list.h"

namespace {

// The castling words: e1-g1, e1-c1, e8-g8, e8-c8.
constexpr move_t CASTLE_WHITE_KING = make_move_word(60, 62);
constexpr move_t CASTLE_WHITE_QUEEN = make_move_word(60, 58);
constexpr move_t CASTLE_BLACK_KING = make_move_word(4, 6);
constexpr move_t CASTLE_BLACK_QUEEN = make_move_word(4, 2);

// A Chess960 castling is the king taking its rook: every square the two cross or land on
// must be empty but for themselves.
move_t *emit_chess960_castling(const position_t &pos, move_t *out) {
    const int s = pos.side;
    const bitboard_t occupancy = pos.occ[WHITE] | pos.occ[BLACK];
    for (int r = s * 2; r < s * 2 + 2; r++) {
        if ((pos.c_flag >> r & 1) && !(occupancy & castling.path[r]))
            *out++ = make_move_word(castling.king_sq[s], castling.rook_sq[r]);
    }
    return out;
}

}  // namespace

// Rights imply king and rook on their squares (set-up and make_move drop them otherwise),
// so only the squares between are looked at; check and attacks are left to legal_move.
move_t *emit_castling(const position_t &pos, move_t *out) {
    if (!pos.c_flag) return out;
    if (castling.chess960) [[unlikely]]
        return emit_chess960_castling(pos, out);
    const uint8_t *board = pos.board;
    if (pos.side == WHITE) {
        if ((pos.c_flag & CASTLE_WK) && board[61] == EMPTY && board[62] == EMPTY) *out++ = CASTLE_WHITE_KING;
        if ((pos.c_flag & CASTLE_WQ) && board[57] == EMPTY && board[58] == EMPTY && board[59] == EMPTY)
            *out++ = CASTLE_WHITE_QUEEN;
    } else {
        if ((pos.c_flag & CASTLE_BK) && board[5] == EMPTY && board[6] == EMPTY) *out++ = CASTLE_BLACK_KING;
        if ((pos.c_flag & CASTLE_BQ) && board[1] == EMPTY && board[2] == EMPTY && board[3] == EMPTY)
            *out++ = CASTLE_BLACK_QUEEN;
    }
    return out;
}

void quiet_moves(const position_t &pos, move_t *list, int *count) {
    const int s = pos.side;
    const bitboard_t own = pos.occ[s], occupancy = own | pos.occ[s ^ 1], empty = ~occupancy;
    move_t *out = emit_castling(pos, list);

    if (pos.k_sq[s] != NO_SQUARE) out = emit_moves(out, pos.k_sq[s], _b_piece_area[KING][pos.k_sq[s]] & empty);

    const bitboard_t pawns = own & pos.piece_occ[PAWN];
    const bitboard_t single = pawn_push(s, pawns) & empty;
    for (bitboard_t t = single & INNER_RANKS; t;) {
        int to = pop_lsb(t);
        *out++ = make_move_word(push_origin(s, to, 1), to);
    }
    for (bitboard_t t = pawn_push(s, single & INNER_RANKS) & empty & double_push_rank(s); t;) {
        int to = pop_lsb(t);
        *out++ = make_move_word(push_origin(s, to, 2), to);
    }

    out = emit_piece_moves(out, pos, own, occupancy, empty);

    *count = static_cast<int>(out - list);
}
