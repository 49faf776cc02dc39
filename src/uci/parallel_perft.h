// Perft on many threads: the work below the root is cut into pieces (one per root move, or
// one per reply to a root move where the root has few moves), which the threads take one
// at a time, each on a copy of the game in its own search record.
#pragma once

#include <cstdint>

#include "board/types.h"

// The legal moves of game's current position in generator order, and for each the leaves
// of its tree depth - 1 plies below it (depth >= 1, within max_perft_depth). Counts on
// `threads` threads (the calling one among them); with 1 it counts on game itself. Returns
// the number of moves.
int root_move_counts(search_data_t *game, int depth, int threads, move_t *moves, uint64_t *counts);
