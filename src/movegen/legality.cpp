#include "movegen/legality.h"

#include "board/bitboard.h"
#include "board/castling.h"

int legal_move_full(const position_t &pos, move_t m) {
    const int s = pos.side, k = pos.k_sq[s];
    if (k == NO_SQUARE) return 0;
    const int from = move_from(m), to = move_to(m);
    const int type = pos.board[from] & 7;
    const bitboard_t enemy = pos.occ[s ^ 1];

    if (type != KING) {
        const bool en_passant = type == PAWN && to == pos.ep_sq;
        if (!pos.in_check && !en_passant) {
            if (!(pos.pinned & bit(from))) return 1;
            // A pinned piece may only move along the line through its king.
            return (_b_line[k][to] & bit(from)) || (_b_line[k][from] & bit(to));
        }
        // Full test: the king after the move, with the captured piece gone.
        const int victim = en_passant ? to ^ 8 : to;
        const bitboard_t x = enemy & ~bit(victim);
        const bitboard_t o = (pos.occ[s] & ~bit(from)) | bit(to) | x;
        return !square_attacked(pos, k, x, o);
    }

    if (pos.board[to] == s * 8 + ROOK) [[unlikely]] {
        // Chess960 castling, the king taking its rook: out of check, and no square the king
        // stands on, crosses or lands on attacked once king and rook have left theirs (the
        // rook may be what shields the king's new square along the rank).
        const int r = castling_right_of(s, to);
        if (pos.in_check || r < 0) return 0;
        const bitboard_t o = (pos.occ[WHITE] | pos.occ[BLACK]) & ~bit(from) & ~bit(to);
        for (bitboard_t walk = castling.walk[r]; walk;)
            if (square_attacked(pos, pop_lsb(walk), enemy, o)) return 0;
        return 1;
    }
    if (to - from == 2 || to - from == -2) {
        if (pos.in_check) return 0;
        if (square_attacked(pos, (from + to) / 2, enemy, pos.occ[WHITE] | pos.occ[BLACK])) return 0;
    }
    // The king leaves its square, so a step away from a slider along its line stays attacked.
    const bitboard_t x = enemy & ~bit(to);
    const bitboard_t o = (pos.occ[s] & ~bit(from)) | bit(to) | x;
    return !square_attacked(pos, to, x, o);
}

int is_pseudo_legal_and_quiet(const position_t &pos, move_t m) {
    const int from = move_from(m), to = move_to(m), d = to - from;
    const int piece = pos.board[from];
    if (piece == EMPTY || (piece >> 3) != pos.side) return 0;
    if (pos.board[to] != EMPTY) {
        // A stored Chess960 castling: the king taking its rook while the right and the
        // empty squares hold.
        if (!castling.chess960 || (piece & 7) != KING || pos.board[to] != pos.side * 8 + ROOK) return 0;
        const int r = castling_right_of(pos.side, to);
        return r >= 0 && (pos.c_flag >> r & 1) && from == castling.king_sq[pos.side] &&
               !((pos.occ[WHITE] | pos.occ[BLACK]) & castling.path[r]);
    }
    const int white = pos.side == WHITE;

    switch (piece & 7) {
        case PAWN:
            if ((white ? d >= 0 : d <= 0) || to < 8 || to > 55) return 0;
            if (d == (white ? -8 : 8)) return 1;
            if (white) return d == -16 && (from >> 3) == 6 && pos.board[from - 8] == EMPTY;
            return d == 16 && (from >> 3) == 1 && pos.board[from + 8] == EMPTY;
        case KNIGHT: return (_b_piece_area[KNIGHT][from] & bit(to)) != 0;
        case BISHOP:
        case ROOK:
        case QUEEN:
            return (_b_piece_area[piece & 7][from] & bit(to)) &&
                   !(_b_line[from][to] & (pos.occ[WHITE] | pos.occ[BLACK]));
        default:  // KING
            if (d != 2 && d != -2) return (_b_piece_area[KING][from] & bit(to)) != 0;
            // Castling in Chess960 is the king taking its rook: there a king never moves two
            // squares (a stored word of another piece's move from the king's square would
            // otherwise be played as a castling with no rook).
            if (castling.chess960) return 0;
            if (!pos.c_flag || pos.board[(from + to) / 2] != EMPTY) return 0;
            if (d == 2) return pos.c_flag & (white ? CASTLE_WK : CASTLE_BK);
            return pos.board[to - 1] == EMPTY && (pos.c_flag & (white ? CASTLE_WQ : CASTLE_BQ));
    }
}
