// Zobrist keys: the random key table shared by all threads, and key renewal.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int Z_EP = 16;  // entry of z_sq that holds a square's en-passant key

struct z_keys_t {
    uint64_t z_sq[64][17];  // [square][piece code, EMPTY included; 16 = en passant]
    uint64_t z_c_flag[16];  // the keys of the rights in force: as drawn, and for a Chess960
                            // layout with the keys of the rooks' squares mixed in
    uint64_t z_side;
    uint64_t z_c_flag_drawn[16];
};

// Written only by reset_hash_key on the command loop's thread; read by every search thread.
extern z_keys_t shared_z_keys;

// Key of a position computed from its pieces, side, castling rights and en-passant square.
uint64_t position_hash_key(const position_t &pos);
// Pawn key of a position: its pawns and kings.
uint64_t position_phash_key(const position_t &pos);

// The Key Seed option: 0 (the default) draws every key table from the time in seconds; any
// other value draws each one from that seed, so that the same commands search the same way
// in every session (a game review uses it). Set and read on the command loop's thread only.
extern unsigned key_seed_option;

// Draws a new key table, seeded with the time in seconds (or the Key Seed), and gives the record's current
// position keys computed from the new table; the key history shrinks to that one key.
// Keys and transposition table go together: whoever renews the keys clears the table.
void reset_hash_key(search_data_t *sd);
// The same with a given seed: the same seed always draws the same keys (bench uses it).
void reset_hash_key_seeded(search_data_t *sd, unsigned seed);
// Mixes the castling rooks' squares into the keys of the rights: a right whose rook stands
// elsewhere than in its corner adds the en-passant key of that square (a square of the
// first or last rank, which no en-passant square uses). The standard layout leaves the
// drawn keys as they are.
void refresh_castling_keys(const int rook_sq[4]);
// Recomputes the current position's two keys from the table in force; history of one key.
void set_root_keys(search_data_t *sd);
