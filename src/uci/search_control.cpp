#include "uci/search_control.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "board/clock.h"
#include "board/print.h"
#include "cluster/cluster.h"
#include "search/shared_state.h"
#include "search/strength.h"
#include "search/tt.h"
#include "uci/input.h"

namespace {

// A published winning mate in at most n moves.
bool mate_found(int n) {
    const search_info_t &si = shared_search_info;
    const int s = load_relaxed(si.best_score);
    return (load_relaxed(si.best_depth) >= 1 && s > WINNING_MATE && (30001 - s) / 2 <= n) || cluster_mate_found(n);
}

// The limits of the go line take effect now, the time counted from here.
void ponder_hit(search_control_t &c) {
    search_info_t &si = shared_search_info;
    go_request_t go = *c.go;
    go.ponder = false;
    const time_budget_t b = search_limits(go);
    const uint64_t elapsed = now_ms() - si.time_start;
    c.pondering = false;
    c.waits_for_stop = !ends_by_itself(go);
    c.hard_limit_depth = b.hard_limit_depth;
    c.answer_after = go.hold_answer ? answer_delay(b.time_checkpoints) + elapsed : 0;
    si.max_time = b.max_time == NEVER ? NEVER : b.max_time + elapsed;
    for (int j = 0; j < 10; j++)
        store_relaxed(si.time_checkpoints[j], b.time_checkpoints[j] ? b.time_checkpoints[j] + elapsed : 0);
}

// Takes the search's own commands among the waiting input. True when anything changed.
bool read_search_commands(search_control_t &c) {
    bool acted = false;
    if (!c.listen || input_ended()) {
        // Nothing more can come: an infinite or ponder search stops, and a mate search
        // answers at its mate or after its last depth.
        if ((c.pondering || c.go->infinite) && !c.stop) {
            c.stop = true;
            acted = true;
        } else if (c.waits_for_stop && !c.pondering && !c.go->infinite) {
            c.waits_for_stop = false;
            acted = true;
        }
    }
    if (!c.listen) return acted;
    // Once the search has taken "stop" or "quit", every later line waits for the command
    // loop: an "isready" sent behind "stop" is answered after the bestmove, as a front end
    // that waits for the search's end expects.
    while (!c.heard_end) {
        switch (take_search_command(c.designed_from)) {
            case NO_SEARCH_COMMAND: return acted;
            case SEARCH_STOP: c.stop = c.heard_end = true; break;
            case SEARCH_PONDERHIT:
                if (c.pondering) ponder_hit(c);
                break;
            case SEARCH_ISREADY: print("readyok\n"); break;
            case SEARCH_QUIT: c.stop = c.quit = c.heard_end = true; break;
        }
        acted = true;
    }
    return acted;
}

// Raises done when a limit has been reached; the caller holds mutex.
void test_limits(search_control_t &c) {
    search_info_t &si = shared_search_info;
    if (!c.pondering && c.go->mate && mate_found(c.go->mate)) {
        c.waits_for_stop = false;
        if (!search_done()) set_done();
    }
    if (search_done()) return;
    const int depth = load_seq_cst(si.best_depth);
    if ((now_ms() - si.time_start >= si.max_time && depth >= c.hard_limit_depth) || (c.stop && depth >= 1)) set_done();
}

// Past the time a limited strength holds its answer for (at once otherwise).
bool answer_due(const search_control_t &c) {
    return c.answer_after == 0 || now_ms() - shared_search_info.time_start >= c.answer_after;
}

}  // namespace

search_control_t start_control(const go_request_t &go, bool listen, const time_budget_t &limits) {
    search_control_t c{};
    c.go = &go;
    c.listen = listen;
    c.pondering = go.ponder;
    c.waits_for_stop = !ends_by_itself(go);
    // Lines that were already waiting when the search began (a script sent in one piece)
    // keep their designed commands for after the answer, as they were always read. An
    // infinite or ponder search has no answer of its own to wait for: every "isready" and
    // "quit" it finds is answered at once, however it arrived.
    c.designed_from = go.infinite || go.ponder ? 0 : input_arrivals();
    c.hard_limit_depth = limits.hard_limit_depth;
    c.answer_after = go.hold_answer ? answer_delay(limits.time_checkpoints) : 0;
    return c;
}

void watch_search(search_control_t &c) {
    search_info_t &si = shared_search_info;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // A stop that waits for the first move, or a clock inside its reserve, is decided
        // at the publication itself. Request and depth are sequentially consistent on both
        // sides: either the test below sees the move, or the publication sees the request.
        store_seq_cst(si.wake_on_publish, static_cast<int>(c.stop || c.hard_limit_depth < 4));
        test_limits(c);
        if (search_done() && (c.stop || (!c.waits_for_stop && answer_due(c)))) return;
        const uint64_t seen = input_arrivals();
        lock.unlock();
        const bool acted = read_search_commands(c);
        cluster_poll();
        lock.lock();
        if (acted || input_arrivals() != seen) continue;
        search_end.wait_for(lock, std::chrono::milliseconds(2));
    }
}
