#include "uci/debug_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "board/print.h"
#include "uci/uci.h"

namespace {

// The open log, or none; the lock keeps the lines of the command loop and of the search's
// printing thread whole and in order, and the file from closing under a writer.
std::mutex log_lock;
std::FILE *log_file = nullptr;

// Writes text (up to len characters, or the whole string) as lines marked with the local
// time to the millisecond and the direction: "<time> > line" taken in, "<time> < line"
// printed. Text without a line feed at its end is written as a line of its own, and a
// carriage return before a line feed is left out.
// The caller holds log_lock.
void write_lines(char direction, const char *text, size_t len) {
    if (!log_file) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&seconds));
    for (size_t at = 0; at < len;) {
        const char *end = static_cast<const char *>(std::memchr(text + at, '\n', len - at));
        const size_t n = (end ? static_cast<size_t>(end - text) : len) - at;
        // A line a front end ends with CR LF is logged without its CR.
        const size_t shown = n > 0 && text[at + n - 1] == '\r' ? n - 1 : n;
        std::fprintf(log_file, "%s.%03d %c %.*s\n", stamp, ms, direction, static_cast<int>(shown), text + at);
        at += n + 1;
    }
    std::fflush(log_file);
}

// Every message printed while the log is open: to standard output, then to the log, both
// under the log's lock, so that the log has the lines in the order they were printed.
void log_output(const char *text, size_t len) {
    std::lock_guard<std::mutex> held(log_lock);
    write_standard_output(text, len);
    write_lines('<', text, len);
}

}  // namespace

void set_debug_log_file(const char *value) {
    static char path[LINE_BUFFER_SIZE];
    while (*value == ' ' || *value == '\t') value++;
    size_t n = std::strlen(value);
    while (n > 0 && std::strchr(" \t\r\n", value[n - 1])) n--;
    std::memcpy(path, value, n);
    path[n] = 0;
    set_print_sink(nullptr);
    int error = 0;
    {
        std::lock_guard<std::mutex> held(log_lock);
        if (log_file) std::fclose(log_file);
        log_file = nullptr;
        if (n == 0 || std::strcmp(path, "<empty>") == 0) return;
        log_file = std::fopen(path, "a");
        error = errno;
        if (!log_file) {
            // A folder opens for reading on some systems, never for writing.
            error = error ? error : EISDIR;
        }
    }
    if (!log_file) {
        print("info string Debug Log File %s cannot be opened: %s\n", path, std::strerror(error));
        return;
    }
    set_print_sink(log_output);
}

void debug_log_input(const char *line) {
    std::lock_guard<std::mutex> held(log_lock);
    write_lines('>', line, std::strlen(line));
}
