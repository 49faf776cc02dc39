// The engine's vocabulary: squares, colours, pieces, the move word and the
// records every subsystem works on. Each record is declared once, here.
#pragma once

#include <cstdint>

#include "board/shared_word.h"

using bitboard_t = uint64_t;
using move_t = uint32_t;

// Squares run in reading order from White's side: a8 = 0, h8 = 7, a1 = 56, h1 = 63.
// file = sq & 7, rank index = sq >> 3 (0 is rank 8).
constexpr int NO_SQUARE = 64;

enum colour_e : int { WHITE = 0, BLACK = 1 };
enum piece_type_e : int { PAWN = 0, KNIGHT = 1, BISHOP = 2, ROOK = 3, QUEEN = 4, KING = 5 };

// A piece code is colour * 8 + type; 15 marks an empty square.
constexpr int EMPTY = 15;

constexpr int MAX_PLY = 128;
constexpr int MAX_THREADS = 128;
constexpr int MAX_DEPTH = 100;
constexpr int HASH_KEYS_SIZE = 1024;

// Castling flags in c_flag.
constexpr int CASTLE_WQ = 1, CASTLE_WK = 2, CASTLE_BQ = 4, CASTLE_BK = 8;

// Bits 0-11 of a move word, its two squares, identify the move wherever moves are compared.
constexpr move_t MOVE_SQUARES = 0xfff;

constexpr int move_to(move_t m) {
    return m & 63;
}
constexpr int move_from(move_t m) {
    return (m >> 6) & 63;
}
constexpr int move_promo(move_t m) {
    return (m >> 13) & 7;
}
// Corner of the rook that a castling king move from e1/e8 to `to` takes along.
constexpr int castling_rook_square(int from, int to) {
    return from < to ? from + 3 : from - 4;
}
constexpr move_t make_move_word(int from, int to) {
    return static_cast<move_t>(from << 6 | to);
}

// One position of the stack. Copied as a block of memory: it holds no pointers.
//   offset  0  side, ep_sq, c_flag, in_check, fifty_cnt, phase, k_sq[2]
//   offset  8  score_mid, score_end (White minus Black)
//   offset 16  phash_key
//   offset 24  occ[2], piece_occ[5] (PAWN..QUEEN, both colours), pinned
//   offset 88  move
//   offset 92  board[64]
struct position_t {
    uint8_t side;
    uint8_t ep_sq;
    uint8_t c_flag;
    uint8_t in_check;
    uint8_t fifty_cnt;
    uint8_t phase;
    uint8_t k_sq[2];
    int16_t score_mid;
    int16_t score_end;
    uint64_t phash_key;
    bitboard_t occ[2];
    bitboard_t piece_occ[5];
    bitboard_t pinned;
    move_t move;
    uint8_t board[64];
};
static_assert(sizeof(position_t) == 160);

// The working record of one search thread, and of the game held by the command loop.
struct search_data_t {
    int thread_id;
    int hash_keys_top;
    uint64_t nodes;  // one writer (the owner); others read it through relaxed atomic loads
    // The node count at which the search next tests a node limit; never reached without one.
    uint64_t node_check;
    uint64_t hash_key;
    position_t *pos;
    position_t pos_stack[MAX_PLY];
    uint32_t history[16][64];
    uint32_t bad_history[16][64];
    move_t killer_moves[MAX_PLY][2];
    move_t counter_moves[16][64];
    uint64_t hash_keys[HASH_KEYS_SIZE];
    // The line table: pv_line[p] holds the best line found below the node at ply p (its
    // own move first), pv_len[p] its length. A node empties its row on entry and fills it
    // when a move raises alpha, so a row only ever holds moves played in turn from there.
    int pv_len[MAX_PLY];
    move_t pv_line[MAX_PLY][MAX_PLY];
    // Tablebase probes that answered; one writer, read like nodes.
    uint64_t tb_hits;
    // The game record's FEN text gave this fifty-move counter. The search never reads it:
    // only the tablebases' ranking of the root does, to judge the fifty-move rule.
    int fen_halfmoves;
};

// The node counter has a single writer but is summed by thread 0 while the others
// count, so every access goes through a relaxed atomic reference (free on x86).
inline uint64_t load_nodes(const search_data_t &sd) {
    return load_relaxed(sd.nodes);
}
inline void store_nodes(search_data_t &sd, uint64_t n) {
    store_relaxed(sd.nodes, n);
}
