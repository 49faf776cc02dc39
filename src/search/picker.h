// The staged move picker: each node's moves, generated class by class as late as
// possible and handed out best-scored first.
#pragma once

#include "board/types.h"
#include "movegen/move_list.h"

enum stage_e : int {
    STAGE_EVASIONS = 0,
    STAGE_CAPTURES = 1,
    STAGE_KILLER_1 = 2,
    STAGE_KILLER_2 = 3,
    STAGE_COUNTER = 4,
    STAGE_QUIETS = 5,
    STAGE_BAD_CAPTURES = 6,
    STAGE_DONE = 7,
};

struct move_picker_t {
    int save_bad;  // 1: losing captures wait for their own stage; 0: dropped, one stage only
    int stage;
    int idx;  // next word of moves to hand out
    int cnt;
    int bad_cnt;
    int tt_done;  // the hash move has been handed out
    // The capture stage of the quiescence search's first ply lists captures, queen
    // promotions and quiet checks, scored like evasions.
    int with_checks;
    // Losing captures as (exchange value << 16) | (move & 0xffff). Room for every move a
    // position can have, so none is ever dropped.
    move_t bad[MAX_MOVES];
    move_t moves[MAX_MOVES + 1];  // the list and a word that closes it
};

// A picker for the current position of sd: it starts with the evasions when the side to
// move is in check, else with the captures.
inline void init_picker(move_picker_t &p, const position_t &pos, int save_bad, int with_checks = 0) {
    p.save_bad = save_bad;
    p.stage = pos.in_check ? STAGE_EVASIONS : STAGE_CAPTURES;
    p.idx = p.cnt = p.bad_cnt = p.tt_done = 0;
    p.with_checks = with_checks;
}

// Writes an ordering score into each of the first cnt words: captures by victim and
// attacker, promotions 1, quiet moves their history score minus 16384 with the quiet mark.
void eval_all_moves(const search_data_t *sd, move_t *list, int cnt);

// The next move of the node, 0 when there is none. The hash move (when its bits 0-11 are
// set) comes first and never again; under_promotions goes to the generators; with
// in_list_order the rest of the quiet stage comes unsorted.
move_t next_move(const search_data_t *sd, move_picker_t &p, move_t hash_move, int ply, int under_promotions,
                 int in_list_order);
