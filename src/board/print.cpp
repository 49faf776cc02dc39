/*
 * Formats a message in a stack buffer and hands it to stdout in one write.
 */
#include "board/print.h"

#include <cstdarg>
#include <cstdio>

void print(const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the untruncated length: 1500 is cut to 1023.
    size_t len = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
    std::fwrite(buffer, 1, len, stdout);
    std::fflush(stdout);
}
