#include "eval/pawn_hash.h"

#include "board/platform.h"

pawn_hash_entry_t *shared_phash = nullptr;

bool alloc_pawn_hash() {
    shared_phash = static_cast<pawn_hash_entry_t *>(map_table_memory(PHASH_SIZE * sizeof(pawn_hash_entry_t)));
    return shared_phash != nullptr;
}
