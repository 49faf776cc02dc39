// The root loop every search thread runs: iterative deepening in aspiration windows.
#pragma once

#include "board/types.h"

// Searches sd's root from depth 1 to max_depth; thread 0 publishes, checks the soft time
// limit and raises done when it ends.
void search_thread(search_data_t *sd);

// How many threads may begin one iteration depth before the others skip it.
constexpr int thread_skip_limit(int max_threads) {
    return max_threads <= 2 ? 2 : (max_threads + 1) / 2;
}
