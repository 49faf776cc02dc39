#include "search/root_moves.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "board/bitboard.h"
#include "movegen/position_moves.h"
#include "search/shared_state.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "search/uci_info.h"

multipv_t shared_multipv;
root_moves_t shared_root_moves;

namespace {

bool same_move(move_t a, move_t b) {
    return ((a ^ b) & MOVE_TEXT_BITS) == 0;
}

bool listed(const move_t *list, int n, move_t m) {
    return std::any_of(list, list + n, [m](move_t x) { return same_move(x, m); });
}

// The fifty-move counter of the game's position. A FEN's own counter counts too while no
// capture or pawn move has been played since (the counters of the position's text are kept
// for the tables alone).
int game_halfmoves(const search_data_t &game) {
    const int since_text = game.pos->fifty_cnt;
    return since_text == game.hash_keys_top ? since_text + game.fen_halfmoves : since_text;
}

// Whether a position of the game has occurred twice since its last capture or pawn move.
bool game_repeated(const search_data_t &game) {
    const int top = game.hash_keys_top, span = std::min<int>(game.pos->fifty_cnt, top);
    for (int i = top; i > top - span; i--)
        for (int d = 4; i - d >= top - span; d += 2)
            if (game.hash_keys[i - d] == game.hash_keys[i]) return true;
    return false;
}

// The score a root move is shown with when the tables ranked the root.
int tb_root_score(int result) {
    return result > 0 ? TB_WIN - 1 : result < 0 ? 1 - TB_WIN : 0;
}

// The tables rank the root moves (among those of searchmoves, when given); the list keeps
// those with the best rank, or every drawing one when the best is a draw.
void rank_by_tables(const search_data_t &game, root_moves_t &rm) {
    static tb_root_rank_t ranks[MAX_MOVES];
    const position_t &pos = *game.pos;
    const int n = syzygy_rank_root(pos, game_halfmoves(game), game_repeated(game), ranks);
    if (n == 0) return;
    const bool given = rm.narrowed;
    auto allowed = [&](move_t m) { return !given || listed(rm.moves, rm.count, m); };
    int best = INT_MIN;
    for (int i = 0; i < n; i++)
        if (allowed(ranks[i].move)) best = std::max(best, ranks[i].rank);
    if (best == INT_MIN) return;
    const int result = tb_rank_result(best);
    move_t kept[MAX_MOVES];
    int count = 0;
    for (int i = 0; i < n; i++) {
        const tb_root_rank_t &r = ranks[i];
        if (allowed(r.move) && (result == 0 ? tb_rank_result(r.rank) == 0 : r.rank == best)) kept[count++] = r.move;
    }
    rm.count = count;
    std::copy(kept, kept + count, rm.moves);
    std::fill(rm.tb_score, rm.tb_score + count, tb_root_score(result));
    rm.narrowed = rm.tb_ranked = true;
    shared_search_info.root_tb_hits = static_cast<uint64_t>(n);
}

// The score a root move found with r is shown with: the tables' where they ranked the
// root, unless the search found a mate.
int shown_score(move_t m, int r) {
    const root_moves_t &rm = shared_root_moves;
    if (!rm.tb_ranked || r > WINNING_MATE || r < LOSING_MATE) return r;
    for (int i = 0; i < rm.count; i++)
        if (same_move(rm.moves[i], m)) return rm.tb_score[i];
    return r;
}

}  // namespace

void set_root_moves(const search_data_t &game, const move_t *searchmoves, int n) {
    root_moves_t &rm = shared_root_moves;
    rm.narrowed = n > 0;
    rm.tb_ranked = false;
    rm.count = n;
    shared_search_info.root_tb_hits = 0;
    std::copy(searchmoves, searchmoves + n, rm.moves);
    const position_t &pos = *game.pos;
    if (tb_root_men > 0 && pos.c_flag == 0 && popcnt(pos.occ[WHITE] | pos.occ[BLACK]) <= tb_root_men)
        rank_by_tables(game, rm);
}

int root_move_count(const position_t &root) {
    const root_moves_t &rm = shared_root_moves;
    if (rm.narrowed) return rm.count;
    move_t list[MAX_MOVES];
    return legal_moves(root, list);
}

void copy_root_line(const search_data_t *sd, move_t m, move_t *moves, int &len) {
    const int n = sd->pv_len[1];
    const bool keep = n == 0 && len > 1 && same_move(moves[0], m);
    moves[0] = m;
    if (keep) return;
    std::memcpy(&moves[1], sd->pv_line[1], sizeof(move_t) * n);
    len = n + 1;
}

void publish_root_move(const search_data_t *sd, move_t m, int r, int d) {
    search_info_t &si = shared_search_info;
    multipv_t &mp = shared_multipv;
    const int shown = shown_score(m, r);
    if (mp.wanted > 1) {
        pv_line_t &line = mp.searching;
        copy_root_line(sd, m, line.moves, line.len);
        line.score = r;
        line.shown = shown;
        line.depth = d;
        // The lines after the first give the time limits no signal and are no answer.
        if (mp.line > 0) return;
    }
    if ((m & MOVE_SQUARES) != (si.best_move & MOVE_SQUARES))
        store_relaxed(si.time_index, 9);
    else if (si.time_index > 0)
        store_relaxed(si.time_index, si.time_index - 1);
    store_relaxed(si.best_score, shown);
    store_relaxed(si.best_move, m);
    // Sequentially consistent, as the command thread's request to be woken: either it sees
    // this depth, or this thread sees its request.
    store_seq_cst(si.best_depth, d);
    // Only thread 0 writes the line and reads it while searching; the command thread reads
    // it after the join.
    copy_root_line(sd, m, si.best_line, si.best_line_len);
    // With several lines the finished lines are printed instead, line by line.
    if (mp.wanted == 1) uci_info();
    if (load_seq_cst(si.wake_on_publish)) {
        { std::lock_guard<std::mutex> lock(mutex); }
        search_end.notify_all();
    }
}
