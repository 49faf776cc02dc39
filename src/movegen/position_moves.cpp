/*
 * Generates one pseudo-legal list and lets both legal_moves and position_move_allowed filter it
 * through legal_move, so the two agree on what may be played.
 */
#include "movegen/position_moves.h"

#include "movegen/check_evasions.h"
#include "movegen/legality.h"
#include "movegen/material_moves.h"
#include "movegen/move_list.h"
#include "movegen/quiet_moves.h"

void pseudo_legal_moves(const position_t &pos, move_t *list, int *count) {
    if (pos.in_check) {
        check_evasion_moves(pos, list, count, 1);
        return;
    }
    int quiet;
    material_moves(pos, list, count, 1);
    // quiet_moves sets its count instead of adding to it, hence the separate counter that is
    // summed afterwards.
    quiet_moves(pos, list + *count, &quiet);
    *count += quiet;
}

int legal_moves(const position_t &pos, move_t *out) {
    if (pos.k_sq[pos.side] == NO_SQUARE) return 0;
    move_t list[MAX_MOVES];
    int count, n = 0;
    pseudo_legal_moves(pos, list, &count);
    for (int i = 0; i < count; i++) {
        if (legal_move(pos, list[i])) out[n++] = list[i];
    }
    return n;
}

bool position_move_allowed(const position_t &pos, move_t m) {
    move_t list[MAX_MOVES];
    int count;
    pseudo_legal_moves(pos, list, &count);
    for (int i = 0; i < count; i++) {
        // Only the text bits have to agree; legal_move then gets the generator's word, not m.
        if (((list[i] ^ m) & MOVE_TEXT_BITS) == 0) return legal_move(pos, list[i]);
    }
    return false;
}
