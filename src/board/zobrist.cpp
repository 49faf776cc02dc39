/*
 * Draws the random hash keys from a seed and turns positions into keys by XORing one table entry
 * per feature. A renewal runs in a fixed order: seed the generator, fill the shared table, mix in
 * displaced castling rooks, then rehash the record's current position. Keys computed before a
 * renewal don't match those computed after it.
 */
#include "board/zobrist.h"

#include <cstring>
#include <ctime>

#include "board/castling.h"
#include "board/key_random.h"

z_keys_t shared_z_keys;
unsigned key_seed_option = 0;

namespace {

key_random_t key_random;

// The low bytes of eight successive numbers, low byte first.
uint64_t draw_key() {
    uint64_t key = 0;
    // Widened before the shift, which reaches 56 for the last byte.
    for (int i = 0; i < 8; i++) key |= static_cast<uint64_t>(next_key_random(key_random) & 0xff) << (8 * i);
    return key;
}

}  // namespace

uint64_t position_hash_key(const position_t &pos) {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; sq++) {
        if (pos.board[sq] != EMPTY) key ^= shared_z_keys.z_sq[sq][pos.board[sq]];
    }
    if (pos.side == BLACK) key ^= shared_z_keys.z_side;
    if (pos.c_flag) key ^= shared_z_keys.z_c_flag[pos.c_flag];
    if (pos.ep_sq != NO_SQUARE) key ^= shared_z_keys.z_sq[pos.ep_sq][Z_EP];
    return key;
}

uint64_t position_phash_key(const position_t &pos) {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; sq++) {
        int code = pos.board[sq];
        // The low three bits drop the colour: a black king, 13, gives 5.
        if (code != EMPTY && ((code & 7) == PAWN || (code & 7) == KING)) key ^= shared_z_keys.z_sq[sq][code];
    }
    return key;
}

void set_root_keys(search_data_t *sd) {
    if (sd->pos) {
        sd->pos->phash_key = position_phash_key(*sd->pos);
        sd->hash_key = position_hash_key(*sd->pos);
    } else {
        sd->hash_key = 0;
    }
    sd->hash_keys_top = 0;
    sd->hash_keys[0] = sd->hash_key;
}

void refresh_castling_keys(const int rook_sq[4]) {
    constexpr int corner[4] = {56, 63, 0, 7};
    z_keys_t &z = shared_z_keys;
    for (int flags = 0; flags < 16; flags++) {
        // Starting from the drawn key keeps repeated calls from piling up old rook squares. With
        // flags 5 and rooks on 57 and 0, only square 57 is mixed in.
        uint64_t key = z.z_c_flag_drawn[flags];
        for (int r = 0; r < 4; r++)
            if ((flags >> r & 1) && rook_sq[r] != corner[r]) key ^= z.z_sq[rook_sq[r]][Z_EP];
        z.z_c_flag[flags] = key;
    }
}

void reset_hash_key(search_data_t *sd) {
    reset_hash_key_seeded(sd, key_seed_option ? key_seed_option : static_cast<unsigned>(std::time(nullptr)));
}

void reset_hash_key_seeded(search_data_t *sd, unsigned seed) {
    seed_key_random(key_random, seed);
    for (auto &square : shared_z_keys.z_sq) {
        for (uint64_t &key : square) key = draw_key();
    }
    for (uint64_t &key : shared_z_keys.z_c_flag) key = draw_key();
    shared_z_keys.z_side = draw_key();
    // Must precede the refresh, which reads this copy and overwrites z_c_flag.
    std::memcpy(shared_z_keys.z_c_flag_drawn, shared_z_keys.z_c_flag, sizeof shared_z_keys.z_c_flag);
    refresh_castling_keys(castling.rook_sq);
    set_root_keys(sd);
}
