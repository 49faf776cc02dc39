#include "search/pvs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/bitboard.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "movegen/legality.h"
#include "movegen/position_moves.h"
#include "search/history.h"
#include "search/node_limit.h"
#include "search/picker.h"
#include "search/pruning.h"
#include "search/qsearch.h"
#include "search/root_moves.h"
#include "search/shared_state.h"
#include "search/syzygy.h"
#include "search/tt.h"

int lmr[100][256];

namespace {

// A tablebase result is stored as if searched this much deeper than the node (it holds
// whatever the depth), within the deepest iteration.
constexpr int TB_ENTRY_DEPTH_BONUS = 6;
constexpr int MAX_SEARCH_DEPTH = MAX_DEPTH - 1;

// m raised alpha: the node's line becomes m followed by the line of m's reply.
void extend_line(search_data_t *sd, int ply, move_t m) {
    const int n = sd->pv_len[ply + 1];
    sd->pv_line[ply][0] = m;
    std::memcpy(&sd->pv_line[ply][1], sd->pv_line[ply + 1], sizeof(move_t) * n);
    sd->pv_len[ply] = n + 1;
}

// Whether the tables hold the node: no castling rights, a capture or pawn move just made,
// few enough men, and deep enough a search.
bool tables_hold(const position_t &pos, int depth) {
    return pos.fifty_cnt == 0 && pos.c_flag == 0 && depth >= syzygy_options.probe_depth &&
           popcnt(pos.occ[WHITE] | pos.occ[BLACK]) <= tb_probe_men;
}

// The tables' result at a node: true, with the score in result, when it ends the node (a
// draw, or a win or loss beyond the window); it is stored with its bound. Otherwise, at a
// principal-variation node, a win raises alpha and the best score, and a loss caps it.
bool tablebase_cut(search_data_t *sd, const position_t &pos, int pv, int &alpha, int beta, int depth, int ply,
                   int &floor, int &ceiling, int &result) {
    int score;
    if (!syzygy_probe_wdl(pos, ply, score)) return false;
    store_relaxed(sd->tb_hits, sd->tb_hits + 1);
    // A lost position in check may be mate: the move loop tells, so a mate stays a mate.
    move_t moves[MAX_MOVES];
    if (score < 0 && pos.in_check && legal_moves(pos, moves) == 0) return false;
    const int bound = score > 0 ? BOUND_LOWER : score < 0 ? BOUND_UPPER : BOUND_EXACT;
    if (bound == BOUND_EXACT || (bound == BOUND_LOWER ? score >= beta : score <= alpha)) {
        hash_save(sd, ply, 0, score, std::min(depth + TB_ENTRY_DEPTH_BONUS, MAX_SEARCH_DEPTH), bound);
        result = score;
        return true;
    }
    if (pv && bound == BOUND_LOWER) {
        floor = score;
        alpha = std::max(alpha, score);
    } else if (pv) {
        ceiling = score;
    }
    return false;
}

}  // namespace

void init_lmr() {
    for (int d = 0; d < 100; d++) {
        for (int n = 0; n < 256; n++) lmr[d][n] = static_cast<int>(std::sqrt(static_cast<double>(d * n / 8)));
    }
}

int pvs(search_data_t *sd, int root, int pv, int alpha, int beta, int depth, int ply, int null_ok, move_t excluded) {
    sd->pv_len[ply] = 0;
    if (depth <= 0) return qsearch(sd, alpha, beta, 0, ply);
    alpha = std::max(alpha, ply - 30000);
    beta = std::min(beta, 30001 - ply);
    if (alpha >= beta) return alpha;
    const position_t &pos = *sd->pos;
    if (ply == MAX_SEARCH_PLY) return evaluate(sd);
    if (sd->nodes >= sd->node_check) check_node_limit(sd);
    if (search_done()) return 0;
    if (!root && is_draw(sd)) return 0;

    node_t node{};
    if (!excluded) {
        // The evaluation comes before the probe reads the slot, so that the slot's memory
        // arrives while eval works and a miss, which needs both, waits for one. A hit only
        // wastes it: eval changes nothing the search reads (its pawn hash gives the same
        // terms on a hit as on a miss).
        const int e = pos.in_check ? 0 : evaluate(sd);
        hash_hit_t hit;
        if (hash_probe(sd, ply, hit)) {
            node.found = true;
            node.data = hit.data;
            node.score = hit.score;
            if (entry_move(hit.data) & MOVE_SQUARES) node.hash_move = entry_move(hit.data);
            const int s = hit.score, bound = entry_bound(hit.data);
            if (!pv && entry_depth(hit.data) >= depth &&
                ((bound == BOUND_LOWER && s >= beta) || (bound == BOUND_UPPER && s <= alpha) || bound == BOUND_EXACT)) {
                update_hash_cutoff(sd, node.hash_move, bound, ply, depth);
                return s;
            }
            node.estimate = s;
        } else if (!pos.in_check) {
            node.estimate = e;
            hash_save_eval(sd, ply, node.estimate);
        }
    }

    int result = 0, floor = ply - 30000, ceiling = 30000;
    if (tb_probe_men && !root && !excluded && tables_hold(pos, depth) &&
        tablebase_cut(sd, pos, pv, alpha, beta, depth, ply, floor, ceiling, result))
        return result;
    if (null_ok && !root && !pos.in_check && prune_node(sd, node, pv, alpha, beta, depth, ply, result)) return result;

    int best = floor, bound = BOUND_UPPER, searched = 0;
    move_t best_move = node.hash_move;
    move_picker_t picker;
    init_picker(picker, pos, 1);
    while (move_t m = next_move(sd, picker, node.hash_move, ply, root, node.late_moves)) {
        if ((m & MOVE_SQUARES) == (excluded & MOVE_SQUARES)) continue;
        if (root && !root_move_searched(sd, m)) continue;
        if (!root && prune_move(sd, node, picker, m, depth, searched)) continue;
        if (!legal_move(pos, m)) continue;
        const int nd = root ? depth - 1 : extended_depth(sd, node, m, depth, ply, excluded);
        make_move(sd, m);
        hash_prefetch(sd->hash_key);
        searched++;
        int r;
        if (searched == 1) {
            r = -pvs(sd, 0, pv, -beta, -alpha, nd, ply + 1, 1, 0);
        } else {
            // Only moves of the quiet list are reduced: the hash move comes out before any
            // list is built, killers and counter move from stages of their own.
            if (depth > 2 && picker.stage == STAGE_QUIETS && searched >= 3) {
                const int red = lmr[depth][searched];
                r = -pvs(sd, 0, 0, -alpha - 1, -alpha, nd - red, ply + 1, 1, 0);
                if (red > 0 && r > alpha) r = -pvs(sd, 0, 0, -alpha - 1, -alpha, nd, ply + 1, 1, 0);
            } else {
                r = -pvs(sd, 0, 0, -alpha - 1, -alpha, nd, ply + 1, 1, 0);
            }
            if (alpha < r && r < beta) r = -pvs(sd, 0, 1, -beta, -alpha, nd, ply + 1, 1, 0);
        }
        undo_move(sd);
        if (search_done()) return 0;
        if (r <= best) continue;
        best = r;
        if (r <= alpha) continue;
        if (root && sd->thread_id == 0) publish_root_move(sd, m, r, depth);
        if (r >= beta) {
            if (!pos.in_check) update_quiet_cutoff(sd, picker, m, node.hash_move, ply, depth);
            bound = BOUND_LOWER;
            best_move = m;
            break;
        }
        alpha = r;
        best_move = m;
        bound = BOUND_EXACT;
        extend_line(sd, ply, m);
    }
    if (searched == 0) return pos.in_check || excluded ? ply - 30000 : 0;
    if (excluded) return best;
    best = std::min(best, ceiling);
    hash_save(sd, ply, best_move, best, depth, bound);
    return best;
}
