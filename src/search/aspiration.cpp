/*
 * Repeats the root search until iteration_finished accepts the score, building each new window
 * from the score that just failed.
 */
#include "search/aspiration.h"

#include <algorithm>

#include "search/pvs.h"
#include "search/shared_state.h"

bool search_depth(search_data_t *sd, int d, int &prev) {
    window_t w = first_window(prev, d);
    for (;;) {
        const int r = pvs(sd, 1, 1, w.alpha, w.beta, d, 0, 0, 0);
        if (search_done()) return false;
        prev = r;
        if (iteration_finished(w, r)) return true;
    }
}

window_t first_window(int prev, int d) {
    const int delta = d < 4 ? 30000 : 10;
    return {std::max(prev - delta, -30000), std::min(prev + delta, 30000), delta};
}

bool iteration_finished(window_t &w, int r) {
    if (r > w.alpha && r < w.beta) return true;
    // With prev 50 at depth 4 the window is 40..60; a result of 60 doubles delta to 20 and moves
    // beta to 80, while alpha stays 40.
    w.delta *= 2;
    if (r <= w.alpha)
        w.alpha = std::max(r - w.delta, -30000);
    else
        w.beta = std::min(r + w.delta, 30000);
    return w.delta > 30000;
}
