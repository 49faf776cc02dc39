// The transposition table shared by all search threads without locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "search/syzygy.h"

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

// Bounds of an entry.
constexpr int BOUND_EVAL = 0, BOUND_LOWER = 1, BOUND_UPPER = 2, BOUND_EXACT = 3;
// Depth of an evaluation entry.
constexpr int DEPTH_EVAL = -2;

// A score above this is a winning mate score, one below LOSING_MATE a losing one.
constexpr int WINNING_MATE = 29863;
constexpr int LOSING_MATE = -29879;

// Fields of a data word.
constexpr move_t entry_move(uint64_t data) {
    return static_cast<move_t>(data & 0xffff);
}
constexpr int entry_score(uint64_t data) {
    return static_cast<int16_t>(data >> 16);
}
constexpr int entry_depth(uint64_t data) {
    return static_cast<int8_t>(data >> 32);
}
constexpr int entry_bound(uint64_t data) {
    return static_cast<int>((data >> 40) & 0xff);
}
constexpr int entry_age(uint64_t data) {
    return static_cast<int>((data >> 48) & 0xff);
}

// Mate scores, and where the tables are probed their wins and losses, are kept relative to
// the node that stored them and read relative to the root: both say how far away the end
// lies, and a score stored at one ply means another distance at another. A tablebase
// result read so far from where it was found that it would leave its band is held at the
// band's edge: it is a win or a loss still.
inline int score_to_entry(int s, int ply) {
    if (s > WINNING_MATE || (tb_probe_men && is_tb_win(s))) return s + ply;
    if (s < LOSING_MATE || (tb_probe_men && is_tb_loss(s))) return s - ply;
    return s;
}
inline int score_from_entry(int s, int ply) {
    if (s > WINNING_MATE) return s - ply;
    if (s < LOSING_MATE) return s + ply;
    if (tb_probe_men && is_tb_win(s)) return s - ply < TB_WIN_MIN ? TB_WIN_MIN : s - ply;
    if (tb_probe_men && is_tb_loss(s)) return s + ply > -TB_WIN_MIN ? -TB_WIN_MIN : s + ply;
    return s;
}

// What a probe found: the data word and its score converted to the probing node's ply.
struct hash_hit_t {
    uint64_t data;
    int score;
};

// The largest Hash value the "uci" reply offers; larger ones are taken all the same, up to
// what the machine can hold.
constexpr int OFFERED_HASH_MB = 32768;

// Sizes the table to the largest power of two of entries that fits into mb MiB, renews
// the keys on sd, clears the table and prints the size in force. Keeps the old table when
// the system has not that much memory available or cannot map it.
void set_hash_size(search_data_t *sd, int mb);

// Table memory: anonymous pages straight from the system, zero until written, whose pages
// helper threads then commit in the background (board/table_fill.h), so that the first
// search does not wait for them. nullptr when it cannot be mapped.
hash_entry_t *alloc_hash_memory(uint64_t size);
void free_hash_memory(hash_entry_t *table, uint64_t size);
// Zeroes a table by writing, on helper threads, and returns when it is zero.
void zero_hash_memory(hash_entry_t *table, uint64_t size);
// Zeroes every slot (on helper threads, in the background: a search waits for it) and the age.
void clear_hash_table();

inline hash_entry_t &hash_slot(uint64_t key) {
    return hash_store.table[key & hash_store.mask];
}
inline uint64_t load_word(const uint64_t &w) {
    return load_relaxed(w);
}
inline void store_word(uint64_t &w, uint64_t v) {
    store_relaxed(w, v);
}

// Brings the slot of a key toward the cache ahead of its probe.
inline void hash_prefetch(uint64_t key) {
    __builtin_prefetch(&hash_slot(key));
}

// Whether a slot read as these two words holds the position of key: an all-zero data
// word never does.
constexpr bool slot_holds(uint64_t key_xor, uint64_t data, uint64_t key) {
    return data != 0 && (key_xor ^ key) == data;
}

// True when the current position of sd is in the table; fills hit.
inline bool hash_probe(const search_data_t *sd, int ply, hash_hit_t &hit) {
    const hash_entry_t &e = hash_slot(sd->hash_key);
    uint64_t key_xor = load_word(e.key_xor), data = load_word(e.data);
    if (!slot_holds(key_xor, data, sd->hash_key)) return false;
    hit.data = data;
    hit.score = score_from_entry(entry_score(data), ply);
    return true;
}

// Stores a search result under the depth-and-age replacement rule.
void hash_save(const search_data_t *sd, int ply, move_t move, int score, int depth, int bound);
// Stores a data word that another table wrote for key (a search on another machine) under
// the same rule, stamped with this table's age; false when the slot keeps its entry.
bool hash_save_received(uint64_t key, uint64_t data);
// Stores a static evaluation where it displaces no current search result.
void hash_save_eval(const search_data_t *sd, int ply, int eval);
