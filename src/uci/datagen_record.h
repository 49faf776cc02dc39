// One position of the self-play data (marlet datagen): 32 bytes, little-endian.
//
//   offset  0  u64 occupancy: bit s set where a piece stands, s = a1 0, b1 1, ..., h8 63
//   offset  8  u8 pieces[16]: the pieces of the occupied squares in rising square order, two
//              to a byte (the first in the low nibble): colour * 6 + type (white 0, black 1;
//              pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5); unused nibbles 0
//   offset 24  i16 score: the search's score in centipawns, from the side to move's view
//   offset 26  u8 result: the game's result from White's view: 0 Black won, 1 draw, 2 White won
//   offset 27  u8 flags: bit 0 Black to move, bit 1 the last position kept of its game
//   offset 28  u32 game: the game's number within its file's series
//
// A file is a plain sequence of records, the positions of each game together and in the
// order they were played.
#pragma once

#include <cstdint>

#include "board/types.h"

struct datagen_record_t {
    uint64_t occupancy;
    uint8_t pieces[16];
    int16_t score;
    uint8_t result;
    uint8_t flags;
    uint32_t game;
};
static_assert(sizeof(datagen_record_t) == 32);

constexpr uint8_t RECORD_BLACK_TO_MOVE = 1, RECORD_GAME_END = 2;
constexpr uint8_t RESULT_BLACK_WINS = 0, RESULT_DRAW = 1, RESULT_WHITE_WINS = 2;

// The record of pos (its pieces and side to move) with the score; result, flags beyond the
// side and game are left 0.
datagen_record_t pack_record(const position_t &pos, int score);

// The board of a record as a FEN placement and side ("rnbqkbnr/.../RNBQKBNR w"), into
// text of at least 80 bytes; false when the record holds more than 32 pieces' worth of
// occupancy.
bool record_placement(const datagen_record_t &r, char *text);
