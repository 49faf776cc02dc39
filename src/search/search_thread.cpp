#include "search/search_thread.h"

#include <algorithm>

#include "board/clock.h"
#include "search/pvs.h"
#include "search/shared_state.h"
#include "search/uci_info.h"

namespace {

// Thread 0 stops deepening once the soft limit in force has passed.
bool soft_limit_passed() {
    const search_info_t &si = shared_search_info;
    const uint64_t limit = si.time_checkpoints[load_relaxed(si.time_index)];
    return limit != 0 && now_ms() - si.time_start >= limit;
}

}  // namespace

void publish_root_move(move_t m, int r, int d) {
    search_info_t &si = shared_search_info;
    if ((m & 0xfff) != (si.best_move & 0xfff))
        store_relaxed(si.time_index, 9);
    else if (si.time_index > 0)
        store_relaxed(si.time_index, si.time_index - 1);
    store_relaxed(si.best_score, r);
    store_relaxed(si.best_move, m);
    store_relaxed(si.best_depth, d);
    uci_info();
}

void search_thread(search_data_t *sd) {
    search_info_t &si = shared_search_info;
    store_nodes(*sd, 0);
    const int skip_limit = thread_skip_limit(si.max_threads);
    int prev = 0;
    for (int d = 1; d <= si.max_depth; d++) {
        int c;
        {
            std::lock_guard<std::mutex> lock(mutex);
            c = ++si.depth_count[d];
        }
        if (sd->thread_id != 0 && d > 1 && d < si.max_depth && c > skip_limit) continue;
        int delta = d < 4 ? 30000 : 10;
        int alpha = std::max(prev - delta, -30000), beta = std::min(prev + delta, 30000);
        for (;;) {
            const int r = pvs(sd, 1, 1, alpha, beta, d, 0, 0, 0);
            if (search_done()) goto finished;
            prev = r;
            delta *= 2;
            if (r <= alpha) {
                alpha = std::max(r - delta, -30000);
            } else if (r < beta) {
                break;
            } else {
                beta = std::min(r + delta, 30000);
            }
            if (delta > 30000) break;
        }
        if (sd->thread_id == 0 && d > 3 && soft_limit_passed()) break;
    }
finished:
    if (sd->thread_id == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        set_done();
    }
}
