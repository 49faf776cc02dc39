// The UCI command loop.
#pragma once

#include "board/types.h"

inline constexpr const char *ENGINE_NAME = "Marlet 0.3";
// The name line's build tag: this build's, where the build names one (the WebAssembly
// engine's "WASM"), otherwise the designed engine's.
#ifdef MARLET_BUILD_TAG
inline constexpr const char *BUILD_TAG = MARLET_BUILD_TAG;
#else
inline constexpr const char *BUILD_TAG = "NO-POPCNT";
#endif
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
