#include "search/search_thread.h"

#include <algorithm>

#include "board/clock.h"
#include "search/multipv.h"
#include "search/pvs.h"
#include "search/shared_state.h"
#include "search/uci_info.h"

namespace {

// Thread 0 stops deepening once the soft limit in force has passed.
bool soft_limit_passed() {
    const search_info_t &si = shared_search_info;
    // A ponder hit moves the checkpoints while thread 0 reads them.
    const uint64_t limit = load_relaxed(si.time_checkpoints[load_relaxed(si.time_index)]);
    return limit != 0 && now_ms() - si.time_start >= limit;
}

}  // namespace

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
    w.delta *= 2;
    if (r <= w.alpha)
        w.alpha = std::max(r - w.delta, -30000);
    else
        w.beta = std::min(r + w.delta, 30000);
    return w.delta > 30000;
}

void publish_root_move(const search_data_t *sd, move_t m, int r, int d) {
    search_info_t &si = shared_search_info;
    const multipv_t &mp = shared_multipv;
    if (mp.wanted > 1) {
        record_multipv_move(sd, m, r, d);
        // The lines after the first give the time limits no signal and are no answer.
        if (mp.line > 0) return;
    }
    if ((m & MOVE_SQUARES) != (si.best_move & MOVE_SQUARES))
        store_relaxed(si.time_index, 9);
    else if (si.time_index > 0)
        store_relaxed(si.time_index, si.time_index - 1);
    store_relaxed(si.best_score, r);
    store_relaxed(si.best_move, m);
    // Sequentially consistent, as the command thread's request to be woken: either it sees
    // this depth, or this thread sees its request.
    std::atomic_ref<int>(si.best_depth).store(d, std::memory_order_seq_cst);
    // Only thread 0 writes the line and reads it while searching; the command thread reads
    // it after the join.
    copy_root_line(sd, m, si.best_line, si.best_line_len);
    // With several lines the finished lines are printed instead, line by line.
    if (mp.wanted == 1) uci_info();
    if (std::atomic_ref<int>(si.wake_on_publish).load(std::memory_order_seq_cst)) {
        { std::lock_guard<std::mutex> lock(mutex); }
        search_end.notify_all();
    }
}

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
        if (sd->thread_id != 0 && d > 1 && d < si.max_depth && c > skip_limit) continue;
        if (!(lines ? search_depth_lines(sd, d, line_scores) : search_depth(sd, d, prev))) break;
        if (sd->thread_id == 0 && d > 3 && soft_limit_passed()) break;
    }
    if (sd->thread_id == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        set_done();
    }
}
