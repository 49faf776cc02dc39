// Forward pruning and the singular extension: the rules that cut a node's work short
// before or inside its move loop, and the one that searches the hash move deeper.
#pragma once

#include "board/types.h"
#include "search/gives_check.h"
#include "search/picker.h"
#include "search/tt.h"

// What a node knows before and during its move loop.
struct node_t {
    bool found;     // the first probe found the position
    uint64_t data;  // the entry's data word (internal deepening may refresh it)
    int score;      // the first probe's score at this ply (S)
    move_t hash_move;
    int estimate;    // E: S when found, else the static evaluation
    int late_moves;  // set once late-move pruning has begun: the quiet stage comes unsorted
    bool check_ready;
    check_data_t check;  // built at the node's first gives-check test
};

constexpr bool is_mate_score(int s) {
    return s > WINNING_MATE || s < LOSING_MATE;
}
// A score that says how the game ends: a mate, or where the tables are probed a tablebase
// win or loss. A pass or a margin proves neither, so neither is returned for one, and no
// rule that stands a margin or a shallower search for a bound takes one as its bound.
inline bool is_proven_score(int s) {
    return is_mate_score(s) || (tb_probe_men && (is_tb_win(s) || is_tb_loss(s)));
}

// The thresholds of the rules, by remaining depth, static estimate e and beta.
constexpr bool razoring_applies(int depth, int e, int beta) {
    return depth <= 3 && e + 200 < beta;
}
constexpr bool reverse_futility_applies(int depth, int e, int beta) {
    return depth <= 6 && e >= beta + 80 * depth;
}
constexpr bool null_move_applies(int depth, int e, int beta) {
    return depth > 1 && e >= beta;
}
constexpr int null_move_depth(int depth) {
    return depth - depth / 4 - 4;
}
// Quiet moves beyond this many searched moves are skipped at depths 1 to 8.
constexpr int late_move_limit(int depth) {
    return (1 << (depth - 1)) + 1;
}
constexpr bool late_move_prunable(int depth, int searched) {
    return depth <= 8 && searched > late_move_limit(depth);
}
constexpr bool losing_capture_prunable(int depth, int see) {
    return depth <= 6 && see < -100 * depth;
}
// Whether the hash move of a node at this depth is tested for singularity: a lower bound,
// not a proven score, from at most three plies shallower.
inline bool singular_candidate(int depth, int entry_bound, int entry_depth, int s) {
    return depth > 7 && entry_bound == BOUND_LOWER && entry_depth >= depth - 3 && !is_proven_score(s);
}

// Node-level pruning of a node that is not the root and not in check, with the window
// after the mate-distance clamp. Returns true with the node's score in result when the
// node is decided without its move loop; internal deepening may give node a hash move.
bool prune_node(search_data_t *sd, node_t &node, int pv, int alpha, int beta, int depth, int ply, int &result);

// Whether m gives check, with the node's check data built at its first use.
bool node_gives_check(const position_t &pos, node_t &node, move_t m);

// Move-level pruning in a node that is not the root: true when m, just handed out by
// picker, is skipped. searched counts the moves made so far in the node. Late-move pruning
// marks the node so that the rest of its quiet stage comes unsorted.
inline bool prune_move(const search_data_t *sd, node_t &node, const move_picker_t &picker, move_t m, int depth,
                       int searched) {
    if (depth > 8) return false;
    if (picker.stage == STAGE_QUIETS && late_move_prunable(depth, searched)) {
        node.late_moves = 1;
        return !node_gives_check(*sd->pos, node, m);
    }
    // A set-aside losing capture carries its exchange value in its upper 16 bits.
    if (picker.stage == STAGE_BAD_CAPTURES && losing_capture_prunable(depth, static_cast<int32_t>(m) >> 16))
        return !node_gives_check(*sd->pos, node, m);
    return false;
}

// The depth m is searched at: one less, or the same when m is the hash move and no other
// move comes close to its stored score.
int extended_depth(search_data_t *sd, const node_t &node, move_t m, int depth, int ply, move_t excluded);
