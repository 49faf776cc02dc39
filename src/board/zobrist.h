// Zobrist keys: the random key table shared by all threads, and key renewal.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int Z_EP = 16;  // entry of z_sq that holds a square's en-passant key

struct z_keys_t {
    uint64_t z_sq[64][17];  // [square][piece code, EMPTY included; 16 = en passant]
    uint64_t z_c_flag[16];
    uint64_t z_side;
};

// Written only by reset_hash_key on the command loop's thread; read by every search thread.
extern z_keys_t shared_z_keys;

// Key of a position computed from its pieces, side, castling rights and en-passant square.
uint64_t position_hash_key(const position_t &pos);
// Pawn key of a position: its pawns and kings.
uint64_t position_phash_key(const position_t &pos);

// Draws a new key table, seeded with the time in seconds, and gives the record's current
// position keys computed from the new table; the key history shrinks to that one key.
// Keys and transposition table go together: whoever renews the keys clears the table.
void reset_hash_key(search_data_t *sd);
// The same with a given seed: the same seed always draws the same keys (bench uses it).
void reset_hash_key_seeded(search_data_t *sd, unsigned seed);
// Recomputes the current position's two keys from the table in force; history of one key.
void set_root_keys(search_data_t *sd);
