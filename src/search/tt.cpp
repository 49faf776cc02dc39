#include "search/tt.h"

#include <cstdlib>
#include <cstring>

#include "board/zobrist.h"
#include "uci/print.h"

hash_store_t hash_store;

namespace {

uint64_t pack(uint64_t old, move_t move, int score, int depth, int bound) {
    return (old & 0xff00000000000000ULL) | (move & 0xffff) | static_cast<uint64_t>(static_cast<uint16_t>(score)) << 16 |
           static_cast<uint64_t>(static_cast<uint8_t>(depth)) << 32 | static_cast<uint64_t>(bound & 0xff) << 40 |
           static_cast<uint64_t>(hash_store.age & 0xff) << 48;
}

void write(hash_entry_t &slot, uint64_t key, uint64_t data) {
    store_word(slot.data, data);
    store_word(slot.key_xor, data ^ key);
}

}  // namespace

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
    clear_hash_table();
    reset_hash_key(sd);
    print("hash=%dMB\n", static_cast<int>(hash_store.size >> 20));
}

void hash_save(const search_data_t *sd, int ply, move_t move, int score, int depth, int bound) {
    hash_entry_t &slot = hash_slot(sd->hash_key);
    uint64_t key_xor = load_word(slot.key_xor), data = load_word(slot.data);
    const bool same = slot_holds(key_xor, data, sd->hash_key);
    if (!same && depth < entry_depth(data) && entry_age(data) == (hash_store.age & 0xff)) return;
    write(slot, sd->hash_key, pack(data, move, score_to_entry(score, ply), depth, bound));
}

void hash_save_eval(const search_data_t *sd, int ply, int eval) {
    hash_entry_t &slot = hash_slot(sd->hash_key);
    uint64_t key_xor = load_word(slot.key_xor), data = load_word(slot.data);
    const bool same = slot_holds(key_xor, data, sd->hash_key);
    if (!same && entry_depth(data) >= -1 && entry_age(data) == (hash_store.age & 0xff)) return;
    write(slot, sd->hash_key, pack(data, 0, score_to_entry(eval, ply), DEPTH_EVAL, BOUND_EVAL));
}
