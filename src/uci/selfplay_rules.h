// The rules a self-play game of marlet datagen ends by, and which of its positions it keeps.
#pragma once

#include "board/types.h"

// The game goes on.
constexpr int GAME_GOES_ON = -1;

// The result the rules give the game record's current position, from White's view
// (RESULT_BLACK_WINS, RESULT_DRAW, RESULT_WHITE_WINS of uci/datagen_record.h), or
// GAME_GOES_ON: mate and stalemate (legal_count is the number of legal moves), then the
// fifty-move rule, a threefold repetition and material that cannot mate (kings alone, or
// one knight or bishop besides them).
int rules_result(const search_data_t &game, int legal_count);

// Whether a position with this best move is kept as data: not when the side to move is in
// check, nor when the move takes a piece (en passant included) or promotes. Castling in
// Chess960, written as the king taking its own rook, takes nothing.
bool keeps_position(const position_t &pos, move_t best);

// Adjudication of a game by the searches' scores, from White's view, fed after each search.
struct adjudication_t {
    int win_run = 0;   // plies in a row at or beyond +-ADJUDICATE_WIN, signed by the side ahead
    int draw_run = 0;  // plies in a row within +-ADJUDICATE_DRAW
};
constexpr int ADJUDICATE_WIN = 1000, ADJUDICATE_WIN_PLIES = 8;
constexpr int ADJUDICATE_DRAW = 10, ADJUDICATE_DRAW_PLIES = 12, ADJUDICATE_DRAW_FROM = 80;
// The longest game: a draw when it has gone this many plies from its searched start.
constexpr int MAX_GAME_PLIES = 500;

// Takes the score of the search at ply (counted from the first searched position) and
// returns the adjudicated result or GAME_GOES_ON: a win once one side has been at or beyond
// ADJUDICATE_WIN for ADJUDICATE_WIN_PLIES plies in a row; from ply ADJUDICATE_DRAW_FROM a
// draw once the score has stayed within ADJUDICATE_DRAW for ADJUDICATE_DRAW_PLIES plies.
int adjudicate(adjudication_t &a, int white_score, int ply);
