// Perft: leaf counts of the legal move tree, and the self-test built on it.
#pragma once

#include <cstdint>

#include "board/types.h"

// Leaves of the legal move tree of sd's current position, depth plies deep (depth 0 is
// the position itself). Moves are made and taken back on sd's stack; only nodes and the
// key history above hash_keys_top change. With cross_check set, every node generated
// outside check also verifies checks_and_material_moves against the full list and
// counts 0 when it misses a capture, a promotion or a legal quiet check.
uint64_t perft(search_data_t *sd, int depth, int cross_check);

// Moves of a position without pin, check or possible en-passant capture, counted without
// making them: knight, slider and pawn moves from their target sets, king steps and
// castling tested one by one.
uint64_t bulk_count(const position_t &pos);

// Deepest perft that sd's position stack and key history can hold from where it stands.
int max_perft_depth(const search_data_t &sd);

// The "test" command: runs the built-in positions on sd, printing "." or "E" for each and
// the error total. Leaves sd at the last position with fresh keys.
void test_command(search_data_t *sd);
