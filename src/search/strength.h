// Playing strength below the engine's own (the UCI_LimitStrength and UCI_Elo options).
//
// A limited search is the engine's own search with three changes: it stops after a number
// of nodes that grows with the rating, it finds several best lines at once, and the answer
// is drawn among those lines with odds that fall off with each line's distance below the
// best, more gently the lower the rating. It runs on one thread, so a level plays the same
// whatever the Threads option says. With a clock it does not answer before a share of the
// move's time budget has passed, as a person takes time to think even over an easy move.
#pragma once

#include <cstdint>

#include "search/multipv.h"

constexpr int MIN_ELO = 1320;
constexpr int MAX_ELO = 2600;  // the engine's own strength: nothing is limited there

struct strength_option_t {
    bool limit = false;  // UCI_LimitStrength
    int elo = MIN_ELO;   // UCI_Elo, MIN_ELO..MAX_ELO
};
extern strength_option_t strength_option;

// What a search at a rating is allowed.
struct strength_level_t {
    uint64_t nodes;  // the search stops after this many (0: no limit)
    int lines;       // best lines searched at once to draw the answer from (1: no draw)
    int spread;      // centipawns below the best that make a line e (2.718...) times less likely
};

// The level of a rating; ratings outside MIN_ELO..MAX_ELO are taken as the nearest.
strength_level_t strength_level(int elo);

// The line to answer with among n lines (best first, n >= 1): line i is drawn with odds
// exp(-(score of line 0 - score of line i) / spread); `seed` makes the draw (the same seed
// and lines give the same line). spread 0 always gives line 0.
int pick_line(const pv_line_t *lines, int n, int spread, uint64_t seed);

// How long a limited search on a clock holds its answer, in milliseconds from its start:
// half the shortest of its soft time limits, at most 3 seconds.
uint64_t answer_delay(const uint64_t *time_checkpoints);
