// Progress output: the "info" lines a front end reads while the engine thinks.
#pragma once

#include "board/types.h"
#include "search/shared_state.h"

// Prints one line with the published best move's depth and score, the nodes of all
// threads, the time since the search started, the speed, the tablebase hits when tables
// are loaded, and the move.
void uci_info();

// One progress line per line of a search for several, best first:
// "info depth D multipv I score ... nodes ... time ... nps ... [tbhits ...] pv <whole line>".
void print_lines(const pv_line_t *lines, int n);

// "mate N" (in moves, negative when the engine is mated) or "cp N" for a score.
void score_text(int score, char *out, int size);

// Writes the move's text at out, terminated; returns the end of the text.
char *write_move_text(move_t move, char *out);
// The moves of a line, blank-separated, into out (room for 6 characters per move and 1).
void line_text(const move_t *line, int n, char *out);

// The move as coordinate text ("e2e4", "b7b8n"), "(none)" without a move. The text lives
// in one static buffer, valid until the next call.
const char *move_to_str(move_t move);

// How many of the lines print_lines is given it shows: a limited-strength search finds
// more lines than were asked for, to draw its answer from.
extern int shown_lines;

// Switched off by bench, which reports one line per position instead.
extern bool progress_output;
