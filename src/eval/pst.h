// Material values, phase weights and the piece-square tables behind score_mid and score_end.
#pragma once

#include <cstdint>

#include "board/types.h"

extern const int32_t piece_value[6];
extern const int32_t piece_phase[6];
extern const int32_t adj_piece_value_mid[8];
extern const int32_t pst_mid_base[6][64];
extern const int32_t pst_end_base[6][64];

// Filled by init_pst() at start-up: material plus piece-square value, by piece code and
// square. Black rows hold the same positive values mirrored; rows 6, 7, 14, 15 are zero.
extern int32_t pst_mid[16][64];
extern int32_t pst_end[16][64];

void init_pst();
