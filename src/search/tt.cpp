#include "search/tt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "board/platform.h"
#include "board/print.h"
#include "board/table_fill.h"
#include "board/zobrist.h"
#include "cluster/cluster.h"
#include "search/shared_state.h"

hash_store_t hash_store;

namespace {

uint64_t pack(uint64_t old, move_t move, int score, int depth, int bound) {
    return (old & 0xff00000000000000ULL) | (move & 0xffff) | static_cast<uint64_t>(static_cast<uint16_t>(score)) << 16 |
           static_cast<uint64_t>(static_cast<uint8_t>(depth)) << 32 | static_cast<uint64_t>(bound & 0xff) << 40 |
           static_cast<uint64_t>(hash_store.age & 0xff) << 48;
}

// The replacement rule: a store of this depth replaces the same position, an entry no
// deeper, or one of an earlier search.
bool replaces(uint64_t key_xor, uint64_t data, uint64_t key, int depth) {
    return slot_holds(key_xor, data, key) || depth >= entry_depth(data) || entry_age(data) != (hash_store.age & 0xff);
}

void write(hash_entry_t &slot, uint64_t key, uint64_t data) {
    store_word(slot.data, data);
    store_word(slot.key_xor, data ^ key);
}

// A used table is cleared on as many helpers as the search has threads.
int fill_helpers() {
    return std::max(1, shared_search_info.max_threads);
}

// Fresh memory is committed on every core: at start-up the first search comes within
// milliseconds, and every page it finds uncommitted it would fault in itself, beside the
// helpers (a fresh process's first search took up to ten times as long as its second).
int commit_helpers() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

hash_entry_t *alloc_hash_memory(uint64_t size) {
    void *table = map_table_memory(size);
    touch_table_memory(table, size, commit_helpers());
    return static_cast<hash_entry_t *>(table);
}

void free_hash_memory(hash_entry_t *table, uint64_t size) {
    stop_table_fills(table);
    unmap_table_memory(table, size);
}

void zero_hash_memory(hash_entry_t *table, uint64_t size) {
    clear_table_memory(table, size, fill_helpers());
    wait_for_table_clears();
}

void clear_hash_table() {
    if (hash_store.table && !hash_store.clean) clear_table_memory(hash_store.table, hash_store.size, fill_helpers());
    hash_store.clean = true;
    hash_store.age = 0;
}

void set_hash_size(search_data_t *sd, int mb) {
    uint64_t n = static_cast<uint64_t>(mb) * (1ULL << 20) / 32;
    int bits = 64 - __builtin_clzll(n);
    uint64_t entries = 1ULL << bits;
    uint64_t size = entries * sizeof(hash_entry_t);
    const int in_force = static_cast<int>(hash_store.size >> 20);
    // The old table is given back when the new one is in place, so it counts as available.
    const uint64_t available = available_memory() + hash_store.size;
    hash_entry_t *table = nullptr;
    if (size <= available) {
        // A table no larger than the one in force takes its room: under a memory limit the
        // two together might not fit. Its contents go anyway, as with every new size.
        if (hash_store.table && size <= hash_store.size) {
            free_hash_memory(hash_store.table, hash_store.size);
            hash_store.table = nullptr;
            hash_store.size = 0;
            hash_store.mask = 0;
        }
        table = alloc_hash_memory(size);
    }
    if (!table && !hash_store.table) {
        // With no table in force (at start-up) a smaller table is better than none.
        while (!table && size > (1ULL << 20)) {
            size /= 2;
            entries /= 2;
            if (size <= available) table = alloc_hash_memory(size);
        }
        if (table)
            print("info string cannot allocate %d MB for the hash table, using %d MB\n", mb,
                  static_cast<int>(size >> 20));
        else
            print("info string cannot allocate a hash table of even 1 MB\n");
    } else if (!table && size > available) {
        print("info string hash %d MB refused: the system has %d MB available; keeping %d MB\n", mb,
              static_cast<int>(available >> 20), in_force);
    } else if (!table) {
        print("info string cannot allocate %d MB for the hash table, keeping %d MB\n", mb, in_force);
    }
    if (table) {
        if (hash_store.table) free_hash_memory(hash_store.table, hash_store.size);
        hash_store.table = table;
        hash_store.clean = true;
        hash_store.size = size;
        hash_store.mask = entries - 1;
    }
    clear_hash_table();
    reset_hash_key(sd);
    print("hash=%dMB\n", static_cast<int>(hash_store.size >> 20));
}

void hash_save(const search_data_t *sd, int ply, move_t move, int score, int depth, int bound) {
    hash_entry_t &slot = hash_slot(sd->hash_key);
    uint64_t key_xor = load_word(slot.key_xor), data = load_word(slot.data);
    if (!replaces(key_xor, data, sd->hash_key, depth)) return;
    const uint64_t written = pack(data, move, score_to_entry(score, ply), depth, bound);
    write(slot, sd->hash_key, written);
    cluster_offer(sd, sd->hash_key, written, depth);
}

bool hash_save_received(uint64_t key, uint64_t data) {
    hash_entry_t &slot = hash_slot(key);
    const uint64_t key_xor = load_word(slot.key_xor), old = load_word(slot.data);
    const int depth = entry_depth(data);
    if (!replaces(key_xor, old, key, depth)) return false;
    // A late or shallow result of another table does not overwrite this search's own result
    // for the position that is as deep or deeper.
    if (slot_holds(key_xor, old, key) && entry_age(old) == (hash_store.age & 0xff) && entry_depth(old) >= depth)
        return false;
    // A tablebase score is kept relative to its node only where tables are probed: a table
    // without them would read it as many plies off.
    const int score = entry_score(data);
    if (!tb_probe_men && (is_tb_win(score) || is_tb_loss(score))) return false;
    // Move, score, depth and bound as sent; the slot's top byte and this table's age.
    const uint64_t age = static_cast<uint64_t>(hash_store.age & 0xff);
    write(slot, key, (old & 0xff00000000000000ULL) | (data & 0x0000ffffffffffffULL) | age << 48);
    return true;
}

void hash_save_eval(const search_data_t *sd, int ply, int eval) {
    hash_entry_t &slot = hash_slot(sd->hash_key);
    uint64_t key_xor = load_word(slot.key_xor), data = load_word(slot.data);
    const bool same = slot_holds(key_xor, data, sd->hash_key);
    if (!same && entry_depth(data) >= -1 && entry_age(data) == (hash_store.age & 0xff)) return;
    write(slot, sd->hash_key, pack(data, 0, score_to_entry(eval, ply), DEPTH_EVAL, BOUND_EVAL));
}
