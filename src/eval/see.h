// Static exchange evaluation: the material outcome of the captures on one square.
#pragma once

#include "board/types.h"
#include "eval/pst.h"

// The exchange itself, for a move that does not take a piece worth at least the mover.
int see_exchange(const position_t &pos, move_t move);

// Material the side making move wins (positive) or loses (negative) when both sides keep
// recapturing on its target square with their least valuable attacker and stop when going
// on would lose; 0 at once when the move takes a piece worth at least the mover. Pins and
// checks are ignored. The origin square must hold a piece. Most captures the search asks
// about take a piece worth as much as the mover: those are answered here.
inline int SEE(const position_t &pos, move_t move) {
    const int mover = pos.board[move_from(move)], victim = pos.board[move_to(move)];
    if (victim != EMPTY && piece_value[mover & 7] <= piece_value[victim & 7]) return 0;
    return see_exchange(pos, move);
}
