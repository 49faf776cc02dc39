/*
 * Runs one thread's iterative deepening: threads share a count of arrivals per depth so that
 * helpers spread out, while thread 0 alone watches the soft time limit.
 */
#include "search/search_thread.h"

#include <algorithm>

#include "board/clock.h"
#include "search/aspiration.h"
#include "search/multipv.h"
#include "search/shared_state.h"

namespace {

// Thread 0 stops deepening once the soft limit in force has passed.
bool soft_limit_passed() {
    const search_info_t &si = shared_search_info;
    // A ponder hit moves the checkpoints while thread 0 reads them.
    const uint64_t limit = load_relaxed(si.time_checkpoints[load_relaxed(si.time_index)]);
    // A limit of 0 means none; without that test the comparison would hold at once.
    return limit != 0 && now_ms() - si.time_start >= limit;
}

}  // namespace

void search_thread(search_data_t *sd) {
    search_info_t &si = shared_search_info;
    store_nodes(*sd, 0);
    const int skip_limit = thread_skip_limit(si.max_threads);
    const bool lines = sd->thread_id == 0 && shared_multipv.wanted > 1;
    int prev = 0;
    static int line_scores[MAX_MULTIPV];  // thread 0's alone
    if (lines) std::fill(line_scores, line_scores + MAX_MULTIPV, 0);
    for (int d = 1; d <= si.max_depth; d++) {
        int c;
        {
            std::lock_guard<std::mutex> lock(mutex);
            c = ++si.depth_count[d];
        }
        // With a skip limit of 2, the third thread to reach d moves on to d + 1; thread 0 searches
        // every depth.
        if (sd->thread_id != 0 && d > 1 && d < si.max_depth && c > skip_limit) continue;
        if (!(lines ? search_depth_lines(sd, d, line_scores) : search_depth(sd, d, prev))) break;
        if (sd->thread_id == 0 && d > 3 && soft_limit_passed()) break;
    }
    // Every exit from the loop leads here, even running out of depths.
    if (sd->thread_id == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        set_done();
    }
}
