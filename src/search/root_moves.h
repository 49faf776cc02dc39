// The moves of the root: which the search may play (every legal move, or those of go
// searchmoves, or those the tablebases keep), which of them thread 0 leaves out while it
// looks for the next of several lines, and the publication of what the root finds. The
// root of pvs, the MultiPV loop and the search threads all come here; only thread 0 writes
// the lines while the search runs, and the command thread reads them after the join.
#pragma once

#include "board/types.h"
#include "movegen/move_list.h"
#include "search/shared_state.h"

constexpr int MAX_MULTIPV = 256;

// The lines of a search for several (the MultiPV option).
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

// The moves the root may play. Without searchmoves and tables every legal move may be
// played and the list stays empty.
struct root_moves_t {
    bool narrowed;            // only the moves of the list below
    bool tb_ranked;           // the tables ranked the root: they chose the list
    int count;
    move_t moves[MAX_MOVES];
    int tb_score[MAX_MOVES];  // with tb_ranked: the tables' score of each move in the list
};

extern root_moves_t shared_root_moves;

// Sets the root moves of a search of the game's position: those of searchmoves (legal and
// without repeats) or every legal move, narrowed to those that keep the tables' best result
// where the tables hold the root. Called by the go command before any search thread starts.
void set_root_moves(const search_data_t &game, const move_t *searchmoves, int n);

// The number of moves the root may play.
int root_move_count(const position_t &root);

// Whether the root may play its legal move m: any, unless searchmoves or the tables narrowed
// the root's moves, and then one of those.
inline bool root_may_play(move_t m) {
    const root_moves_t &rm = shared_root_moves;
    if (!rm.narrowed) return true;
    bool listed = false;
    for (int i = 0; i < rm.count && !listed; i++) listed = ((rm.moves[i] ^ m) & MOVE_TEXT_BITS) == 0;
    return listed;
}

// Whether sd's root searches m: one the root may play, and for thread 0 not the first move
// of a line already found at this depth.
inline bool root_move_searched(const search_data_t *sd, move_t m) {
    const multipv_t &mp = shared_multipv;
    if (!root_may_play(m)) return false;
    if (sd->thread_id != 0 || mp.found == 0) return true;
    for (int i = 0; i < mp.found; i++)
        if (((mp.current[i].moves[0] ^ m) & MOVE_TEXT_BITS) == 0) return false;
    return true;
}

// Thread 0's root found m with score r at iteration depth d: the new best move (or the
// line's, when several are searched), with the line below it from sd's line table. Wakes
// the command thread when it asked for that.
void publish_root_move(const search_data_t *sd, move_t m, int r, int d);

// Puts the line of root move m (m, then the line of its reply from sd's line table) into
// moves and len. A fail high brings no line below its move: when the line there already
// begins with m, it stays.
void copy_root_line(const search_data_t *sd, move_t m, move_t *moves, int &len);
