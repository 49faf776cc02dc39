// The pawn hash table, shared by all search threads without locks.
#pragma once

#include <cstdint>

// One entry, 24 bytes:
//   lock     phash_key XOR scores XOR passers
//   scores   bits 0-15 pawn term middle game, 16-31 end game (signed 16-bit each)
//   passers  stop squares of all passed pawns
// The words are read and written as relaxed atomics; a torn entry fails the lock test.
struct pawn_hash_entry_t {
    uint64_t lock;
    uint64_t scores;
    uint64_t passers;
};
static_assert(sizeof(pawn_hash_entry_t) == 24);

constexpr int PHASH_SIZE = 262144;

extern pawn_hash_entry_t *shared_phash;

// Allocates and zeroes the table once; false when memory is short.
bool alloc_pawn_hash();
