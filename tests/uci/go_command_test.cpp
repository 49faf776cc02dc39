// Transcript tests of the go command: the real binary, its progress lines and its reply.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "engine_process.h"
#include "movegen/movegen_helpers.h"

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool all_digits(const std::string &t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
}

bool is_move_text(const std::string &t) {
    return (t.size() == 4 || (t.size() == 5 && std::string("nbrq").find(t[4]) != std::string::npos)) && t[0] >= 'a' &&
           t[0] <= 'h' && t[1] >= '1' && t[1] <= '8' && t[2] >= 'a' && t[2] <= 'h' && t[3] >= '1' && t[3] <= '8';
}

// One progress line, read field by field; ok only when it has exactly the form
// "info depth D score (cp|mate) S nodes N time T nps X pv MOVE" with single blanks.
struct info_t {
    bool ok = false;
    std::string depth, score, nodes, pv;
};

info_t parse_info(const std::string &line) {
    std::vector<std::string> t;
    std::istringstream in(line);
    for (std::string word; in >> word;) t.push_back(word);
    info_t info;
    std::string joined;
    for (const std::string &word : t) joined += (joined.empty() ? "" : " ") + word;
    if (t.size() != 14 || joined != line || t[0] != "info" || t[1] != "depth" || !all_digits(t[2]) || t[3] != "score" ||
        (t[4] != "cp" && t[4] != "mate") || t[6] != "nodes" || !all_digits(t[7]) || t[8] != "time" ||
        !all_digits(t[9]) || t[10] != "nps" || !all_digits(t[11]) || t[12] != "pv")
        return info;
    const std::string value = t[5][0] == '-' ? t[5].substr(1) : t[5];
    info.ok = all_digits(value) && (is_move_text(t[13]) || t[13] == "(none)");
    info.depth = t[2];
    info.score = t[4] + " " + t[5];
    info.nodes = t[7];
    info.pv = t[13];
    return info;
}

// The progress lines and the reply of one search, checked for their exact form.
struct search_output_t {
    std::vector<info_t> infos;
    std::string bestmove;
};

search_output_t parse_search(const std::string &output) {
    search_output_t s;
    std::vector<std::string> lines = lines_of(output);
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return s;
    const std::string last = lines.back();
    lines.pop_back();
    EXPECT_EQ(last.rfind("bestmove ", 0), 0u) << last;
    s.bestmove = last.substr(9);
    for (const std::string &line : lines) {
        s.infos.push_back(parse_info(line));
        EXPECT_TRUE(s.infos.back().ok) << line;
    }
    return s;
}

// The moves of every "bestmove" line, in order.
std::vector<std::string> bestmoves_of(const std::string &output) {
    std::vector<std::string> moves;
    for (const std::string &line : lines_of(output))
        if (line.rfind("bestmove ", 0) == 0) moves.push_back(line.substr(9));
    return moves;
}

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(GoCommand, DepthFiveEndsWithOneMoreInfoLineAndALegalMove) {
    engine_run_t run = run_engine("go depth 5\n");
    EXPECT_EQ(run.exit_status, 0);
    search_output_t s = parse_search(run.output);
    ASSERT_GE(s.infos.size(), 2u);
    const info_t &b = s.infos[s.infos.size() - 2], &a = s.infos.back();
    EXPECT_EQ(b.depth, "5");
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.pv, b.pv);
    EXPECT_EQ(s.bestmove, a.pv);
    EXPECT_TRUE(legal_in(START_FEN, s.bestmove)) << s.bestmove;
}

TEST(GoCommand, NoLegalMoveGivesDepthZeroAndNone) {
    for (const char *fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
        engine_run_t run = run_engine(std::string("position fen ") + fen + "\ngo depth 4\n");
        std::vector<std::string> lines = lines_of(run.output);
        ASSERT_EQ(lines.size(), 2u) << run.output;
        const info_t info = parse_info(lines[0]);
        EXPECT_TRUE(info.ok) << lines[0];
        EXPECT_EQ(lines[0].rfind("info depth 0 score cp 0 nodes 0 time ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].find(" nps ")), " nps 0 pv (none)");
        EXPECT_EQ(lines[1], "bestmove (none)");
    }
}

TEST(GoCommand, MateInOneIsReportedAsMateOne) {
    engine_run_t run = run_engine("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -\ngo depth 4\n");
    search_output_t s = parse_search(run.output);
    ASSERT_FALSE(s.infos.empty());
    EXPECT_EQ(s.infos.back().score, "mate 1");
    EXPECT_EQ(s.bestmove, "a1a8");
}

// Black's Kh8 would repeat the position of four plies before, which the game's moves hold:
// with a queen down that draw is Black's best. Set up without the moves it is no draw.
TEST(GoCommand, RepetitionThroughTheGameMoves) {
    engine_run_t run = run_engine("position fen 7k/8/8/8/8/8/8/K2Q4 w - - moves a1b1 h8g8 b1a1\ngo depth 1\n");
    search_output_t s = parse_search(run.output);
    ASSERT_FALSE(s.infos.empty());
    EXPECT_EQ(s.bestmove, "g8h8");
    EXPECT_EQ(s.infos.back().score, "cp 0");
    engine_run_t fresh = run_engine("position fen 6k1/8/8/8/8/8/8/K2Q4 b - -\ngo depth 1\n");
    search_output_t f = parse_search(fresh.output);
    ASSERT_FALSE(f.infos.empty());
    EXPECT_NE(f.infos.back().score, "cp 0");
}

TEST(GoCommand, PositionsWithoutBothKingsOrWithTheWrongSideInCheckAreRefused) {
    const std::string refusal =
        "info string go needs both kings on the board and the side not to move out of check\nbestmove (none)\n";
    engine_run_t run = run_engine(
        "position fen 8/8/8/8/8/8/8/K7 w - -\ngo depth 3\n"
        "position fen k7/8/8/8/8/8/8/8 b - -\ngo\n"
        "position fen 8/8/8/8/8/8/8/8 w - -\ngo wtime 1000\n"
        "position fen 4k3/4R3/8/8/8/8/8/4K3 w - -\ngo depth 3\n");
    EXPECT_EQ(run.output, refusal + refusal + refusal + refusal);
    EXPECT_EQ(run.exit_status, 0);
}

// Every odd value leaves all limits finite: each line is answered with a legal move.
TEST(GoCommand, MalformedLimitsStillEndWithAMove) {
    const char *lines[] = {"go movetime -5",
                           "go wtime -1000 btime -1000",
                           "go winc -100000 wtime 1000 movestogo -3",
                           "go depth",
                           "go depth abc",
                           "go movetime",
                           "go infinite",
                           "go wtime",
                           "go depth -7 movetime 30",
                           "go movestogo 0 wtime 500",
                           "go ponder searchmoves e2e4"};
    std::string input;
    for (const char *line : lines) input += std::string(line) + "\n";
    engine_run_t run = run_engine(input);
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> replies = bestmoves_of(run.output);
    for (const std::string &move : replies) EXPECT_TRUE(legal_in(START_FEN, move)) << move;
    EXPECT_EQ(replies.size(), std::size(lines));
}

TEST(GoCommand, ManyThreadsWithTinyAndLargeTables) {
    engine_run_t run = run_engine(
        "setoption name Threads value 128\nsetoption name Hash value 1\ngo depth 6\n"
        "setoption name Hash value 1024\nposition startpos moves d2d4\ngo depth 6\n");
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> replies = bestmoves_of(run.output);
    ASSERT_EQ(replies.size(), 2u) << run.output;
    EXPECT_TRUE(legal_in(START_FEN, replies[0])) << replies[0];
    EXPECT_TRUE(legal_in(START_FEN + " moves d2d4", replies[1])) << replies[1];
}

// The same search twice with one thread: a new game clears the table in between and,
// drawn within the same second, gives the same keys, so the tree is the same.
TEST(GoCommand, SecondIdenticalSearchSearchesTheSameTree) {
    for (int attempt = 0; attempt < 3; attempt++) {
        engine_run_t run = run_engine(
            "ucinewgame\nposition startpos moves e2e4 e7e5\ngo depth 7\n"
            "ucinewgame\nposition startpos moves e2e4 e7e5\ngo depth 7\n");
        std::vector<std::string> nodes;
        for (const std::string &line : lines_of(run.output)) {
            const info_t info = parse_info(line);
            if (info.ok) nodes.push_back(info.depth + ":" + info.nodes);
        }
        ASSERT_EQ(nodes.size() % 2, 0u);
        std::vector<std::string> first(nodes.begin(), nodes.begin() + nodes.size() / 2);
        std::vector<std::string> second(nodes.begin() + nodes.size() / 2, nodes.end());
        first.pop_back();  // the node count of the last line depends on when it is read
        second.pop_back();
        if (first == second) return;  // else the two key draws fell into two seconds
    }
    ADD_FAILURE() << "two identical searches differed three times";
}

}  // namespace

namespace {

// Several threads through every kind of limit; under the thread sanitizer a data race
// makes the engine exit with a non-zero status.
TEST(ThreadedSearch, FourThreadsUnderEveryLimit) {
    engine_run_t run = run_engine(
        "setoption name Threads value 4\nposition startpos moves e2e4 c7c5\ngo depth 7\n"
        "go movetime 200\nposition startpos moves d2d4\ngo wtime 2000 btime 2000 winc 20 binc 20\n"
        "setoption name Threads value 3\nposition fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -\ngo depth 6\n");
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> replies = bestmoves_of(run.output);
    ASSERT_EQ(replies.size(), 4u) << run.output;
    EXPECT_TRUE(legal_in(START_FEN + " moves e2e4 c7c5", replies[0]));
    EXPECT_TRUE(legal_in(START_FEN + " moves e2e4 c7c5", replies[1]));
    EXPECT_TRUE(legal_in(START_FEN + " moves d2d4", replies[2]));
    EXPECT_EQ(replies[3], "a1a8");
}

// Thread stacks need address space: under a limit that holds far fewer than 128 stacks,
// the threads that started search and one line says so.
TEST(GoCommand, ThreadsThatCannotStartAreReportedAndLeftOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    // Thread stacks take the stack limit's size (32 MB when it is unlimited).
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < (4ULL << 20))
        GTEST_SKIP() << "thread stacks this small all fit under the limit";
    engine_process_t engine(400ULL << 20);
    engine.send("setoption name Hash value 1\nsetoption name Threads value 128\ngo depth 6\nquit\n");
    engine.close_input();
    std::string output = engine.read_all();
    EXPECT_EQ(engine.wait_exit(), 0);
    const std::string said = "info string started ";
    const size_t at = output.find(said);
    ASSERT_NE(at, std::string::npos) << output;
    const int started = std::atoi(output.c_str() + at + said.size());
    const std::string rest = " of 128 search threads; searching with " + std::to_string(started) + "\n";
    EXPECT_EQ(output.compare(at + said.size() + std::to_string(started).size(), rest.size(), rest), 0) << output;
    EXPECT_GT(started, 0);
    EXPECT_LT(started, 128);
    EXPECT_NE(output.find("\nbestmove "), std::string::npos);
    EXPECT_EQ(output.find("bestmove (none)"), std::string::npos);
#endif
}

}  // namespace
