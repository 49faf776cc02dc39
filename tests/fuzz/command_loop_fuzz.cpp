// Arbitrary bytes, cut into lines, through the command loop in-process. Work is bounded so
// that one input runs in milliseconds: searches to depth 2 at most (their go lines are still
// read whole, analysis words included), perft and divide to depth 2, Hash to 2 MB, Threads to 2, and "test" and
// "bench" skipped.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/print.h"
#include "fuzz_setup.h"
#include "uci/go.h"

namespace {

bool starts_with(const std::string &line, const char *word) {
    return line.compare(0, std::strlen(word), word) == 0;
}

// The line with the number that follows `word` capped at `cap` (at least 1).
std::string capped(const std::string &word, const std::string &line, long cap) {
    const long v = std::strtol(line.c_str() + std::min(line.size(), word.size()), nullptr, 10);
    return word + std::to_string(std::clamp(v, 1L, cap)) + "\n";
}

void run_line(const std::string &line) {
    if (starts_with(line, "test") || starts_with(line, "bench") || starts_with(line, "quit")) return;
    if (starts_with(line, "go")) {
        const char *args = line.c_str() + std::min<size_t>(line.size(), 3);
        const go_request_t go = parse_go(args, game.pos->side);
        // The line's own words are read whole (the analysis words too); a depth of at most
        // 2 comes last, twice, so that a value-taking word at the end cannot swallow it.
        // In-process no input arrives: infinite and ponder searches end as at end of input.
        const std::string depth = std::to_string(std::clamp(go.depth, 1, 2));
        std::string words = line.substr(0, line.size() - 1);
        uci_command((words + " depth " + depth + " depth " + depth + "\n").c_str());
        return;
    }
    if (starts_with(line, "perft")) return (void)uci_command(capped("perft ", line, 2).c_str());
    if (starts_with(line, "divide")) return (void)uci_command(capped("divide ", line, 2).c_str());
    if (starts_with(line, "setoption name Hash value"))
        return (void)uci_command(capped("setoption name Hash value ", line, 2).c_str());
    if (starts_with(line, "setoption name Threads value"))
        return (void)uci_command(capped("setoption name Threads value ", line, 2).c_str());
    uci_command(line.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup_once();
    // Each input starts from the start position on one thread; the table is not cleared
    // (that would cost more than most inputs), so entries of earlier inputs may be found.
    uci_command("position startpos\n");
    if (shared_search_info.max_threads != 1) uci_command("setoption name Threads value 1\n");
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The loop reads at most LINE_BUFFER_SIZE - 1 characters at once; no NUL reaches it.
        std::string line = text.substr(start, std::min<size_t>(end - start, LINE_BUFFER_SIZE - 2));
        line.erase(std::find(line.begin(), line.end(), '\0'), line.end());
        run_line(line + "\n");
        start = end + 1;
    }
    return 0;
}
