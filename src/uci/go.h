// The go command: limits from the line, the search on all threads, the bestmove reply.
#pragma once

#include "board/types.h"
#include "uci/time_budget.h"

// Reads the limits of a go line (the text after "go") for the given side to move. The
// other side's clock and every word that is no limit are skipped; a value that is no
// number, or a negative one, counts as not given; values beyond the int range are
// clamped to it.
go_request_t parse_go(const char *args, int side);

// Searches the game's current position under the limits on max_threads threads and
// leaves the result in shared_search_info. The game record keeps its position (with
// its scores refreshed from the board) and its key history.
void search_position(search_data_t *game, const go_request_t &go);

// The whole command: search, one more progress line, "bestmove". A position without both
// kings, or whose side not to move is in check, is answered "bestmove (none)" at once.
void go_command(search_data_t *game, const char *args);
