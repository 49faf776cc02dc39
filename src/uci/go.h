// The go command: limits from the line, the search on all threads, the bestmove reply.
#pragma once

#include "board/types.h"
#include "uci/go_line.h"
#include "uci/time_budget.h"

// The Ponder option: with it on, an answer whose line has a second move names it.
extern bool ponder_option;
// The MultiPV option: how many best lines a search finds, 1 to 256.
extern int multipv_option;

// Searches the game's current position under the limits on max_threads threads and
// leaves the result in shared_search_info. The game record keeps its position (with
// its scores refreshed from the board) and its key history. With listen set, input is
// read while it runs (stop, ponderhit, isready, quit); true when "quit" came.
bool search_position(search_data_t *game, const go_request_t &go, bool listen = false);

// The whole command: search, one more progress line, "bestmove". A position without both
// kings, or whose side not to move is in check, is answered "bestmove (none)" at once.
// False when "quit" came during the search.
bool go_command(search_data_t *game, const char *args);
