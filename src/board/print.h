// The one output routine: each call writes one whole message and flushes it.
#pragma once

#include <cstddef>

[[gnu::format(printf, 1, 2)]] void print(const char *format, ...);

// Writes a message to standard output and flushes it.
void write_standard_output(const char *text, size_t len);

// A function that print hands every message to instead of writing it itself (the Debug
// Log File option's, which writes it to standard output and to its log in one step, so
// that the log keeps the order of the output); none by default.
using print_sink_t = void (*)(const char *text, size_t len);
void set_print_sink(print_sink_t sink);
