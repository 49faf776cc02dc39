// The root loop every search thread runs: iterative deepening in aspiration windows.
#pragma once

#include "board/types.h"

// Searches sd's root from depth 1 to max_depth; thread 0 publishes, checks the soft time
// limit and raises done when it ends.
void search_thread(search_data_t *sd);

// Thread 0's root found m with score r at iteration depth d: the new best move, with the
// line below it from sd's line table. Wakes the command thread when it asked for that.
void publish_root_move(const search_data_t *sd, move_t m, int r, int d);

// The aspiration window of one iteration: the full window below depth 4, else +-10
// around the previous score, widened on the failing side after each failure.
struct window_t {
    int alpha, beta, delta;
};
window_t first_window(int prev, int d);
// Takes the root's result r in window w: true when the iteration is finished (r inside
// the window, or the half-width has passed 30000); else w becomes the next window.
bool iteration_finished(window_t &w, int r);
// One iteration (or, with several lines, one line) in aspiration windows; prev becomes its
// score. False when the search was stopped, and then the result is thrown away.
bool search_depth(search_data_t *sd, int d, int &prev);

// How many threads may begin one iteration depth before the others skip it.
constexpr int thread_skip_limit(int max_threads) {
    return max_threads <= 2 ? 2 : (max_threads + 1) / 2;
}
