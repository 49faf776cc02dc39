// Standard input, read by a thread of its own. The command loop takes the lines in order;
// while a search runs, the go command looks among the waiting lines for the few it
// answers at once ("stop", "ponderhit", "isready", "quit") and leaves the rest in place.
#pragma once

#include <cstdint>

// Starts the reader. Until then (and in programs that never start it) no input arrives
// during a search, and a search that waits for "stop" ends as it would at end of input.
void start_input_reader();
bool input_reader_started();

// Waits for the next line and copies it, line feed kept, into buffer (LINE_BUFFER_SIZE
// characters). A line too long for it comes as an empty line after one info line saying
// so. False once the input has ended: a pipe or file closed, never a terminal.
bool next_input_line(char *buffer);

// How many lines have arrived so far; line n (from 0) is the n-th to arrive.
uint64_t input_arrivals();
// True once the input has ended (all its lines have arrived).
bool input_ended();

// True when the line begins with the word, as the command loop matches commands.
bool begins_with(const char *text, const char *word);

enum search_command_e { NO_SEARCH_COMMAND, SEARCH_STOP, SEARCH_PONDERHIT, SEARCH_ISREADY, SEARCH_QUIT };

// Tells the reader whether a search runs. Meanwhile nothing takes the waiting lines but the
// search's own commands, so they are held however many arrive, and the look for those
// commands starts anew at every search.
void set_input_searching(bool searching);

// Takes the first waiting line that a running search answers: "stop" or "ponderhit", or
// "isready" or "quit" among the lines that arrived as line designed_from or later. The
// look stops at a waiting go line, since what follows it belongs to that search.
search_command_e take_search_command(uint64_t designed_from);

// How many "isready" lines wait, untaken, before the "quit" a search took: each is answered
// before the program ends, as every "isready" read is.
int isready_before_taken_quit();
