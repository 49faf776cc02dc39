// Reading a go line: the designed limits, and the words of analysis and pondering.
#pragma once

#include "board/types.h"
#include "uci/time_budget.h"

// Reads the limits of a go line (the text after "go") for the given side to move. The
// other side's clock and every word that is no limit are skipped; a value that is no
// number, or a negative one, counts as not given; values beyond the int range are
// clamped to it.
go_request_t parse_go(const char *args, int side);

// Adds the words the designed limits skip: infinite, ponder, nodes N, mate N and
// searchmoves m1 m2 ... (move texts up to the next go word; those that name no legal move
// of pos are left out). A bad or negative nodes or mate value counts as not given.
void parse_analysis_words(const char *args, const position_t &pos, go_request_t &go);

// Whether the line holds a word beyond the designed ones: such a search shows whole lines.
bool is_analysis(const go_request_t &go);
