// The principal variation search: fail-soft alpha-beta with null windows after the first
// move, late-move reductions, the transposition table and the staged picker.
#pragma once

#include "board/types.h"

constexpr int MAX_SEARCH_PLY = 120;

// Late-move reductions by remaining depth and moves searched: sqrt(d * n / 8), truncated.
extern int lmr[100][256];
void init_lmr();

// Score of sd's current position. root is 1 only for the root call
// pvs(sd, 1, 1, alpha, beta, depth, 0, 0, 0); pv marks windows wider than one point;
// null_ok allows the node-level pruning; excluded is a move to leave out (bits 0-11).
int pvs(search_data_t *sd, int root, int pv, int alpha, int beta, int depth, int ply, int null_ok, move_t excluded);
