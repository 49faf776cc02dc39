// Transcript tests of MultiPV: the best few lines at once, each its own score and line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine_process.h"
#include "uci/info_lines.h"

namespace {

const std::string MIDDLEGAME = "r1bqkb1r/pp3ppp/2nppn2/8/3NP3/2N5/PPP1BPPP/R1BQK2R w KQkq -";

// A score as a number that orders mates beyond centipawns.
int score_value(const std::string &line) {
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i + 2 < w.size(); i++) {
        if (w[i] != "score") continue;
        const int v = std::stoi(w[i + 2]);
        return w[i + 1] == "cp" ? v : v > 0 ? 100000 - v : -100000 - v;
    }
    return 0;
}

// The lines of one progress print for several lines: multipv 1, 2, ... of one depth.
struct line_set_t {
    int depth = 0;
    std::vector<std::string> lines;
};

// Every complete print of `count` lines, in output order.
std::vector<line_set_t> line_sets(const std::string &output, size_t count) {
    std::vector<line_set_t> sets;
    line_set_t set;
    for (const std::string &line : lines_of(output)) {
        const std::string index = field_of(line, "multipv");
        if (index.empty()) continue;
        if (index == "1") set = line_set_t{std::stoi(field_of(line, "depth")), {}};
        set.lines.push_back(line);
        if (set.lines.size() == count && std::to_string(count) == index) sets.push_back(set);
    }
    return sets;
}

std::string answer_of(const std::string &output) {
    const size_t at = output.rfind("bestmove ");
    return at == std::string::npos ? "" : words_of(output.substr(at, output.find('\n', at) - at))[1];
}

TEST(MultiPV, ThreeLinesAtEveryDepthBestFirst) {
    engine_run_t run = run_engine("setoption name MultiPV value 3\nposition fen " + MIDDLEGAME + "\ngo depth 12\n");
    const std::vector<line_set_t> sets = line_sets(run.output, 3);
    std::map<int, bool> depths;
    for (const line_set_t &set : sets) {
        depths[set.depth] = true;
        std::vector<std::string> first_moves;
        for (size_t i = 0; i < set.lines.size(); i++) {
            const std::string &line = set.lines[i];
            EXPECT_EQ(field_of(line, "depth"), std::to_string(set.depth)) << line;
            EXPECT_TRUE(legal_line(MIDDLEGAME, pv_of(line))) << line;
            if (i > 0) {
                EXPECT_GE(score_value(set.lines[i - 1]), score_value(line)) << line;
            }
            first_moves.push_back(pv_of(line).empty() ? "" : pv_of(line)[0]);
        }
        EXPECT_NE(first_moves[0], first_moves[1]);
        EXPECT_NE(first_moves[0], first_moves[2]);
        EXPECT_NE(first_moves[1], first_moves[2]);
    }
    for (int d = 2; d <= 12; d++) EXPECT_TRUE(depths[d]) << "no three lines at depth " << d;
    // The answer is line 1 of the last set, which the search shows once more at its end.
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(answer_of(run.output), pv_of(sets.back().lines[0])[0]);
}

TEST(MultiPV, LinesOnlyForTheMovesThereAre) {
    // One legal move: one line, whatever is asked.
    engine_run_t one =
        run_engine("setoption name MultiPV value 5\nposition fen 7k/8/8/8/8/8/6r1/7K w - -\ngo depth 6\n");
    for (const std::string &line : lines_of(one.output)) {
        if (line.rfind("info", 0) != 0) continue;
        EXPECT_EQ(field_of(line, "multipv"), "1") << line;
    }
    EXPECT_EQ(answer_of(one.output), "h1g2");
    // Two moves allowed by searchmoves: two lines, from those moves.
    engine_run_t two = run_engine("setoption name MultiPV value 3\ngo depth 8 searchmoves a2a3 h2h4\n");
    const std::vector<line_set_t> sets = line_sets(two.output, 2);
    ASSERT_FALSE(sets.empty()) << two.output;
    for (const std::string &line : lines_of(two.output)) EXPECT_NE(field_of(line, "multipv"), "3") << line;
    for (const std::string &line : sets.back().lines) {
        const std::string first = pv_of(line)[0];
        EXPECT_TRUE(first == "a2a3" || first == "h2h4") << line;
    }
}

TEST(MultiPV, MateInOneIsLineOne) {
    engine_run_t run =
        run_engine("setoption name MultiPV value 3\nposition fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -\ngo depth 6\n");
    const std::vector<line_set_t> sets = line_sets(run.output, 3);
    ASSERT_FALSE(sets.empty()) << run.output;
    const std::string first = sets.back().lines[0];
    EXPECT_EQ(field_of(first, "score") + " " + field_of(first, "mate"), "mate 1") << first;
    EXPECT_EQ(pv_of(first)[0], "a1a8");
    EXPECT_EQ(answer_of(run.output), "a1a8");
}

TEST(MultiPV, StopDuringGoInfiniteGivesTheLastFinishedLines) {
    engine_session_t s;
    s.engine.send("setoption name MultiPV value 4\nposition fen " + MIDDLEGAME + "\ngo infinite\n");
    ASSERT_NE(s.next("info depth 8 multipv 4"), "");
    s.engine.send("stop\n");
    ASSERT_NE(s.next("bestmove", 2000), "");
    // The search's last print, right before the answer, is one whole set of four lines,
    // and its line 1 is the answer.
    const std::vector<std::string> lines = lines_of(s.output());
    size_t answer = lines.size();
    while (answer > 0 && lines[answer - 1].rfind("bestmove ", 0) != 0) answer--;
    ASSERT_GE(answer, 5u);
    for (int i = 1; i <= 4; i++) {
        const std::string &line = lines[answer - 6 + i];
        EXPECT_EQ(field_of(line, "multipv"), std::to_string(i)) << line;
        EXPECT_EQ(field_of(line, "depth"), field_of(lines[answer - 5], "depth")) << line;
        EXPECT_TRUE(legal_line(MIDDLEGAME, pv_of(line))) << line;
    }
    const std::string best = words_of(lines[answer - 1])[1];
    EXPECT_EQ(best, pv_of(lines[answer - 5])[0]);
    EXPECT_TRUE(legal_in(MIDDLEGAME, best));
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(), 0);
}

// MultiPV 1 is the designed search: its lines have no multipv field and one move after pv.
TEST(MultiPV, BackToOneIsTheDesignedSearch) {
    engine_run_t run = run_engine("setoption name MultiPV value 3\nsetoption name MultiPV value 0\ngo depth 7\n");
    int lines = 0;
    for (const std::string &line : lines_of(run.output)) {
        if (line.rfind("info depth", 0) != 0) continue;
        EXPECT_EQ(field_of(line, "multipv"), "") << line;
        EXPECT_EQ(pv_of(line).size(), 1u) << line;
        lines++;
    }
    EXPECT_GT(lines, 2);
}

// Under the thread sanitizer a data race ends the engine with a non-zero status.
TEST(ThreadedSearch, FourThreadsWithThreeLines) {
    engine_run_t run = run_engine("setoption name Threads value 4\nsetoption name MultiPV value 3\nposition fen " +
                                  MIDDLEGAME + "\ngo depth 9\ngo movetime 300\n");
    EXPECT_EQ(run.exit_status, 0);
    const std::vector<line_set_t> sets = line_sets(run.output, 3);
    EXPECT_GT(sets.size(), 10u);
    for (const line_set_t &set : sets)
        for (const std::string &line : set.lines) EXPECT_TRUE(legal_line(MIDDLEGAME, pv_of(line))) << line;
}

}  // namespace
