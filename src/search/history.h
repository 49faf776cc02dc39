// History, bad history, killer and counter moves: what the search learns about quiet moves
// while it runs, private to each thread and zeroed when a search starts.
#pragma once

#include "board/types.h"

struct move_picker_t;

// Share of a quiet move's tries that caused a cut-off, 0 to 16384 (16384 when it never
// failed): (history + 1) * 16384 / (history + 1 + bad_history).
inline uint32_t history_score(const search_data_t *sd, move_t m) {
    int piece = sd->pos->board[move_from(m)], to = move_to(m);
    uint32_t h = sd->history[piece][to] + 1, b = sd->bad_history[piece][to];
    return h * 16384 / (h + b);
}

// Add a bonus to the move's counter in the current position; a counter passing 16383
// halves both tables.
void add_to_history(search_data_t *sd, move_t m, uint32_t bonus);
void add_to_bad_history(search_data_t *sd, move_t m, uint32_t bonus);

// Records m as the refutation of the current position's last move (none at the root or
// after a null move).
void set_counter_move(search_data_t *sd, move_t m);
// The stored refutation of the current position's last move, 0 when there is none.
move_t counter_move(const search_data_t *sd);

// After a quiet move m failed high at a node not in check, at remaining depth d: killers,
// counter move and history for m, bad history for the hash move and for the moves the
// picker handed out before m from the same list.
void update_quiet_cutoff(search_data_t *sd, const move_picker_t &picker, move_t m, move_t hash_move, int ply, int d);
// After a transposition-table cut-off by the stored move m with the entry's bound.
void update_hash_cutoff(search_data_t *sd, move_t m, int bound, int ply, int d);
