// State shared by the search threads, and the per-thread records.
#pragma once

#include <cstdint>
#include <mutex>

#include "board/types.h"

struct search_info_t {
    int max_threads;
    int max_depth;
    int done;  // stop flag; accessed through relaxed atomics while threads run
    int best_score;
    int best_depth;
    int time_index;
    int depth_count[MAX_DEPTH];
    move_t best_move;
    uint64_t time_start;
    uint64_t max_time;
    uint64_t time_checkpoints[10];
    int go_time;
    int go_inc;
    int go_movestogo;
    int go_depth;
    int go_movetime;
};

extern search_info_t shared_search_info;
extern search_data_t *threads_search_data;
extern std::mutex mutex;

// Clamps n to 1..MAX_THREADS, resizes threads_search_data and prints the count in force.
void set_max_threads(int n);
