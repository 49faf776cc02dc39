// The search limits of a go command: a depth, a hard time limit and ten soft limits.
#pragma once

#include <cstdint>

// What a go line asked for; 0 means not given.
struct go_request_t {
    int time;  // the side to move's clock
    int inc;
    int movestogo;
    int depth;
    int movetime;
};

struct time_budget_t {
    int max_depth;
    uint64_t max_time;              // hard limit, milliseconds since the start of the search
    uint64_t time_checkpoints[10];  // soft limits, 0 = none
};

// A fixed depth wins over a move time, which wins over the clock. Any int is taken: a
// negative increment, moves-to-go or move time counts as not given, and the limits are
// computed in 64 bits, so every one stays finite.
time_budget_t compute_time_budget(const go_request_t &go);
