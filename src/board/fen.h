// Setting up a game record from FEN text with an optional move list, and drawing a board.
#pragma once

#include "board/types.h"

inline constexpr const char *initial_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The game's key history is shifted down when it reaches this many keys, so a game of any
// length leaves room for the deepest search line; KEEP_GAME_KEYS of the newest stay.
constexpr int GAME_KEYS_LIMIT = HASH_KEYS_SIZE - MAX_PLY;
constexpr int KEEP_GAME_KEYS = 256;

// Sets sd to the position of text (placement, side, castling, en passant; the move
// counters are not read) and applies a "moves" list that follows. With reset non-zero
// the key table is renewed first; the caller clears the transposition table with it.
void read_fen(search_data_t *sd, const char *text, int reset);

// The position of a placement field alone (the first field of a FEN), with `side` to move:
// no castling rights, no en passant square, scores, pins and checks set from the board.
// Nothing of the game is read or changed (its castling layout, keys or record), so it may
// be called at any time between searches. Pieces beyond the material of a game are left
// off, as read_fen leaves them.
position_t position_of_placement(const char *placement, int side);

// Applies the move list that follows the word "moves" in text, if any.
void apply_move_list(search_data_t *sd, const char *text);

// Decodes one move text ("e2e4", "e7e8q"); returns 0 when it does not name two squares.
move_t parse_move_text(const char *text, int len);

// Sums both colours' piece-square scores from the board.
void compute_scores(position_t &pos);

void print_board(const position_t &pos);
