/*
 * Ends self-play games by the rules or by runs of search scores, and filters the positions worth
 * keeping. The functions hold no state of their own: the runs live in the caller's adjudication_t,
 * so each game needs a fresh one.
 */
#include "uci/selfplay_rules.h"

#include <bit>

#include "uci/datagen_record.h"

int rules_result(const search_data_t &game, int legal_count) {
    const position_t &pos = *game.pos;
    if (legal_count == 0) {
        if (!pos.in_check) return RESULT_DRAW;
        return pos.side == WHITE ? RESULT_BLACK_WINS : RESULT_WHITE_WINS;
    }
    // Tested after mate, so a mate delivered on the hundredth ply still wins.
    if (pos.fifty_cnt >= 100) return RESULT_DRAW;
    // Threefold: the key twice before, among the positions since the last zeroing move.
    int seen = 1;
    const int oldest = game.hash_keys_top - pos.fifty_cnt;
    // Steps by two because a repetition needs the same side to move.
    for (int i = game.hash_keys_top - 2; i >= 0 && i >= oldest; i -= 2)
        if (game.hash_keys[i] == game.hash_key && ++seen == 3) return RESULT_DRAW;
    const bitboard_t heavy = pos.piece_occ[PAWN] | pos.piece_occ[ROOK] | pos.piece_occ[QUEEN];
    if (!heavy && std::popcount(pos.piece_occ[KNIGHT] | pos.piece_occ[BISHOP]) <= 1) return RESULT_DRAW;
    return GAME_GOES_ON;
}

bool keeps_position(const position_t &pos, move_t best) {
    if (pos.in_check || move_promo(best)) return false;
    const int from = move_from(best), to = move_to(best);
    const int taken = pos.board[to];
    // Castling onto the own rook passes, since that piece has the mover's colour.
    if (taken != EMPTY && (taken >> 3) != pos.side) return false;
    const bool pawn = (pos.board[from] & 7) == PAWN;
    return !(pawn && to == pos.ep_sq);
}

int adjudicate(adjudication_t &a, int white_score, int ply) {
    // A lead that changes sides restarts the count: a run of 5 followed by -1200 becomes -1.
    if (white_score >= ADJUDICATE_WIN)
        a.win_run = a.win_run > 0 ? a.win_run + 1 : 1;
    else if (white_score <= -ADJUDICATE_WIN)
        a.win_run = a.win_run < 0 ? a.win_run - 1 : -1;
    else
        a.win_run = 0;
    if (a.win_run >= ADJUDICATE_WIN_PLIES) return RESULT_WHITE_WINS;
    if (a.win_run <= -ADJUDICATE_WIN_PLIES) return RESULT_BLACK_WINS;
    a.draw_run = white_score <= ADJUDICATE_DRAW && white_score >= -ADJUDICATE_DRAW ? a.draw_run + 1 : 0;
    // The run may begin earlier: level scores from ply 69 to 80 make 12 and draw at 80.
    if (ply >= ADJUDICATE_DRAW_FROM && a.draw_run >= ADJUDICATE_DRAW_PLIES) return RESULT_DRAW;
    return GAME_GOES_ON;
}
