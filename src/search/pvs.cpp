#include "search/pvs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/make_move.h"
#include "eval/eval.h"
#include "movegen/legality.h"
#include "search/history.h"
#include "search/multipv.h"
#include "search/node_limit.h"
#include "search/picker.h"
#include "search/pruning.h"
#include "search/qsearch.h"
#include "search/search_thread.h"
#include "search/shared_state.h"
#include "search/tt.h"

int lmr[100][256];

namespace {

// m raised alpha: the node's line becomes m followed by the line of m's reply.
void extend_line(search_data_t *sd, int ply, move_t m) {
    const int n = sd->pv_len[ply + 1];
    sd->pv_line[ply][0] = m;
    std::memcpy(&sd->pv_line[ply][1], sd->pv_line[ply + 1], sizeof(move_t) * n);
    sd->pv_len[ply] = n + 1;
}

}  // namespace

void copy_root_line(const search_data_t *sd, move_t m, move_t *moves, int &len) {
    const int n = sd->pv_len[1];
    const bool keep = n == 0 && len > 1 && ((moves[0] ^ m) & MOVE_TEXT_BITS) == 0;
    moves[0] = m;
    if (keep) return;
    std::memcpy(&moves[1], sd->pv_line[1], sizeof(move_t) * n);
    len = n + 1;
}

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
    if (ply == MAX_SEARCH_PLY) return eval(pos);
    if (sd->nodes >= sd->node_check) check_node_limit(sd);
    if (search_done()) return 0;
    if (!root && is_draw(sd)) return 0;

    node_t node{};
    if (!excluded) {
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
            node.estimate = eval(pos);
            hash_save_eval(sd, ply, node.estimate);
        }
    }

    int result;
    if (null_ok && !root && !pos.in_check && prune_node(sd, node, pv, alpha, beta, depth, ply, result)) return result;

    int best = ply - 30000, bound = BOUND_UPPER, searched = 0;
    move_t best_move = node.hash_move;
    move_picker_t picker;
    init_picker(picker, pos, 1);
    while (move_t m = next_move(sd, picker, node.hash_move, ply, root, node.late_moves)) {
        if ((m & MOVE_SQUARES) == (excluded & MOVE_SQUARES)) continue;
        if (root && (!root_move_searched(m) || left_out_by_multipv(sd, m))) continue;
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
    hash_save(sd, ply, best_move, best, depth, bound);
    return best;
}
