// Transcript tests of the Key Seed option: with a seed, the keys (and so every search) are
// the same in any session, whatever second it starts in; the option prints nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "engine_process.h"
#include "uci/info_lines.h"

namespace {

// The nodes of every progress line and the answer: what a search's keys change.
std::string search_trace(const std::string &output) {
    std::string trace;
    for (const std::string &line : lines_of(output)) {
        if (line.rfind("info depth", 0) == 0) trace += field_of(line, "nodes") + " " + pv_of(line).at(0) + "\n";
        if (line.rfind("bestmove", 0) == 0) trace += line + "\n";
    }
    return trace;
}

const std::string SEARCH =
    "position fen r1bqkb1r/pp3ppp/2nppn2/8/3NP3/2N5/PPP1BPPP/R1BQK2R w KQkq -\ngo depth 13\n";

TEST(KeySeed, TheSameSeedSearchesAlikeInSessionsSecondsApart) {
    // Two sessions a second apart, which the clock would give other keys: each way of
    // renewing the keys takes the seed ("ucinewgame", a Hash setting), and a seed beyond the
    // range is its largest value.
    const std::string seven = "setoption name Key Seed value 7\n";
    const std::pair<std::string, std::string> cases[] = {
        {seven + "ucinewgame\n", seven + "ucinewgame\n"},
        {seven + "setoption name Hash value 64\n", seven + "setoption name Hash value 64\n"},
        {"setoption name Key Seed value 99999999999\nucinewgame\n", "setoption name Key Seed value 2147483647\nucinewgame\n"},
    };
    for (const auto &[a, b] : cases) {
        const engine_run_t first = run_engine(a + SEARCH);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const engine_run_t second = run_engine(b + SEARCH);
        EXPECT_EQ(first.exit_status, 0);
        ASSERT_NE(search_trace(first.output).find("bestmove"), std::string::npos) << first.output;
        EXPECT_EQ(search_trace(second.output), search_trace(first.output)) << a;
    }
}

TEST(KeySeed, TheOptionPrintsNothing) {
    // Odd values too: one that is no number or is negative stands for 0, the clock.
    const std::string input =
        "setoption name Key Seed value x\nsetoption name Key Seed value -5\n"
        "setoption name Key Seed value 99999999999\nucinewgame\nisready\n";
    EXPECT_EQ(engine_transcript(input), STARTUP_LINES + "readyok\n");
}

}  // namespace
