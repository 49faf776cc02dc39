// The neural network evaluation (UCI option "Use NNUE"): a (768 -> H) x 2 -> 1 net whose
// first layer, one accumulator per side's view, is kept for every ply of a search thread's
// position stack. A ply's accumulators are made from its parent's and the move between
// them when it is evaluated (the nearest computed ancestor's, through the plies between),
// or afresh from the board when no ancestor has them.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/nnue_net.h"

// "Use NNUE": the search evaluates with the net in force instead of the designed evaluation.
extern bool nnue_option;

// The net in force: the embedded one until another is loaded (nnue_load.h).
extern nnue_net_t nnue_net;
// Counts the nets put in force, so that accumulators of an earlier net are never taken.
extern uint32_t nnue_generation;

// Evaluations of the net are kept within this, well away from the tablebase and mate scores.
constexpr int NNUE_EVAL_LIMIT = 20000;

// Input index of a man (piece code, square in the engine's order) seen from perspective's
// side: own men first, squares from that side's first rank.
constexpr int nnue_feature(int perspective, int code, int sq) {
    const int c = code >> 3, t = code & 7;
    return (c == perspective ? 0 : 384) + t * 64 + (perspective == WHITE ? sq ^ 56 : sq);
}

// A position's output: raw is the integer sum of the output layer, eval raw scaled to
// centipawns for the side to move (then kept within NNUE_EVAL_LIMIT).
struct nnue_output_t {
    int64_t raw;
    int eval;
};

// Both accumulators of pos computed from its board (acc holds 2 * nnue_net.hidden values:
// White's view, then Black's).
void nnue_refresh(const position_t &pos, int16_t *acc);
// The child's accumulators from the parent's and the move that made the child.
void nnue_update(const position_t &parent, const position_t &child, const int16_t *parent_acc, int16_t *child_acc);
// The output for the side to move from both accumulators.
nnue_output_t nnue_output(const int16_t *acc, int side);
// The output of pos computed afresh.
nnue_output_t nnue_fresh(const position_t &pos);

// Accumulator stacks for search threads 0 .. threads - 1, made before they start; a thread
// without one computes every evaluation afresh. False when memory is short.
bool nnue_reserve(int threads);
// The net's evaluation of sd's current position, from its accumulator stack.
int nnue_evaluate(search_data_t *sd);
// The accumulators sd's stack holds for ply (nullptr if it has none): for tests.
const int16_t *nnue_stacked(const search_data_t *sd, int ply);
