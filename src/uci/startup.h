// The start-up sequence that fills every constant table before any input is read.
#pragma once

// Fills the geometric tables, allocates the pawn hash table, fills the piece-square tables
// and the late-move-reduction table, in this order. Returns false when the pawn hash table cannot be allocated.
bool init_tables();
