// Transcript tests: the real binary, exact output.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine_process.h"
#include "eval/nnue_net.h"

namespace {

// What "print" writes: an empty line, the eight ranks from rank 8 down, an empty line, the
// file letters (with a blank at the end) and another empty line.
std::string board_output(const std::string &ranks) {
    // The ranks must end with their own line feed: the first "\n" after them then makes the empty
    // line. Without it that "\n" would only close rank 1.
    return "\n" + ranks + "\n a b c d e f g h \n\n";
}

// Expected both at start-up and after "ucinewgame", so the reset is measured against the same text
// as a fresh engine.
const std::string START_BOARD = board_output(
    " r n b q k b n r\n"
    " p p p p p p p p\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " P P P P P P P P\n"
    " R N B Q K B N R\n");

// The start board with the e-pawn moved from rank 2 to rank 4. Two tests below use that pawn as a
// marker: it shows whether an earlier position survived or whether a long move list was played to
// its end.
const std::string AFTER_E4_BOARD = board_output(
    " r n b q k b n r\n"
    " p p p p p p p p\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " . . . . P . . .\n"
    " . . . . . . . .\n"
    " P P P P . P P P\n"
    " R N B Q K B N R\n");

// The full reply to "uci", in order, so an option added, dropped or given another range must be
// changed here too. The net's name is taken from the build instead of being written out, so a new
// embedded net needs no edit. The std::string around it is needed because two literals cannot be
// joined to a plain pointer with "+".
const std::string UCI_REPLY = with_build_tag(
    "id name Marlet 0.3 NO-POPCNT\n"
    "id author Ansel Dorrit\n"
    "option name Hash type spin default 128 min 1 max 32768\n"
    "option name Threads type spin default 1 min 1 max 128\n"
    "option name Ponder type check default false\n"
    "option name Clear Hash type button\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name UCI_Chess960 type check default false\n"
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
    "option name Move Overhead type spin default 0 min 0 max 5000\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1320 min 1320 max 2600\n"
    "option name UCI_ShowWDL type check default false\n"
    "option name Use NNUE type check default false\n"
    "option name EvalFile type string default " + std::string(marlet_embedded_net_name) + "\n"
    "option name Debug Log File type string default <empty>\n"
    "option name Key Seed type spin default 0 min 0 max 2147483647\n"
    "uciok\n");

// Nothing is sent, so an engine that waited for input before printing would fail here. The 128 in
// the marker is the default of the Hash option in UCI_REPLY.
TEST(CommandLoop, StartupPrintsThreeLinesBeforeReadingInput) {
    engine_process_t engine;
    EXPECT_EQ(engine.read_until("hash=128MB\n", 10000), STARTUP_LINES);
}

struct transcript_case_t {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    std::string input;
    std::string output;  // after the start-up lines
};
// GoogleTest finds this through the type's namespace and uses it to show the parameter. Without it
// a failure would list the raw bytes of the struct.
void PrintTo(const transcript_case_t &c, std::ostream *os) {
    *os << c.name;
}

class Transcript : public testing::TestWithParam<transcript_case_t> {};

// The whole output is compared, so a case with an empty output asserts that its lines print
// nothing. The start-up lines open every transcript: each case has an engine of its own, and no
// option or position carries over to the next.
TEST_P(Transcript, ExactOutput) {
    EXPECT_EQ(engine_transcript(GetParam().input), STARTUP_LINES + GetParam().output);
}

// "isready" is matched by its beginning, but "uci" must stand alone, apart from a CR; a leading
// blank or a capital makes a line unknown. Hash and Threads treat odd values differently. Hash
// prints nothing for 0, -5 and abc and rounds down to a power of two, so seven lines give four
// replies: 1, 64, 100 and 500 become 1, 64, 64 and 256 MB. Threads answers every line and clamps:
// 0, -5 and abc give 1, 100 stays 100 and 500 gives 128.
INSTANTIATE_TEST_SUITE_P(
    CommandLoop, Transcript,
    testing::Values(
        transcript_case_t{"uci", "uci\n", UCI_REPLY}, transcript_case_t{"uci_crlf", "uci\r\n", UCI_REPLY},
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
                          board_output(" r n b q k b n r\n"
                                       " p p p p . p p p\n"
                                       " . . . . . . . .\n"
                                       " . . . . p . . .\n"
                                       " . . . . P . . .\n"
                                       " . . . . . N . .\n"
                                       " P P P P . P P P\n"
                                       " R N B Q K B . R\n")},
        transcript_case_t{"print_fen_lower_case_black", "position fen 4k3/8/8/8/8/3n4/4P3/4K3 w - -\nprint\n",
                          board_output(" . . . . k . . .\n"
                                       " . . . . . . . .\n"
                                       " . . . . . . . .\n"
                                       " . . . . . . . .\n"
                                       " . . . . . . . .\n"
                                       " . . . n . . . .\n"
                                       " . . . . P . . .\n"
                                       " . . . . K . . .\n")},
        // ucinewgame goes back to the start position.
        transcript_case_t{"ucinewgame_resets", "position startpos moves e2e4\nucinewgame\nprint\n", START_BOARD}),
    [](const testing::TestParamInfo<transcript_case_t> &info) { return std::string(info.param.name); });

TEST(CommandLoop, QuitPrefixEndsWithStatusZero) {
    engine_process_t engine;
    engine.send("quitting\n");
    EXPECT_EQ(engine.wait_exit(), 0);
    // Nothing was read before, so the text still begins with the start-up lines; the quitting line
    // itself adds no output.
    EXPECT_EQ(engine.read_all(), STARTUP_LINES);
}

// A front end that dies or closes the pipe leaves no engine behind.
TEST(CommandLoop, EndsWhenItsPipedInputEnds) {
    engine_process_t engine;
    engine.send("isready\n");
    // No "quit" was sent, so the closed pipe is the only thing that can end the engine.
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.read_all(), STARTUP_LINES + "readyok\n");
}

// On a terminal an end of input (Ctrl-D) is no end: the engine reads on.
TEST(CommandLoop, ReadsOnAfterAnEndOfInputOnATerminal) {
    terminal_engine_t engine;
    ASSERT_TRUE(engine.started());
    // \x04 is Ctrl-D. At the beginning of a line the terminal turns it into a read of zero bytes,
    // which looks like an end of input to the program.
    engine.type("isready\n\x04");
    EXPECT_NE(engine.read_until("readyok"), "");
    // A result of -1 means that the engine was still running when the wait ran out, which is what
    // is wanted here.
    EXPECT_EQ(engine.wait_exit(300), -1) << "the engine ended at an end of input on a terminal";
    // A second Ctrl-D, then real commands: the engine must still take "quit" after it. The escape
    // stops at the "i", which is no hex digit.
    engine.type("\x04isready\nquit\n");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// A terminal that hangs up under an engine that lives on (started with the hang-up ignored,
// as nohup starts it) is an end of input: the engine ends rather than read it for ever.
TEST(CommandLoop, EndsWhenItsTerminalHangsUp) {
    // With the hang-up ignored, the signal cannot end the process, so a clean exit can only come
    // from the engine noticing that its input is gone.
    terminal_engine_t engine(true);
    ASSERT_TRUE(engine.started());
    engine.type("isready\n");
    // Waiting for the answer makes sure that the engine is already reading commands when the
    // terminal goes away.
    EXPECT_NE(engine.read_until("readyok"), "");
    engine.hang_up();
    EXPECT_EQ(engine.wait_exit(5000), 0) << "the engine went on reading a terminal that had hung up";
}

TEST(CommandLoop, LastLineWithoutLineFeedIsRead) {
    engine_process_t engine;
    engine.send("isready\nquit");
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.read_all(), STARTUP_LINES + "readyok\n");
}

// The second e2e4 finds e2 empty and is refused. The list stops there: g1f3 would be legal for
// White, yet the knight is still on g1 in the expected board, while e2e4 and e7e5 stay played.
TEST(CommandLoop, RefusedMoveEndsTheListWithOneInfoLine) {
    std::string out = engine_transcript("position startpos moves e2e4 e7e5 e2e4 g1f3\nprint\n");
    EXPECT_EQ(out, STARTUP_LINES + "info string move e2e4 refused: not a legal move here; the moves before it stay\n" +
                       board_output(" r n b q k b n r\n"
                                    " p p p p . p p p\n"
                                    " . . . . . . . .\n"
                                    " . . . . p . . .\n"
                                    " . . . . P . . .\n"
                                    " . . . . . . . .\n"
                                    " P P P P . P P P\n"
                                    " R N B Q K B N R\n"));
}

// A line longer than the line buffer is dropped whole: its tail must not be read as a
// command of its own, and the position stays what it was.
TEST(CommandLoop, OverlongLineIsIgnored) {
    // 23 characters to begin with and 20 for each round of knight moves: 3499 rounds give 70003,
    // well over the limit. The line opens with "position startpos" and never moves a pawn, so if
    // it were obeyed the pawn would vanish from e4 and the board printed next would show it.
    std::string line = "position startpos moves";
    while (line.size() < 70000) line += " g1f3 g8f6 f3g1 f6g8";
    line.replace(line.size() - 20, 20, "isready             ");
    std::string out = engine_transcript("position startpos moves e2e4\n" + line + "\nprint\nisready\n");
    EXPECT_EQ(out, STARTUP_LINES + "info string input line longer than 65534 characters ignored\n" + AFTER_E4_BOARD +
                       "readyok\n");
}

// The longest line taken has 65534 characters before its line feed; one more and it is dropped.
TEST(CommandLoop, LongestLineTakenAndTheFirstDropped) {
    for (const size_t length : {65534, 65535}) {
        // "isready" is 7 characters, so 65527 or 65528 x's fill the line up. As the command is
        // matched by its beginning, the longest line allowed is still answered with "readyok".
        const std::string line = "isready" + std::string(length - 7, 'x');
        const std::string out = engine_transcript(line + "\n");
        EXPECT_EQ(out, STARTUP_LINES + (length == 65534 ? "readyok\n"
                                                        : "info string input line longer than 65534 characters ignored\n"))
            << length;
    }
}

TEST(CommandLoop, GameOf2000PliesIsAppliedInFull) {
    std::string line = "position startpos moves";
    // Each round brings the knights home, so after 500 rounds, 2000 plies, the board is the start
    // position again. The final e2e4 then shows only if the list was read to its end; a list cut
    // short or stopped by the repetitions would leave the pawn on e2. At about 10000 characters
    // the line is well within the line limit.
    for (int i = 0; i < 500; i++) line += " g1f3 g8f6 f3g1 f6g8";
    std::string out = engine_transcript(line + " e2e4\nprint\n");
    EXPECT_EQ(out, STARTUP_LINES + AFTER_E4_BOARD);
}

TEST(CommandLoop, MalformedPositionsDoNotCrash) {
    // The lines cover a missing position, a long run of pawns without rank breaks, a board without
    // kings, an impossible en passant square, half a move and empty or misspelt move lists. What
    // they print is left open; only the answer to the last "isready" is required.
    std::string out = engine_transcript(
        "position fen\nprint\nposition fen pppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp\n"
        "position fen 8/8/8/8/8/8/8/8 w KQkq z9 moves e2e4\nposition fen k7/8/8/8/8/8/8/7K w - - moves\n"
        "position fen k7/8/8/8/8/8/8/7K w - - moves h1\nposition startpos moves    \n"
        "position startpos moves\nposition startpos mov\nisready\n");
    EXPECT_NE(out.find("readyok\n"), std::string::npos);
    // "readyok\n" is 8 characters, so this asks that nothing follows the answer.
    EXPECT_EQ(out.substr(out.size() - 8), "readyok\n");
}

}  // namespace
