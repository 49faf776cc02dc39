/*
 * Formats each message into a fixed stack buffer, then hands it to the installed sink, or to
 * standard output while none is set.
 */
#include "board/print.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<print_sink_t> print_sink{nullptr};
}

void set_print_sink(print_sink_t sink) {
    print_sink.store(sink, std::memory_order_relaxed);
}

void write_standard_output(const char *text, size_t len) {
    std::fwrite(text, 1, len, stdout);
    std::fflush(stdout);
}

void print(const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so a 2000-character message gives 1023 here, what
    // the buffer holds before its null.
    size_t len = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
    if (print_sink_t sink = print_sink.load(std::memory_order_relaxed))
        sink(buffer, len);
    else
        write_standard_output(buffer, len);
}
