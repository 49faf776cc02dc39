// Several best lines at once (the MultiPV option): thread 0's iterations search the root
// once per line, each time leaving out the root moves of the lines already found at that
// depth. The other threads search as always; only thread 0 reads or writes this state
// while the search runs, and the command thread reads it after the join.
#pragma once

#include "board/types.h"
#include "movegen/move_list.h"

constexpr int MAX_MULTIPV = 256;

struct pv_line_t {
    int score;
    int depth;
    int len;
    move_t moves[MAX_PLY];
};

struct multipv_t {
    int wanted;                      // lines asked for; 1 is the ordinary search
    int line;                        // the line thread 0 searches now, from 0
    int found;                       // lines finished at the depth being searched
    int finished;                    // lines of the last finished depth
    pv_line_t searching;             // the line being searched: the root move that raised
                                     // alpha, its score and line (len 0 before there is one)
    pv_line_t current[MAX_MULTIPV];  // the lines finished at this depth, best first
    pv_line_t last[MAX_MULTIPV];     // the lines of the last finished depth, best first
};

extern multipv_t shared_multipv;

// Sets up a search for `wanted` lines (clamped to 1..MAX_MULTIPV).
void start_multipv(int wanted);

// Whether thread 0 leaves m out at the root: a line found at this depth begins with it.
inline bool left_out_by_multipv(const search_data_t *sd, move_t m) {
    const multipv_t &mp = shared_multipv;
    if (sd->thread_id != 0 || mp.found == 0) return false;
    for (int i = 0; i < mp.found; i++)
        if (((mp.current[i].moves[0] ^ m) & MOVE_TEXT_BITS) == 0) return true;
    return false;
}

// Thread 0's root found m with score r at depth d while searching a line: it becomes the
// line's result so far, with the line below it from sd's line table.
void record_multipv_move(const search_data_t *sd, move_t m, int r, int d);

// One iteration of thread 0 for several lines; prev holds each line's last score and gets
// the new ones. False when the search was stopped (the unfinished depth is thrown away).
bool search_depth_lines(search_data_t *sd, int d, int *prev);
