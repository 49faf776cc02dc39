#include "search/tt.h"

#include <cstdlib>
#include <cstring>

#include "board/zobrist.h"
#include "uci/print.h"

hash_store_t hash_store;

void clear_hash_table() {
    if (hash_store.table && !hash_store.clean) std::memset(static_cast<void *>(hash_store.table), 0, hash_store.size);
    hash_store.clean = true;
    hash_store.age = 0;
}

void set_hash_size(search_data_t *sd, int mb) {
    uint64_t n = static_cast<uint64_t>(mb) * (1ULL << 20) / 32;
    int bits = 64 - __builtin_clzll(n);
    uint64_t entries = 1ULL << bits;
    uint64_t size = entries * sizeof(hash_entry_t);
    // A fresh zeroed block instead of a resize: the old entries are cleared anyway, and
    // the allocator hands out untouched pages, so start-up does not pay for writing them.
    void *table = std::calloc(size, 1);
    if (table) {
        std::free(static_cast<void *>(hash_store.table));
        hash_store.table = static_cast<hash_entry_t *>(table);
        hash_store.clean = true;
        hash_store.size = size;
        hash_store.mask = entries - 1;
    } else {
        print("info string cannot allocate %d MB for the hash table, keeping %d MB\n", mb,
              static_cast<int>(hash_store.size >> 20));
    }
    reset_hash_key(sd);
    print("hash=%dMB\n", static_cast<int>(hash_store.size >> 20));
}
