// The quiescence search: captures (and at its first ply quiet checks) until the position
// is quiet enough for the static evaluation.
#pragma once

#include "board/types.h"

// Fail-soft score of sd's current position in the window alpha..beta. qdepth is 0 where
// the main search hands over and one less each ply deeper; ply is the distance from the
// root.
int qsearch(search_data_t *sd, int alpha, int beta, int qdepth, int ply);

// The draws both searches detect: the fifty-move rule, a lone knight or bishop beside the
// two kings, and a repetition of a position since the last capture or pawn move.
bool is_draw(const search_data_t *sd);
