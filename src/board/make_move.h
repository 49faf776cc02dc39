// Copy-make: playing a move pushes a changed copy of the position, taking it back pops it.
#pragma once

#include "board/types.h"

// Plays a move that is legal in the current position of sd.
void make_move(search_data_t *sd, move_t m);
// Takes back the last make_move or make_null_move.
inline void undo_move(search_data_t *sd) {
    sd->pos--;
    sd->hash_keys_top--;
    sd->hash_key = sd->hash_keys[sd->hash_keys_top];
}
// Passes the move to the opponent: the null move of the search.
void make_null_move(search_data_t *sd);
