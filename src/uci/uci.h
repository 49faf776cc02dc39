// The UCI command loop.
#pragma once

#include "board/arch.h"
#include "board/types.h"

// The name line is "<name> <build tag> by <author>"; the tag names the build (board/arch.h).
inline constexpr const char *ENGINE_NAME = "Marlet 0.3";
inline constexpr const char *ENGINE_AUTHOR = "Ansel Dorrit";

constexpr int LINE_BUFFER_SIZE = 65536;

// The game record owned by the command loop.
extern search_data_t game;

// Compares the first strlen(word) characters at *cursor with word; on a match advances
// *cursor past the word and the separator after it.
int _cmd_cmp(const char **cursor, const char *word);

// Carries out one input line (its line feed kept). Returns 0 on "quit", also one that
// came during a search.
int uci_command(const char *line);

// Prints the start-up lines, sets up the game, then reads commands until "quit".
void uci();
