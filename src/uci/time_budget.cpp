#include "uci/time_budget.h"

#include <algorithm>

namespace {

constexpr int MAX_ITERATION_DEPTH = 99;
constexpr uint64_t NO_TIME_LIMIT = 1ULL << 30;
constexpr int DEFAULT_MOVES_TO_GO = 25;
// Held back from the clock for the time between the decision and its arrival.
constexpr int MOVETIME_MARGIN = 80;

}  // namespace

time_budget_t compute_time_budget(const go_request_t &go) {
    time_budget_t b{};
    b.max_depth = MAX_ITERATION_DEPTH;
    b.hard_limit_depth = 4;
    if (go.depth > 0) {
        b.max_depth = std::min(go.depth, MAX_ITERATION_DEPTH);
        b.max_time = NO_TIME_LIMIT;
        return b;
    }
    if (go.movetime > 0) {
        b.max_time = static_cast<uint64_t>(std::max(go.movetime, MOVETIME_MARGIN + 1) - MOVETIME_MARGIN);
        return b;
    }
    // A negative moves-to-go or increment means nothing: taken as not given.
    const int64_t mtg = go.movestogo > 0 && go.movestogo <= DEFAULT_MOVES_TO_GO ? go.movestogo : DEFAULT_MOVES_TO_GO;
    const int64_t inc = std::max(go.inc, 0);
    const int64_t time = go.time;
    const int64_t reserve = time < 20000 ? time / 20 + 80 : 1080;
    const int64_t remaining = std::max<int64_t>(time - reserve, 1);
    const int64_t budget = remaining / mtg + inc;
    for (int j = 0; j < 10; j++) {
        const double x = (j * 0.7 / 9 + 0.5) * static_cast<double>(budget);
        b.time_checkpoints[j] =
            x < static_cast<double>(remaining) ? static_cast<uint64_t>(x) : static_cast<uint64_t>(remaining);
    }
    b.max_time = static_cast<uint64_t>(std::min(remaining / std::min<int64_t>(mtg, 3) + inc, remaining));
    // A clock given that lies within its reserve: waiting for depth 4 and the next poll
    // has lost games on time, so depth 1 is the answer, from its first published move on.
    if (go.time_given && time <= reserve) b.max_depth = b.hard_limit_depth = 1;
    return b;
}

int move_overhead_option = 0;

void take_move_overhead(go_request_t &go, int overhead) {
    if (go.time_given) go.time = std::max(go.time - std::max(overhead, 0), 0);
}

namespace {

bool designed_limit_given(const go_request_t &go) {
    return go.depth > 0 || go.movetime > 0 || go.time_given;
}

}  // namespace

bool ends_by_itself(const go_request_t &go) {
    if (go.infinite || go.ponder) return false;
    return !go.mate || go.nodes || designed_limit_given(go);
}

time_budget_t search_limits(const go_request_t &go) {
    time_budget_t b = compute_time_budget(go);
    if (go.infinite || ((go.nodes || go.mate) && !designed_limit_given(go))) {
        b.max_time = NEVER;
        for (uint64_t &c : b.time_checkpoints) c = 0;
    }
    return b;
}
