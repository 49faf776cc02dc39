// State shared by the search threads, and the per-thread records.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "board/types.h"
#include "movegen/move_list.h"

// A line the root found: its first move, the moves below it, its score and depth.
struct pv_line_t {
    int score;  // the search's score
    int shown;  // the score the line is shown with (the tables' where they know more)
    int depth;
    int len;
    move_t moves[MAX_PLY];
};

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
    // Beyond the designed limits; all 0 in a designed search.
    uint64_t node_limit;  // go nodes: stop once all threads together have searched this many
    int whole_line;       // progress lines show the whole line after "pv", not its first move
    int wake_on_publish;  // the command thread asks to be woken at every publication
    int best_line_len;  // the line of the published best move, that move first
    move_t best_line[MAX_PLY];
    uint64_t root_tb_hits;  // tablebase probes of the root's ranking
};

extern search_info_t shared_search_info;
extern search_data_t *threads_search_data;
extern std::mutex &mutex;
// Signalled when the stop flag is raised, when input arrives, and at a publication the
// command thread asked for, so that the command thread wakes at once.
extern std::condition_variable &search_end;

// Fields that one thread writes while another reads them (done, best_depth and the other
// published results) go through the atomic loads and stores of board/shared_word.h.
inline bool search_done() {
    return load_relaxed(shared_search_info.done) != 0;
}
// Raises the stop flag and wakes the command thread; the caller holds mutex.
inline void set_done() {
    store_relaxed(shared_search_info.done, 1);
    search_end.notify_all();
}

// This process's counts of the search so far, read while the threads count: the nodes of
// every thread, and the tablebase hits of every thread and of the root's ranking.
struct search_counts_t {
    uint64_t nodes, tb_hits;
};
inline search_counts_t local_search_counts() {
    const search_info_t &si = shared_search_info;
    search_counts_t c{0, si.root_tb_hits};
    for (int i = 0; i < si.max_threads; i++) {
        c.nodes += load_nodes(threads_search_data[i]);
        c.tb_hits += load_relaxed(threads_search_data[i].tb_hits);
    }
    return c;
}

// Puts the game's current position and key history into a thread's record, at the bottom
// of its stack.
inline void copy_game_record(search_data_t &sd, const search_data_t &game) {
    sd.pos = &sd.pos_stack[0];
    sd.pos_stack[0] = *game.pos;
    sd.hash_key = game.hash_key;
    sd.hash_keys_top = game.hash_keys_top;
    std::memcpy(sd.hash_keys, game.hash_keys, sizeof(uint64_t) * (game.hash_keys_top + 1));
}

// Resizes threads_search_data to n records and sets max_threads; false (and nothing
// changed) when memory is short.
bool alloc_search_records(int n);
// Clamps n to 1..MAX_THREADS, resizes threads_search_data and prints the count in force.
void set_max_threads(int n);
