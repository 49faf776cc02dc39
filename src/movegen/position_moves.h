// Which move texts of a position command may be played.
#pragma once

#include "board/types.h"

// True when m may be applied from a position command's move list in pos.
bool position_move_allowed(const position_t &pos, move_t m);
