// The Syzygy endgame tablebases, read through the Fathom library: the options, loading the
// tables of SyzygyPath, and the two probes (win/draw/loss in the search, the ranking of the
// root moves by distance to zeroing). A build without the library has the options and
// answers SyzygyPath with one line saying it cannot probe.
#pragma once

#include "board/types.h"

// A tablebase win is scored TB_WIN - ply, a loss ply - TB_WIN: inside the centipawn scores,
// above every evaluation and just below the mate scores, which stay as they are (a mate
// found by the search is still shown as a mate).
constexpr int TB_WIN = 29800;
constexpr int TB_WIN_MIN = TB_WIN - MAX_PLY;  // the lowest win the search can give

constexpr bool is_tb_win(int s) {
    return s >= TB_WIN_MIN && s <= TB_WIN;
}
constexpr bool is_tb_loss(int s) {
    return s <= -TB_WIN_MIN && s >= -TB_WIN;
}

struct syzygy_options_t {
    int probe_depth = 1;   // SyzygyProbeDepth: the least remaining depth of a probed node
    bool rule50 = true;    // Syzygy50MoveRule: a win or loss the fifty-move rule undoes is a draw
    int probe_limit = 7;   // SyzygyProbeLimit: the most men of a probed node
};
extern syzygy_options_t syzygy_options;

// The most men of a node the search probes: min(SyzygyProbeLimit, the largest table), 0
// without tables. Read at every node, so kept in one word. And the most men of a root the
// tables rank: the largest table, 0 without tables. Bench sets both to 0 while it runs.
extern int tb_probe_men;
extern int tb_root_men;

// Whether the engine was built with the library.
bool syzygy_supported();

// Loads the tables of the folders in path (separated by ':', ';' on Windows), replacing
// those loaded before, and says in one line how many it found; an empty path or "<empty>"
// turns probing off. Folders that do not exist and files that are no sound table are named
// in lines of their own and left out. Only between searches.
void syzygy_set_path(const char *path);
// SyzygyProbeLimit changed: tb_probe_men follows it.
void syzygy_update_limit();

// The men of the largest table loaded, 0 without tables.
int syzygy_largest();

// Win/draw/loss of pos for the side to move, as a score from ply (TB_WIN - ply, 0,
// ply - TB_WIN) with the fifty-move rule as the option says; false when the tables cannot
// tell. pos must have no castling rights and a fifty-move counter of 0. Safe from every
// search thread: every table was opened when the path was set.
bool syzygy_probe_wdl(const position_t &pos, int ply, int &score);

// The tables' ranking of one root move: better moves rank higher; every move that keeps a
// win within the fifty-move rule ranks 1000.
struct tb_root_rank_t {
    move_t move;
    int rank;
};
// Ranks the root moves of pos with the distance-to-zero tables, or with the win/draw/loss
// tables where those are missing. halfmoves is the fifty-move counter of the root and
// repeated whether a position has occurred twice since the last capture or pawn move.
// Returns the number of moves ranked, 0 when the tables cannot rank them all. Not thread
// safe: only the command thread calls it, before a search starts.
int syzygy_rank_root(const position_t &pos, int halfmoves, bool repeated, tb_root_rank_t *out);

// Whether a root rank is a win, a draw or a loss (1, 0, -1) under the fifty-move option.
int tb_rank_result(int rank);
