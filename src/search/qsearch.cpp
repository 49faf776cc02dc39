#include "search/qsearch.h"

#include <algorithm>

#include "board/bitboard.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "movegen/legality.h"
#include "search/node_limit.h"
#include "search/picker.h"
#include "search/pvs.h"
#include "search/shared_state.h"
#include "search/tt.h"

bool is_draw(const search_data_t *sd) {
    const position_t &p = *sd->pos;
    if (p.fifty_cnt >= 100) return true;
    const bitboard_t all = p.occ[WHITE] | p.occ[BLACK];
    if (popcnt(all) == 3 && (p.piece_occ[KNIGHT] | p.piece_occ[BISHOP])) return true;
    if (p.fifty_cnt < 4) return false;
    const int top = sd->hash_keys_top, last = std::min<int>(p.fifty_cnt, top);
    for (int d = 2; d <= last; d += 2) {
        if (sd->hash_keys[top - d] == sd->hash_key) return true;
    }
    return false;
}

int qsearch(search_data_t *sd, int alpha, int beta, int qdepth, int ply, int static_eval) {
    // Only a node limit ends a quiescence search early: its test falls on a node here as
    // often as in the main search.
    if (sd->nodes >= sd->node_check && check_node_limit(sd)) return 0;
    alpha = std::max(alpha, ply - 30000);
    beta = std::min(beta, 30001 - ply);
    if (alpha >= beta) return alpha;
    const position_t &pos = *sd->pos;
    if (ply == MAX_SEARCH_PLY) return evaluate(sd);
    if (is_draw(sd)) return 0;

    const int nd = qdepth == 0 || pos.in_check ? 0 : -1;
    // Deeper than the first ply a lone thread gains too little from the table to pay for it.
    const bool use_table = nd == 0 || shared_search_info.max_threads > 1;
    // The evaluation is computed before the probe reads its slot, so that the slot's
    // memory arrives while eval works; eval has no effect on results (its pawn hash
    // gives the same terms on a hit as on a miss), so a cut-off only wastes it.
    const int e = pos.in_check ? 0 : static_eval != NO_STATIC_EVAL ? static_eval : evaluate(sd);
    move_t hash_move = 0;
    hash_hit_t hit;
    if (use_table && hash_probe(sd, ply, hit) && entry_depth(hit.data) >= nd) {
        if (entry_move(hit.data)) hash_move = static_cast<move_t>(hit.data);
        const int s = hit.score, bound = entry_bound(hit.data);
        if ((bound == BOUND_LOWER && s >= beta) || (bound == BOUND_UPPER && s <= alpha) || bound == BOUND_EXACT)
            return s;
    }

    int best;
    if (!pos.in_check) {
        if (e >= beta) return e;
        alpha = std::max(alpha, e);
        best = e;
    } else {
        best = ply - 30000;
    }

    move_picker_t picker;
    init_picker(picker, pos, 0, qdepth == 0);
    move_t best_move = hash_move;
    int bound = BOUND_UPPER;
    while (move_t m = next_move(sd, picker, hash_move, ply, 0, 0)) {
        if (!legal_move(pos, m)) continue;
        make_move(sd, m);
        hash_prefetch(sd->hash_key);
        const int v = -qsearch(sd, -beta, -alpha, qdepth - 1, ply + 1);
        undo_move(sd);
        if (sd->nodes >= sd->node_check && search_done()) return 0;
        if (v <= best) continue;
        best = v;
        if (v > alpha) {
            best_move = m;
            if (v >= beta) {
                bound = BOUND_LOWER;
                break;
            }
            alpha = v;
            bound = BOUND_EXACT;
        }
    }
    if (use_table) hash_save(sd, ply, best_move, best, nd, bound);
    return best;
}
