// One iteration of the root search: root calls of pvs in an aspiration window that widens
// on the failing side until the score lies inside it.
#pragma once

#include "board/types.h"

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
