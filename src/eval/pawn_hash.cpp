/*
 * Maps the pawn hash's memory; this must precede the first eval, whose pawn_term indexes the table
 * directly.
 */
#include "eval/pawn_hash.h"

#include "board/platform.h"
#include "board/table_fill.h"

pawn_hash_entry_t *shared_phash = nullptr;

bool alloc_pawn_hash() {
    // 262144 entries of 24 bytes: 6291456 bytes, or 6 MiB.
    constexpr uint64_t size = PHASH_SIZE * sizeof(pawn_hash_entry_t);
    shared_phash = static_cast<pawn_hash_entry_t *>(map_table_memory(size));
    touch_table_memory(shared_phash, size, 1);
    return shared_phash != nullptr;
}
