// Replies to a check.
#pragma once

#include "board/types.h"

// For a side to move in check: every king step onto a square without an own piece and,
// in single check, the other moves that capture the checker or step between it and the
// king (en-passant captures whenever a pawn attacks the square). Pseudo-legal: pinned
// blockers and king steps onto attacked squares are listed. The under-promotion flag is
// that of material_moves.
void check_evasion_moves(const position_t &pos, move_t *list, int *count, int under_promotions);
