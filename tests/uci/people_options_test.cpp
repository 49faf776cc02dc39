// Transcript tests of the options for people at the board: Move Overhead, UCI_ShowWDL,
// UCI_LimitStrength and UCI_Elo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine_process.h"
#include "uci/info_lines.h"

namespace {

int last_depth(const std::string &output) {
    int depth = -1;
    for (const std::string &line : lines_of(output))
        if (line.rfind("info depth", 0) == 0) depth = std::stoi(field_of(line, "depth"));
    return depth;
}

const std::string DEFAULTS =
    "setoption name Move Overhead value 0\nsetoption name UCI_LimitStrength value false\n"
    "setoption name UCI_Elo value 1320\nsetoption name UCI_ShowWDL value false\n";

// With the new options at their defaults (or the rating set while the limit is off) a
// search prints exactly what it printed before they existed.
TEST(PeopleOptions, AtTheirDefaultsTheSearchIsTheDesignedOne) {
    // One process with one set of keys: each search starts from a cleared table, so the
    // searches before and after the options search the same tree.
    const std::string search =
        "setoption name Clear Hash\nposition startpos moves e2e4 e7e5 g1f3\ngo depth 10\n";
    const std::string session =
        search + "setoption name MultiPV value 3\n" + search + "setoption name MultiPV value 1\n";
    for (const std::string &options : {DEFAULTS, std::string("setoption name UCI_Elo value 1800\n")}) {
        const engine_run_t run = run_engine(session + options + session);
        EXPECT_EQ(run.exit_status, 0);
        const std::string out = without_timing(run.output);
        // The options print nothing: the output is the same session twice.
        size_t half = 0;
        for (int answers = 0; answers < 2 && half != std::string::npos; answers++) {
            half = out.find("bestmove ", half);
            if (half != std::string::npos) half = out.find('\n', half) + 1;
        }
        ASSERT_NE(half, std::string::npos) << out;
        EXPECT_EQ(out.substr(0, half), out.substr(half)) << options;
    }
}

// The overhead comes off the clock: 900 of a clock of 984 leaves 84, within the reserve of
// a clock that short, which the design answers at depth 1.
TEST(PeopleOptions, MoveOverheadComesOffTheClockAndIsClamped) {
    struct overhead_case_t {
        const char *option;  // the value sent
        const char *go;
        bool depth_one;  // the clock left lies within its reserve
    };
    const overhead_case_t cases[] = {
        {"900", "go wtime 984 btime 984\n", true},
        {"900", "go wtime 984 btime 5000\n", false},  // only the side to move's clock (Black)
        {"0", "go wtime 984 btime 984\n", false},
        {"99999", "go wtime 5084 btime 5084\n", true},  // taken as 5000
        {"99999", "go wtime 5085 btime 5085\n", false},
        {"-7", "go wtime 85 btime 85\n", false},  // taken as 0
        {"abc", "go wtime 85 btime 85\n", false},
    };
    for (const overhead_case_t &c : cases) {
        const engine_run_t run = run_engine(std::string("setoption name Move Overhead value ") + c.option +
                                            "\nposition startpos moves e2e4\n" + c.go);
        EXPECT_EQ(run.exit_status, 0);
        const int depth = last_depth(run.output);
        if (c.depth_one)
            EXPECT_EQ(depth, 1) << c.option << " " << c.go;
        else
            EXPECT_GE(depth, 4) << c.option << " " << c.go;
        EXPECT_NE(run.output.find("bestmove "), std::string::npos);
    }
}

struct wdl_field_t {
    bool ok = false;
    int score = 0;  // centipawns, or +-100000 for mates
    int win = 0, draw = 0, loss = 0;
};

// The score and the odds of a progress line; ok when "wdl W D L" stands right after the
// score and right before "nodes".
wdl_field_t wdl_field(const std::string &line) {
    const std::vector<std::string> w = words_of(line);
    wdl_field_t f;
    for (size_t i = 0; i + 7 < w.size(); i++) {
        if (w[i] != "score") continue;
        if (w[i + 3] != "wdl" || w[i + 7] != "nodes") return f;
        f.score = w[i + 1] == "cp" ? std::stoi(w[i + 2]) : (std::stoi(w[i + 2]) > 0 ? 100000 : -100000);
        f.win = std::stoi(w[i + 4]), f.draw = std::stoi(w[i + 5]), f.loss = std::stoi(w[i + 6]);
        f.ok = true;
    }
    return f;
}

std::vector<wdl_field_t> wdl_fields(const std::string &output) {
    std::vector<wdl_field_t> fields;
    for (const std::string &line : lines_of(output)) {
        if (line.rfind("info depth", 0) != 0) continue;
        fields.push_back(wdl_field(line));
        EXPECT_TRUE(fields.back().ok) << line;
    }
    return fields;
}

TEST(PeopleOptions, ShowWdlPutsTheOddsRightAfterEveryScore) {
    const std::string on = "setoption name UCI_ShowWDL value true\n";
    // Plain and several lines; the scores of one search share one position's material, so
    // the odds must follow the scores.
    for (const std::string &multipv : {std::string(""), std::string("setoption name MultiPV value 4\n")}) {
        const engine_run_t run = run_engine(
            on + multipv + "position fen r1bqkb1r/pp3ppp/2nppn2/8/3NP3/2N5/PPP1BPPP/R1BQK2R w KQkq -\ngo depth 11\n");
        std::vector<wdl_field_t> fields = wdl_fields(run.output);
        ASSERT_GE(fields.size(), 8u);
        for (const wdl_field_t &f : fields) EXPECT_EQ(f.win + f.draw + f.loss, 1000);
        std::sort(fields.begin(), fields.end(),
                  [](const wdl_field_t &a, const wdl_field_t &b) { return a.score < b.score; });
        for (size_t i = 1; i < fields.size(); i++) {
            EXPECT_GE(fields[i].win, fields[i - 1].win) << fields[i].score;
            EXPECT_LE(fields[i].loss, fields[i - 1].loss) << fields[i].score;
        }
        EXPECT_GT(fields.back().score, fields.front().score) << "no spread of scores to compare";
    }
    // Mates are certain: mating and mated, and the last line before the answer too.
    const std::pair<std::string, std::string> mates[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", "score mate 1 wdl 1000 0 0 nodes"},
        {"k7/8/1K6/8/8/8/8/7R b - -", "score mate -1 wdl 0 0 1000 nodes"},
    };
    for (const auto &[fen, field] : mates) {
        const engine_run_t run = run_engine(on + "position fen " + fen + "\ngo depth 6\n");
        const size_t answer = run.output.find("bestmove");
        ASSERT_NE(answer, std::string::npos);
        EXPECT_NE(last_info_before(run.output, answer).find(field), std::string::npos) << run.output;
        for (const wdl_field_t &f : wdl_fields(run.output)) EXPECT_EQ(f.win + f.draw + f.loss, 1000);
    }
    // Off again: the designed lines.
    const engine_run_t off = run_engine(on + "setoption name UCI_ShowWDL value false\ngo depth 5\n");
    EXPECT_EQ(off.output.find("wdl"), std::string::npos);
}

// Plays `plies` moves from the start position against itself on a clock, each answer legal
// and each search ending by itself; returns the moves.
std::vector<std::string> play_limited(engine_session_t &s, const std::string &options, int plies) {
    s.engine.send(options + "ucinewgame\n");
    std::string moves;
    std::vector<std::string> played;
    for (int ply = 0; ply < plies; ply++) {
        s.engine.send("position startpos" + (moves.empty() ? "" : " moves" + moves) +
                      "\ngo wtime 3000 btime 3000 winc 30 binc 30\n");
        const std::string answer = s.next("bestmove", 20000);
        EXPECT_FALSE(answer.empty()) << options << " no answer at ply " << ply;
        if (answer.empty()) break;
        const std::string move = words_of(answer)[1];
        EXPECT_TRUE(legal_in(START_FEN + (moves.empty() ? "" : " moves" + moves), move)) << options << move;
        if (move == "(none)") break;
        moves += " " + move;
        played.push_back(move);
    }
    return played;
}

TEST(PeopleOptions, LimitedStrengthPlaysLegalMovesAtTheLowestAndHighestLevels) {
    engine_session_t s;
    for (const char *elo : {"1320", "1000", "2599", "2600", "99999"}) {
        const std::string options =
            std::string("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value ") + elo + "\n";
        EXPECT_EQ(play_limited(s, options, 12).size(), 12u) << elo;
        // On any number of threads, and with several lines shown.
        EXPECT_EQ(
            play_limited(s, options + "setoption name Threads value 3\nsetoption name MultiPV value 2\n", 4).size(), 4u)
            << elo;
        s.engine.send("setoption name Threads value 1\nsetoption name MultiPV value 1\n");
        // A depth far beyond the level and a bare go end by themselves too (at the top
        // nothing is limited: the depth is the designed one).
        s.engine.send(std::string("position startpos moves e2e4\ngo depth ") + (std::stoi(elo) < 2600 ? "40" : "9") +
                      "\n");
        EXPECT_TRUE(legal_in(START_FEN + " moves e2e4", words_of(s.next("bestmove", 60000) + " x")[1])) << elo;
        s.engine.send("go\n");
        EXPECT_TRUE(legal_in(START_FEN + " moves e2e4", words_of(s.next("bestmove", 60000) + " x")[1])) << elo;
        // An analysis search still waits for its stop.
        s.engine.send("go infinite\n");
        EXPECT_FALSE(s.next("info depth").empty());  // the search has begun
        s.engine.send("isready\n");
        EXPECT_EQ(s.next("readyok"), "readyok");
        s.engine.send("stop\n");
        EXPECT_TRUE(legal_in(START_FEN + " moves e2e4", words_of(s.next("bestmove", 60000) + " x")[1])) << elo;
    }
    // No mate left on the board: the answer is (none) at every level.
    s.engine.send("setoption name UCI_Elo value 1320\nposition fen 7k/5Q2/6K1/8/8/8/8/8 b - -\ngo wtime 1000\n");
    EXPECT_EQ(s.next("bestmove"), "bestmove (none)");
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(), 0);
}

// The lowest level shows the one line asked for, and the answer is the line it shows last.
TEST(PeopleOptions, LimitedStrengthShowsTheLinesAskedForAndAnswersTheFirst) {
    const engine_run_t run = run_engine(
        "setoption name UCI_LimitStrength value true\nposition startpos moves d2d4 d7d5 c2c4\n"
        "go wtime 2000 btime 2000\n");
    const size_t answer = run.output.find("bestmove ");
    ASSERT_NE(answer, std::string::npos);
    for (const std::string &line : lines_of(run.output.substr(0, answer)))
        EXPECT_EQ(field_of(line, "multipv"), "1") << line;
    const std::vector<std::string> last = pv_of(last_info_before(run.output, answer));
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(words_of(run.output.substr(answer))[1], last[0]);
    EXPECT_TRUE(legal_line(START_FEN + " moves d2d4 d7d5 c2c4", last));
}

}  // namespace
