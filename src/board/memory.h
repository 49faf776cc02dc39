// Memory for the large tables (the transposition table, the pawn hash), straight from the
// system: zero until written, committed only as it is written, and in large pages where
// the system offers them, which saves the address translation a random probe would miss.
#pragma once

#include <cstdint>

// size bytes of zeroed memory, nullptr when they cannot be mapped.
void *map_table_memory(uint64_t size);
void unmap_table_memory(void *memory, uint64_t size);
// Zeroes the memory: small tables by writing, big ones by giving their pages back.
void zero_table_memory(void *memory, uint64_t size);
// Memory the system can still hand out without swapping, or no limit where it does not say.
uint64_t available_memory();
