// The quiescence search: captures (and at its first ply quiet checks) until the position
// is quiet enough for the static evaluation.
#pragma once

#include <cstdint>

#include "board/types.h"

// Marks a static evaluation the caller has not computed.
constexpr int NO_STATIC_EVAL = INT32_MIN;

// Fail-soft score of sd's current position in the window alpha..beta. qdepth is 0 where
// the main search hands over and one less each ply deeper; ply is the distance from the
// root. A caller that has just evaluated the same position passes its static evaluation,
// which is then not computed again.
int qsearch(search_data_t *sd, int alpha, int beta, int qdepth, int ply, int static_eval = NO_STATIC_EVAL);

// The draws both searches detect: the fifty-move rule, a lone knight or bishop beside the
// two kings, and a repetition of a position since the last capture or pawn move.
bool is_draw(const search_data_t *sd);
