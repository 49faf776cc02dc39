#include "movegen/position_moves.h"

bool position_move_allowed(const position_t &pos, move_t m) {
    int piece = pos.board[move_from(m)], target = pos.board[move_to(m)];
    return piece != EMPTY && (piece >> 3) == pos.side && (target == EMPTY || (target >> 3) != pos.side);
}
