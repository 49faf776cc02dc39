// Bit counting, bit scanning and the geometric tables of the board core.
// Every table is filled once by init_bitboard_tables() at start-up and only read afterwards.
#pragma once

#include <array>
#include <cstdint>

#include "board/arch.h"
#include "board/types.h"

#if MARLET_HARDWARE_POPCOUNT && (defined(__x86_64__) || defined(_M_X64)) && !defined(__POPCNT__)
#error "this build counts bits with the popcount instruction: compile it with -mpopcnt"
#endif
#if MARLET_PEXT
#if !defined(__BMI2__)
#error "this build indexes the slider tables with PEXT: compile it with -mbmi2"
#endif
#include <immintrin.h>
#endif

struct attack_lookup_t {
    const bitboard_t *attacks;  // this square's slice of the attack table
    bitboard_t mask;            // relevant occupancy: the rays without their last square
    uint64_t magic;             // magic multiplier and shift (a PEXT build needs only mask)
    int shift;                  // 64 minus the bits of mask
};

constexpr int BISHOP_TABLE_SIZE = 5248;
constexpr int ROOK_TABLE_SIZE = 102400;

extern uint8_t popcnt_lookup[65536];
extern bitboard_t _b_piece_area[16][64];
extern attack_lookup_t bishop_attack_lookup[64];
extern attack_lookup_t rook_attack_lookup[64];
extern bitboard_t bishop_attacks_table[BISHOP_TABLE_SIZE];
extern bitboard_t rook_attacks_table[ROOK_TABLE_SIZE];
extern bitboard_t _b_line[64][64];
extern bitboard_t _b_file[8];
extern bitboard_t _b_isolated_pawn_area[8];
extern bitboard_t _b_passer_area[2][64];
extern bitboard_t _b_doubled_pawn_area[2][64];
extern bitboard_t _b_king_zone[64];
extern uint8_t distance[64][64];
extern int32_t rook_c_flag_mask[64];

// Step vectors (rank step, file step) per piece type, each row ended by (0, 0).
// Rank steps are in rank-index units: -1 goes toward rank 8. The pawn row is White's.
struct step_t {
    int32_t dr, df;
};
inline constexpr step_t attack_vec[6][9] = {
    {{-1, 1}, {-1, -1}, {0, 0}},
    {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}, {2, 1}, {-2, 1}, {2, -1}, {-2, -1}, {0, 0}},
    {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {0, 0}},
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}},
    {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}},
    {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}},
};

// Magic multipliers: 0..63 bishops, 64..127 rooks, by square.
extern const std::array<uint64_t, 128> magic;

// Fills every table above, in dependency order.
void init_bitboard_tables();

// The default build counts bits with a 16-bit table, so that it runs on every x86-64
// processor; the others with the processor's own instruction.
inline int popcnt(bitboard_t b) {
#if MARLET_HARDWARE_POPCOUNT
    return __builtin_popcountll(b);
#else
    return popcnt_lookup[b & 0xffff] + popcnt_lookup[(b >> 16) & 0xffff] + popcnt_lookup[(b >> 32) & 0xffff] +
           popcnt_lookup[b >> 48];
#endif
}

// Whether a bit count costs table look-ups (the default build) rather than one instruction:
// code that counts a set it can tell empty at a glance skips the count where it does.
inline constexpr bool POPCNT_BY_TABLE = !MARLET_HARDWARE_POPCOUNT;

// The bit count of a set that is mostly empty: by table, only when it is not; with the
// instruction, straight away (a test would only cost a branch).
inline int popcnt_sparse(bitboard_t b) {
    if (POPCNT_BY_TABLE && !b) return 0;
    return popcnt(b);
}

constexpr bool more_than_one(bitboard_t b) {
    return (b & (b - 1)) != 0;
}

// Lowest set square; b must not be empty.
inline int lsb(bitboard_t b) {
    return __builtin_ctzll(b);
}

// Returns the lowest set square of b and removes it.
inline int pop_lsb(bitboard_t &b) {
    int sq = lsb(b);
    b &= b - 1;
    return sq;
}

constexpr bitboard_t bit(int sq) {
    return 1ULL << sq;
}

// The entry of a square's slice that holds the attacks under occupancy occ: by magic
// multiplication, or where the processor has it by PEXT, which packs the occupied squares
// of the mask into the low bits (the i-th subset of the mask, counted as the tables are
// filled, lands on entry i). Both use slices of 2^bits(mask) entries, so the tables are the
// same size and every look-up gives the same attack set.
inline uint64_t slider_index(const attack_lookup_t &l, bitboard_t occ) {
#if MARLET_PEXT
    return _pext_u64(occ, l.mask);
#else
    return ((occ & l.mask) * l.magic) >> l.shift;
#endif
}

inline bitboard_t rook_attack(int sq, bitboard_t occ) {
    const attack_lookup_t &l = rook_attack_lookup[sq];
    return l.attacks[slider_index(l, occ)];
}

inline bitboard_t bishop_attack(int sq, bitboard_t occ) {
    const attack_lookup_t &l = bishop_attack_lookup[sq];
    return l.attacks[slider_index(l, occ)];
}

constexpr bitboard_t RANK_8 = 0x00000000000000FFULL;
constexpr bitboard_t RANK_5 = 0x00000000FF000000ULL;
constexpr bitboard_t RANK_4 = 0x000000FF00000000ULL;
constexpr bitboard_t RANK_1 = 0xFF00000000000000ULL;
constexpr bitboard_t INNER_RANKS = ~(RANK_8 | RANK_1);

constexpr bitboard_t promotion_rank(int side) {
    return side == WHITE ? RANK_8 : RANK_1;
}
constexpr bitboard_t double_push_rank(int side) {
    return side == WHITE ? RANK_4 : RANK_5;
}

// Squares one step forward for the side's pawns.
constexpr bitboard_t pawn_push(int side, bitboard_t pawns) {
    return side == WHITE ? pawns >> 8 : pawns << 8;
}
// Squares attacked by a set of pawns of the given colour, without wrapping across the edge files.
constexpr bitboard_t NOT_FILE_A = 0xFEFEFEFEFEFEFEFEULL;
constexpr bitboard_t NOT_FILE_H = 0x7F7F7F7F7F7F7F7FULL;
inline bitboard_t pawn_attacks(int colour, bitboard_t pawns) {
    if (colour == WHITE) return ((pawns >> 7) & NOT_FILE_A) | ((pawns >> 9) & NOT_FILE_H);
    return ((pawns << 9) & NOT_FILE_A) | ((pawns << 7) & NOT_FILE_H);
}

// Walks every ray of a slider type from sq, stopping after the first occupied square.
// Used to build the magic tables and by tests as the reference.
bitboard_t slider_ray_attacks(int type, int sq, bitboard_t occ);
