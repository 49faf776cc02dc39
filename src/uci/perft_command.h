// The two counting commands: "perft <depth>" prints the leaves of the current position's
// tree, "divide <depth>" the leaves below each of its moves. Both count on the threads of
// the Threads option.
#pragma once

#include "board/types.h"

// args is the text after the command word.
void perft_command(search_data_t *game, const char *args);
void divide_command(search_data_t *game, const char *args);
