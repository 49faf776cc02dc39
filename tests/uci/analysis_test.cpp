// Transcript tests of analysis and pondering: input read while a search runs, searches that
// wait for "stop", whole lines after "pv", and the limits beyond the designed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "engine_process.h"
#include "uci/info_lines.h"

namespace {

TEST(Analysis, GoInfiniteWaitsForStopAndAnswersIsreadyMeanwhile) {
    engine_session_t s;
    s.engine.send("position startpos moves e2e4\ngo infinite\n");
    EXPECT_EQ(s.next("bestmove", 1500), "") << "go infinite answered before stop";
    s.engine.send("isready\n");
    EXPECT_EQ(s.next("readyok", 2000), "readyok") << "isready waited for the search";
    EXPECT_EQ(s.next("bestmove", 500), "") << "isready ended the search";
    s.engine.send("stop\n");
    const std::string answer = s.next("bestmove", 2000);
    ASSERT_NE(answer, "") << "no answer to stop";
    const std::string fen = START_FEN + " moves e2e4";
    EXPECT_TRUE(legal_in(fen, answer.substr(9))) << answer;
    const std::string output = s.output();
    const std::string last = last_info_before(output, output.rfind("bestmove"));
    const std::vector<std::string> pv = pv_of(last);
    ASSERT_FALSE(pv.empty()) << last;
    EXPECT_TRUE(legal_line(fen, pv)) << last;
    EXPECT_EQ(pv[0], answer.substr(9));
    // Every line of the search is a legal line, and the search shows whole lines. The last
    // one may hold its move alone: a new best move that beat the window in its null-window
    // search has no line yet, and the stop may come before the search that would give it one.
    size_t longest = 0;
    for (size_t at = output.find("info depth"); at != std::string::npos; at = output.find("info depth", at + 1)) {
        const std::string line = output.substr(at, output.find('\n', at) - at);
        EXPECT_TRUE(legal_line(fen, pv_of(line))) << line;
        longest = std::max(longest, pv_of(line).size());
    }
    EXPECT_GE(longest, 4u) << output;
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(), 0);
}

// A search that waits for "stop" answers every "isready" and "quit" at once, also those
// sent in one piece with its go line (a front end's first lines often come so).
TEST(Analysis, IsreadyAndQuitSentWithGoInfiniteAreAnsweredAtOnce) {
    {
        engine_session_t s;
        s.engine.send("position startpos\ngo infinite\nisready\n");
        EXPECT_EQ(s.next("readyok", 2000), "readyok") << "isready waited for the end of go infinite";
        EXPECT_EQ(s.next("bestmove", 300), "") << "isready ended the search";
        s.engine.send("stop\nquit\n");
        EXPECT_NE(s.next("bestmove", 2000), "");
        EXPECT_EQ(s.engine.wait_exit(), 0);
    }
    engine_session_t s;
    s.engine.send("go infinite\nquit\n");
    EXPECT_EQ(s.engine.wait_exit(3000), 0) << "quit waited for the end of go infinite";
    EXPECT_NE(s.engine.read_all().find("\nbestmove "), std::string::npos);
}

// Every "isready" read is answered before the program ends: one that waits behind a search
// (it came with the go line, so it waits for the answer) is answered when a "quit" sent
// later ends that search and the program.
TEST(Analysis, IsreadyBehindASearchIsAnsweredWhenQuitEndsIt) {
    engine_session_t s;
    s.engine.send("go depth 40\nisready\n");
    ASSERT_NE(s.next("info depth 3"), "");
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(5000), 0);
    const std::vector<std::string> lines = lines_of(s.engine.read_all());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("bestmove ", 0), 0u);
    EXPECT_EQ(lines.back(), "readyok");
}

// A flood of lines during a search (more than the input's first megabyte) neither stops
// the reader nor hides a "stop" behind it; the lines then run, in order, after the answer.
TEST(Analysis, StopBehindAFloodOfLinesEndsTheSearch) {
    engine_session_t s;
    s.engine.send("go infinite\n");
    ASSERT_NE(s.next("info depth 3"), "");
    std::string flood;
    while (flood.size() < (3u << 20)) flood += "an unknown line, ignored\n";
    std::thread writer([&] { s.engine.send(flood + "stop\nposition startpos moves e2e4\ngo depth 1\n"); });
    const std::string answer = s.next("bestmove", 20000);
    if (answer.empty()) kill(s.engine.pid(), SIGKILL);  // lets the writer end
    writer.join();
    ASSERT_NE(answer, "") << "the stop behind the flood was never read";
    EXPECT_TRUE(legal_in(START_FEN, answer.substr(9))) << answer;
    const std::string second = s.next("bestmove", 20000);
    EXPECT_TRUE(legal_in(START_FEN + " moves e2e4", second.substr(9))) << second;
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(), 0);
}

// Once a search has taken "stop", the lines behind it wait for the command loop: the
// "isready" a front end sends after "stop" to wait for the search's end is answered after
// the bestmove, whether it came in one piece with the go line or during the search.
TEST(Analysis, IsreadyBehindStopIsAnsweredAfterTheBestmove) {
    const struct {
        const char *go;
        bool with_go_line;  // stop and isready sent in one piece with the go line
    } cases[] = {
        {"go infinite", true}, {"go infinite", false}, {"go depth 40", false}, {"go ponder", false},
    };
    for (const auto &c : cases) {
        engine_session_t s;
        const std::string go = std::string("position startpos\n") + c.go + "\n";
        if (c.with_go_line) {
            s.engine.send(go + "stop\nisready\n");
        } else {
            s.engine.send(go);
            ASSERT_NE(s.next("info depth 3"), "") << c.go;
            s.engine.send("stop\nisready\n");
        }
        ASSERT_EQ(s.next("readyok", 5000), "readyok") << c.go;
        s.engine.send("quit\n");
        EXPECT_EQ(s.engine.wait_exit(), 0);
        const std::string out = s.engine.read_all();
        const size_t answer = out.find("\nbestmove ");
        ASSERT_NE(answer, std::string::npos) << c.go << "\n" << out;
        EXPECT_LT(answer, out.find("\nreadyok\n")) << c.go << (c.with_go_line ? " in one piece\n" : "\n") << out;
    }
}

// The lines a search takes give their room back: a million "isready" during one search, sent
// in batches that the engine answers as they come, leave the input's memory as it was.
TEST(Analysis, TakenLinesGiveTheirRoomBackDuringASearch) {
    engine_session_t s;
    s.engine.send("go infinite\n");
    ASSERT_NE(s.next("info depth 3"), "");
    const uint64_t before = process_status_kb(s.engine.pid(), "VmSize");
    std::string batch;
    for (int i = 0; i < 10000; i++) batch += "isready\n";
    uint64_t most = before;
    for (int b = 0; b < 100; b++) {
        s.engine.send(batch);
        for (int i = 0; i < 10000; i++) ASSERT_EQ(s.next("readyok", 10000), "readyok") << b << " " << i;
        most = std::max(most, process_status_kb(s.engine.pid(), "VmSize"));
    }
    s.engine.send("stop\n");
    EXPECT_NE(s.next("bestmove", 5000), "");
    EXPECT_LT(most, before + 8192) << "the input grew from " << before << " to " << most << " kB";
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(), 0);
}

// When the system has no memory for more waiting lines during a search, the lines it cannot
// hold are dropped and counted, and the "stop" behind them still ends the search.
TEST(Analysis, StopIsHeardWhenTheInputCannotGrow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    uint64_t searching_kb;
    {
        engine_session_t probe;
        probe.engine.send("setoption name Hash value 16\ngo infinite\n");
        ASSERT_NE(probe.next("info depth 3"), "");
        searching_kb = process_status_kb(probe.engine.pid(), "VmSize");
        probe.engine.send("quit\n");
        ASSERT_EQ(probe.engine.wait_exit(), 0);
    }
    engine_session_t s{engine_process_t((searching_kb + 48 * 1024) << 10)};
    s.engine.send("setoption name Hash value 16\ngo infinite\n");
    ASSERT_NE(s.next("info depth 3"), "");
    const std::string line = std::string(1000, 'x') + "\n";
    std::thread writer([&] {
        std::string chunk;
        for (int i = 0; i < 1024; i++) chunk += line;
        for (int i = 0; i < 96; i++) s.engine.send(chunk);  // 96 MB of lines nothing takes
        s.engine.send("stop\n");
    });
    const std::string answer = s.next("bestmove", 30000);
    if (answer.empty()) kill(s.engine.pid(), SIGKILL);  // lets the writer end
    writer.join();
    ASSERT_NE(answer, "") << "the stop behind the flood was never read\n" << s.output().substr(0, 2000);
    EXPECT_NE(s.output().find("info string out of memory for input: lines other than stop, ponderhit, isready and quit "
                              "are dropped until the search ends\n"),
              std::string::npos);
    s.engine.send("isready\nquit\n");
    EXPECT_EQ(s.next("readyok", 10000), "readyok");
    EXPECT_EQ(s.engine.wait_exit(), 0);
#endif
}

TEST(Analysis, QuitDuringAFourThreadSearchEndsTheProgram) {
    engine_session_t s;
    s.engine.send("setoption name Threads value 4\ngo infinite\n");
    ASSERT_NE(s.next("info depth 6", 20000), "");
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(2000), 0);
}

TEST(Analysis, PonderWaitsForPonderhitThenSearchesOnTheClock) {
    engine_session_t s;
    s.engine.send("position startpos moves e2e4 e7e5\ngo ponder wtime 1000 btime 1000\n");
    EXPECT_EQ(s.next("bestmove", 1500), "") << "answered while pondering";
    s.engine.send("ponderhit\n");
    // With one second on the clock the hard limit is about 300 ms after the hit.
    const std::string answer = s.next("bestmove", 3000);
    ASSERT_NE(answer, "");
    EXPECT_TRUE(legal_in(START_FEN + " moves e2e4 e7e5", answer.substr(9))) << answer;
    EXPECT_EQ(words_of(answer).size(), 2u) << "a ponder move with Ponder off: " << answer;
}

TEST(Analysis, StopWhilePonderingAnswersAtOnce) {
    engine_session_t s;
    s.engine.send("go ponder wtime 100000 btime 100000\n");
    EXPECT_EQ(s.next("bestmove", 800), "");
    s.engine.send("stop\n");
    const std::string answer = s.next("bestmove", 2000);
    ASSERT_NE(answer, "");
    EXPECT_TRUE(legal_in(START_FEN, answer.substr(9))) << answer;
}

// With Ponder on, every answer whose line has a second move names it, and the two are
// legal in turn; a designed search keeps its one move after "pv".
TEST(Analysis, PonderOptionNamesTheExpectedReply) {
    engine_session_t s;
    s.engine.send("setoption name Ponder value true\nposition startpos moves d2d4\ngo depth 8\n");
    const std::string answer = s.next("bestmove");
    const std::vector<std::string> w = words_of(answer);
    ASSERT_EQ(w.size(), 4u) << answer;
    EXPECT_EQ(w[2], "ponder");
    EXPECT_TRUE(legal_line(START_FEN + " moves d2d4", {w[1], w[3]})) << answer;
    EXPECT_EQ(pv_of(last_info_before(s.output(), s.output().rfind("bestmove"))).size(), 1u);
    s.engine.send("setoption name Ponder value false\ngo depth 8\n");
    EXPECT_EQ(words_of(s.next("bestmove")).size(), 2u);
}

// The node count is tested in the search, so one thread stops on the same node each time.
TEST(Analysis, GoNodesRepeatsWithClearHashBetween) {
    engine_run_t run =
        run_engine("position startpos moves e2e4 c7c5\ngo nodes 30000\nsetoption name Clear Hash\ngo nodes 30000\n");
    std::vector<std::string> finals, answers;
    size_t at = 0;
    while ((at = run.output.find("bestmove", at)) != std::string::npos) {
        finals.push_back(last_info_before(run.output, at));
        answers.push_back(run.output.substr(at, run.output.find('\n', at) - at));
        at++;
    }
    ASSERT_EQ(finals.size(), 2u) << run.output;
    EXPECT_EQ(field_of(finals[0], "nodes"), field_of(finals[1], "nodes"));
    EXPECT_EQ(answers[0], answers[1]);
    const long nodes = std::stol(field_of(finals[0], "nodes"));
    EXPECT_GE(nodes, 30000);
    EXPECT_LE(nodes, 30300);
}

TEST(ThreadedSearch, GoNodesOnFourThreadsEndsWithinOnePercent) {
    engine_run_t run = run_engine("setoption name Threads value 4\ngo nodes 400000\n");
    const std::string last = last_info_before(run.output, run.output.rfind("bestmove"));
    const long nodes = std::stol(field_of(last, "nodes"));
    EXPECT_GE(nodes, 400000) << last;
    EXPECT_LE(nodes, 404000) << last;
}

// A mate search ends at its mate, also when the input ends before it (as here).
TEST(Analysis, GoMateFindsTheMateAndAnswers) {
    engine_run_t run = run_engine("position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -\ngo mate 3\n");
    const size_t at = run.output.find("bestmove");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string last = last_info_before(run.output, at);
    EXPECT_EQ(field_of(last, "score") + " " + field_of(last, "mate"), "mate 3") << last;
    EXPECT_EQ(run.output.substr(at, 13), "bestmove f6a6");
}

TEST(Analysis, SearchmovesRestrictsTheRoot) {
    engine_run_t run = run_engine("go depth 7 searchmoves a2a3 h2h3 e2e5 xyz\n");
    int lines = 0;
    for (size_t at = run.output.find("info depth"); at != std::string::npos;
         at = run.output.find("info depth", at + 1)) {
        const std::vector<std::string> pv = pv_of(run.output.substr(at, run.output.find('\n', at) - at));
        ASSERT_FALSE(pv.empty());
        EXPECT_TRUE(pv[0] == "a2a3" || pv[0] == "h2h3") << pv[0];
        lines++;
    }
    EXPECT_GT(lines, 1);
    const std::string answer = run.output.substr(run.output.find("bestmove"));
    EXPECT_TRUE(answer == "bestmove a2a3\n" || answer == "bestmove h2h3\n") << answer;
}

// Stops at any moment, right after go included: every answer a legal move. Under the
// thread sanitizer a data race ends the engine with a non-zero status.
TEST(ThreadedSearch, StopsAtRandomMoments) {
    engine_session_t s;
    s.engine.send("setoption name Threads value 4\nsetoption name Hash value 8\n");
    std::mt19937 random(2026);
    const char *positions[] = {"startpos", "startpos moves e2e4 e7e5 g1f3",
                               "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"};
    const std::string fens[] = {START_FEN, START_FEN + " moves e2e4 e7e5 g1f3",
                                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"};
    for (int round = 0; round < 300; round++) {
        const int p = round % 3;
        const char *go = round % 2 ? "go infinite\n" : "go wtime 100000 btime 100000\n";
        const int delay_us = round % 5 == 0 ? 0 : static_cast<int>(random() % 5000);
        s.engine.send(std::string("position ") + positions[p] + "\n" + go);
        if (delay_us) usleep(delay_us);
        s.engine.send("stop\n");
        const std::string answer = s.next("bestmove", 10000);
        ASSERT_NE(answer, "") << "round " << round;
        ASSERT_TRUE(legal_in(fens[p], answer.substr(9))) << "round " << round << ": " << answer;
    }
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(), 0);
}

TEST(Analysis, EndOfInputAfterATimedSearchAnswersThenEnds) {
    engine_process_t engine;
    engine.send("go depth 10\n");
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(20000), 0);
    const std::string output = engine.read_all();
    const size_t at = output.find("bestmove ");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(field_of(last_info_before(output, at), "depth"), "10");
}

// A go line that comes during a search waits for its answer; input that ends during an
// infinite search stops it, and the waiting lines still run before the program ends.
TEST(Analysis, LinesDuringASearchRunAfterItsAnswer) {
    engine_session_t s;
    s.engine.send("go infinite\n");
    ASSERT_NE(s.next("info depth 3"), "");
    s.engine.send("position startpos moves g1f3\ngo depth 3\nstop\n");
    EXPECT_EQ(s.next("bestmove", 800), "") << "a stop after a waiting go ended the running search";
    s.engine.close_input();
    EXPECT_EQ(s.engine.wait_exit(), 0);
    const std::string output = s.engine.read_all();
    const size_t first = output.find("bestmove "), second = output.find("bestmove ", first + 1);
    ASSERT_NE(second, std::string::npos) << output;
    EXPECT_TRUE(legal_in(START_FEN, output.substr(first + 9, 4)));
    // The stop was the second search's: it came after its go line.
    EXPECT_TRUE(legal_in(START_FEN + " moves g1f3", output.substr(second + 9, 4)));
}

// A clock within its reserve is answered with the first published move; a bare go (no
// clock given) still searches until a move of depth 4 is published.
TEST(Analysis, ClockInsideItsReserveAnswersTheFirstMove) {
    engine_run_t run = run_engine("go wtime 60 btime 60\ngo wtime 0\ngo\n");
    std::vector<int> depths;
    for (size_t at = run.output.find("bestmove"); at != std::string::npos; at = run.output.find("bestmove", at + 1)) {
        depths.push_back(std::stoi(field_of(last_info_before(run.output, at), "depth")));
        EXPECT_TRUE(legal_in(START_FEN, run.output.substr(at + 9, 4)));
    }
    ASSERT_EQ(depths.size(), 3u) << run.output;
    EXPECT_EQ(depths[0], 1) << run.output;
    EXPECT_EQ(depths[1], 1) << run.output;
    EXPECT_GE(depths[2], 4) << run.output;
}

// Values that are no number leave the word out: the search is a designed one, with one
// move after "pv". A ponder search without clock words searches as a bare go after the hit.
TEST(Analysis, BadValuesCountAsAbsent) {
    engine_run_t run = run_engine("go nodes -5\ngo mate abc\ngo nodes\n");
    int answers = 0;
    for (size_t at = run.output.find("bestmove"); at != std::string::npos; at = run.output.find("bestmove", at + 1)) {
        const std::string last = last_info_before(run.output, at);
        EXPECT_GE(std::stoi(field_of(last, "depth")), 4) << last;
        EXPECT_EQ(pv_of(last).size(), 1u) << last;
        answers++;
    }
    EXPECT_EQ(answers, 3);

    engine_session_t s;
    s.engine.send("go ponder\n");
    ASSERT_NE(s.next("info depth 5"), "");
    s.engine.send("ponderhit\n");
    EXPECT_NE(s.next("bestmove", 2000), "");
}

}  // namespace
