// The transposition table shared by all search threads without locks.
#pragma once

#include <cstdint>

#include "board/types.h"

// One slot, 16 bytes:
//   key_xor  the position's hash_key XOR data
//   data     bits 0-15 move, 16-31 score, 32-39 depth, 40-47 bound, 48-55 age, 56-63 unused
// Both words are read and written as relaxed atomics: a torn slot fails the XOR check.
struct hash_entry_t {
    uint64_t key_xor;
    uint64_t data;
};
static_assert(sizeof(hash_entry_t) == 16);

struct hash_store_t {
    hash_entry_t *table;
    uint64_t size;  // bytes
    uint64_t mask;  // entries - 1
    int age;
    // True while every slot is known to be zero (fresh from the allocator or just cleared),
    // so clearing again can skip touching the memory. Anything that stores into the table
    // (a search) must set it to false first.
    bool clean;
};

extern hash_store_t hash_store;

// Sizes the table to the largest power of two of entries that fits into mb MiB, renews
// the keys on sd and prints the size in force. Keeps the old table if memory is short.
void set_hash_size(search_data_t *sd, int mb);
// Zeroes every slot and the age.
void clear_hash_table();
