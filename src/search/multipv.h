// Several best lines at once (the MultiPV option): thread 0's iterations search the root
// once per line, each time leaving out the root moves of the lines already found at that
// depth. The other threads search as always. The lines live with the root moves.
#pragma once

#include "board/types.h"
#include "search/root_moves.h"

// Sets up a search for `wanted` lines (clamped to 1..MAX_MULTIPV).
void start_multipv(int wanted);

// One iteration of thread 0 for several lines; prev holds each line's last score and gets
// the new ones. False when the search was stopped (the unfinished depth is thrown away).
bool search_depth_lines(search_data_t *sd, int d, int *prev);
