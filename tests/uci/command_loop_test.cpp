// Transcript tests: the real binary, exact output.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace {

const std::string START_BOARD =
    "\n"
    " r n b q k b n r\n"
    " p p p p p p p p\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " P P P P P P P P\n"
    " R N B Q K B N R\n"
    "\n"
    " a b c d e f g h \n"
    "\n";

const std::string UCI_REPLY =
    "id name Marlet 0.3 NO-POPCNT\n"
    "id author Ansel Dorrit\n"
    "option name Hash type spin default 128 min 1 max 32768\n"
    "option name Threads type spin default 1 min 1 max 128\n"
    "uciok\n";

TEST(CommandLoop, StartupPrintsThreeLinesBeforeReadingInput) {
    engine_process_t engine;
    EXPECT_EQ(engine.read_until("hash=128MB\n", 10000), STARTUP_LINES);
}

struct transcript_case_t {
    const char *name;
    std::string input;
    std::string output;  // after the start-up lines
};

class Transcript : public testing::TestWithParam<transcript_case_t> {};

TEST_P(Transcript, ExactOutput) {
    EXPECT_EQ(engine_transcript(GetParam().input), STARTUP_LINES + GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLoop, Transcript,
    testing::Values(
        transcript_case_t{"uci", "uci\n", UCI_REPLY},
        transcript_case_t{"isready", "isready\n", "readyok\n"},
        transcript_case_t{"isready_prefix", "isreadyX\n", "readyok\n"},
        // "ucinewgame" and "uci " must not be taken for "uci".
        transcript_case_t{"not_uci", "ucinewgame\nuci \nucix\n", ""},
        transcript_case_t{"unknown_lines_ignored", "stop\nponderhit\n\ndebug on\n isready\nIsready\n", ""},
        transcript_case_t{"hash_values",
                          "setoption name Hash value 0\nsetoption name Hash value -5\n"
                          "setoption name Hash value abc\nsetoption name Hash value 1\n"
                          "setoption name Hash value 64\nsetoption name Hash value 100\n"
                          "setoption name Hash value 500\n",
                          "hash=1MB\nhash=64MB\nhash=64MB\nhash=256MB\n"},
        transcript_case_t{"threads_values",
                          "setoption name Threads value 0\nsetoption name Threads value -5\n"
                          "setoption name Threads value abc\nsetoption name Threads value 1\n"
                          "setoption name Threads value 64\nsetoption name Threads value 100\n"
                          "setoption name Threads value 500\n",
                          "threads=1\nthreads=1\nthreads=1\nthreads=1\nthreads=64\nthreads=100\nthreads=128\n"},
        transcript_case_t{"print_start", "print\n", START_BOARD},
        transcript_case_t{"print_after_moves", "position startpos moves e2e4 e7e5 g1f3\nprint\n",
                          "\n"
                          " r n b q k b n r\n"
                          " p p p p . p p p\n"
                          " . . . . . . . .\n"
                          " . . . . p . . .\n"
                          " . . . . P . . .\n"
                          " . . . . . N . .\n"
                          " P P P P . P P P\n"
                          " R N B Q K B . R\n"
                          "\n"
                          " a b c d e f g h \n"
                          "\n"},
        transcript_case_t{"print_fen_lower_case_black",
                          "position fen 4k3/8/8/8/8/3n4/4P3/4K3 w - -\nprint\n",
                          "\n"
                          " . . . . k . . .\n"
                          " . . . . . . . .\n"
                          " . . . . . . . .\n"
                          " . . . . . . . .\n"
                          " . . . . . . . .\n"
                          " . . . n . . . .\n"
                          " . . . . P . . .\n"
                          " . . . . K . . .\n"
                          "\n"
                          " a b c d e f g h \n"
                          "\n"},
        // ucinewgame goes back to the start position.
        transcript_case_t{"ucinewgame_resets", "position startpos moves e2e4\nucinewgame\nprint\n", START_BOARD}),
    [](const testing::TestParamInfo<transcript_case_t> &info) { return std::string(info.param.name); });

TEST(CommandLoop, QuitPrefixEndsWithStatusZero) {
    engine_process_t engine;
    engine.send("quitting\n");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.read_all(), STARTUP_LINES);
}

TEST(CommandLoop, StaysAliveAndSilentAfterInputCloses) {
    engine_process_t engine;
    engine.send("isready\n");
    engine.close_input();
    EXPECT_EQ(engine.read_until("readyok\n"), STARTUP_LINES + "readyok\n");
    EXPECT_EQ(engine.wait_exit(300), -1) << "the engine ended when its input closed";
    EXPECT_EQ(engine.read_until("never printed", 200), STARTUP_LINES + "readyok\n");
}

TEST(CommandLoop, LastLineWithoutLineFeedIsRead) {
    engine_process_t engine;
    engine.send("isready\nquit");
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.read_all(), STARTUP_LINES + "readyok\n");
}

}  // namespace
