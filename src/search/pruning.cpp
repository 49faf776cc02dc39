#include "search/pruning.h"

#include "board/make_move.h"
#include "eval/see.h"
#include "movegen/legality.h"
#include "search/pvs.h"
#include "search/qsearch.h"
#include "search/shared_state.h"

namespace {

// Internal deepening: a PV node without a hash move searches two plies shallower first
// and takes the move that search stored.
void internal_deepening(search_data_t *sd, node_t &node, int alpha, int beta, int depth, int ply) {
    pvs(sd, 0, 1, alpha, beta, depth - 2, ply, 0, 0);
    hash_hit_t hit;
    if (!hash_probe(sd, ply, hit)) return;
    node.data = hit.data;
    node.hash_move = entry_move(hit.data) & MOVE_SQUARES ? entry_move(hit.data) : 0;
}

// One ProbCut try of a legal move m: true with the score when m refutes the raised bound rb
// at reduced depth.
bool probcut_try(search_data_t *sd, move_t m, int rb, int depth, int ply, int &result) {
    make_move(sd, m);
    hash_prefetch(sd->hash_key);
    const int r = -pvs(sd, 0, 0, -rb, -rb + 1, depth - 4, ply + 1, 1, 0);
    undo_move(sd);
    if (r < rb) return false;
    result = r;
    return true;
}

// ProbCut: a capture that holds beta + 80 at depth - 4 is taken as holding beta here.
bool probcut(search_data_t *sd, const node_t &node, int beta, int depth, int ply, int &result) {
    const position_t &pos = *sd->pos;
    const int rb = beta + 80;
    const move_t hm = node.hash_move;
    // The legality test comes first so that SEE only ever sees a piece on the origin.
    if (hm && !(hm & QUIET_MARK) && legal_move(pos, hm) && SEE(pos, hm) >= 0 &&
        probcut_try(sd, hm, rb, depth, ply, result))
        return true;
    move_picker_t picker;
    init_picker(picker, pos, 0);
    picker.tt_done = 1;
    while (move_t m = next_move(sd, picker, hm, ply, 0, 0)) {
        if (legal_move(pos, m) && probcut_try(sd, m, rb, depth, ply, result)) return true;
    }
    return false;
}

}  // namespace

bool prune_node(search_data_t *sd, node_t &node, int pv, int alpha, int beta, int depth, int ply, int &result) {
    if (is_proven_score(beta)) return false;
    if (pv) {
        if (depth > 4 && !node.hash_move) internal_deepening(sd, node, alpha, beta, depth, ply);
        return false;
    }
    const position_t &pos = *sd->pos;
    const int e = node.estimate;
    if (razoring_applies(depth, e, beta)) {
        // Without a table entry the estimate is this position's static evaluation.
        const int q = qsearch(sd, alpha, beta, 0, ply, node.found ? NO_STATIC_EVAL : e);
        if (q < beta) {
            result = q;
            return true;
        }
    }
    if (pos.occ[pos.side] &
        (pos.piece_occ[KNIGHT] | pos.piece_occ[BISHOP] | pos.piece_occ[ROOK] | pos.piece_occ[QUEEN])) {
        if (reverse_futility_applies(depth, e, beta)) {
            result = e;
            return true;
        }
        if (null_move_applies(depth, e, beta)) {
            make_null_move(sd);
            hash_prefetch(sd->hash_key);
            const int r = -pvs(sd, 0, 0, -beta, 1 - beta, null_move_depth(depth), ply + 1, 0, 0);
            undo_move(sd);
            if (search_done()) {
                result = 0;
                return true;
            }
            if (r >= beta) {
                result = is_proven_score(r) ? beta : r;
                return true;
            }
        }
    }
    return depth > 4 && probcut(sd, node, beta, depth, ply, result);
}

bool node_gives_check(const position_t &pos, node_t &node, move_t m) {
    if (!node.check_ready) {
        node.check = make_check_data(pos);
        node.check_ready = true;
    }
    return gives_check(pos, node.check, m);
}

int extended_depth(search_data_t *sd, const node_t &node, move_t m, int depth, int ply, move_t excluded) {
    if (excluded || !node.found || (m & MOVE_SQUARES) != (node.hash_move & MOVE_SQUARES) ||
        !singular_candidate(depth, entry_bound(node.data), entry_depth(node.data), node.score))
        return depth - 1;
    const int s = node.score - depth;
    const int r = pvs(sd, 0, 0, s - 1, s, depth / 2, ply, 0, m);
    return r < s ? depth : depth - 1;
}
