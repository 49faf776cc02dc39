// The search limits of a go command: a depth, a hard time limit and ten soft limits.
#pragma once

#include <cstdint>

#include "board/types.h"

// What a go line asked for; 0 means not given.
struct go_request_t {
    int time;  // the side to move's clock
    int inc;
    int movestogo;
    int depth;
    int movetime;
    bool time_given = false;  // the side to move's clock came with a number, 0 included
    // The words of analysis and pondering.
    bool infinite = false;
    bool ponder = false;
    uint64_t nodes = 0;
    int mate = 0;  // in moves
    int searchmoves_count = 0;
    move_t searchmoves[256] = {};
    int multipv = 1;  // the MultiPV option: lines to find
    // Set by a limited strength (UCI_LimitStrength), never by the go line itself.
    uint64_t node_cap = 0;     // the search stops after this many nodes; 0: no cap
    bool hold_answer = false;  // on a clock, no answer before a share of the move's time
};

struct time_budget_t {
    int max_depth;
    uint64_t max_time;              // hard limit, milliseconds since the start of the search
    uint64_t time_checkpoints[10];  // soft limits, 0 = none
    // The hard limit waits for a published move of this depth: 4, but 1 when the clock lies
    // within its own reserve, where every millisecond counts (and the search ends there).
    int hard_limit_depth;
};

// No time limit at all: for searches that only "stop" (or their other limits) ends.
constexpr uint64_t NEVER = UINT64_MAX / 4;

// A fixed depth wins over a move time, which wins over the clock. Any int is taken: a
// negative increment, moves-to-go or move time counts as not given, and the limits are
// computed in 64 bits, so every one stays finite.
time_budget_t compute_time_budget(const go_request_t &go);

// The Move Overhead option: milliseconds the clock loses between the engine's answer and
// its arrival, 0 to 5000. They are taken off the side to move's clock before the budget is
// computed from it (not below 0), so the budget and its reserve see the clock as it will
// be when the move arrives.
extern int move_overhead_option;
void take_move_overhead(go_request_t &go, int overhead);

// Whether the search of go can end by itself before its answer is due: false for go
// infinite and go ponder (the answer waits for "stop" or "ponderhit"), and for go mate
// without another limit (it waits for the mate or "stop").
bool ends_by_itself(const go_request_t &go);

// The limits of go as they take effect: at go, or at ponderhit for go ponder (with
// pondering then over). infinite takes every time limit away, and so do nodes and mate
// when no depth, move time or clock of the side to move is given; a depth always counts.
time_budget_t search_limits(const go_request_t &go);
