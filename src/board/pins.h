// Pinned pieces and check state of the side to move.
#pragma once

#include "board/types.h"

// Sets pos.pinned and pos.in_check; leaves both alone when the side to move has no king.
void set_pins_and_checks(position_t &pos);
