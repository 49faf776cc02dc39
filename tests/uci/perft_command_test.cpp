// The perft, test and position commands as the engine prints them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine_process.h"
#include "movegen/movegen_helpers.h"

namespace {

// The perft line with the two timing-dependent numbers, after "time: " and "nps: ", as "#".
std::string mask_timing(std::string text) {
    for (const char *label : {"time: ", "nps: "}) {
        for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
            at += std::char_traits<char>::length(label);
            size_t end = at;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) end++;
            if (end > at) text.replace(at, end - at, "#");
        }
    }
    return text;
}

TEST(perft_command, missing_or_bad_depth) {
    engine_run_t run = run_engine("perft\nperft \nperft 0\nperft -2\nperft x\n");
    EXPECT_EQ(run.output, "specify depth\nspecify depth\nspecify depth\nspecify depth\nspecify depth\n");
    EXPECT_EQ(run.exit_status, 0);
}

TEST(perft_command, prints_count_time_and_speed) {
    engine_run_t run = run_engine("perft 1\nposition fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\nperft 4\n");
    EXPECT_EQ(mask_timing(run.output),
              "perft(1)=20, time: #ms, nps: # (no hashing, bulk counting)\n"
              "perft(4)=43238, time: #ms, nps: # (no hashing, bulk counting)\n");
}

// The stack holds the position and 127 more: a count of 128 plies still fits, one more
// does not, and neither does a depth beyond any int.
TEST(perft_command, depth_beyond_the_stack) {
    engine_run_t run = run_engine("position fen 7k/5Q2/6K1/8/8/8/8/8 b - -\nperft 128\nperft 129\nperft 99999999999\n");
    EXPECT_EQ(mask_timing(run.output),
              "perft(128)=0, time: #ms, nps: # (no hashing, bulk counting)\n"
              "info string perft depth 129 refused: the position stack and key history hold at most 128 plies\n"
              "info string perft depth 99999999999 refused: the position stack and key history hold at most 128 "
              "plies\n");
    EXPECT_NE(run.output.find("nps: 0 "), std::string::npos);
    EXPECT_EQ(run.exit_status, 0);
}

TEST(test_command, all_six_positions_match) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "1.45 billion leaves: run in the Release build";
#endif
    engine_run_t run = run_engine("test\nprint\n");
    // The game is left at the start position of the last row.
    EXPECT_EQ(run.output,
              "......\nerrors: 0\n"
              "\n r n b q k b n r\n p p p p p p p p\n . . . . . . . .\n . . . . . . . .\n"
              " . . . . . . . .\n . . . . . . . .\n P P P P P P P P\n R N B Q K B N R\n\n a b c d e f g h \n\n");
}

// A move list is applied up to the first text that is no legal move; that one is reported.
TEST(position_command, stops_at_an_illegal_move) {
    engine_run_t run = run_engine("position startpos moves e2e4 e7e5 e1e3 g1f3\nprint\n");
    EXPECT_EQ(run.output.find("info string"), 0u) << run.output;
    size_t board = run.output.find('\n') + 1;
    EXPECT_EQ(run.output.substr(board),
              "\n r n b q k b n r\n p p p p . p p p\n . . . . . . . .\n . . . . p . . .\n"
              " . . . . P . . .\n . . . . . . . .\n P P P P . P P P\n R N B Q K B N R\n\n a b c d e f g h \n\n");
}

TEST(position_command, promotion_must_name_its_piece) {
    struct list_case_t {
        const char *text;
        int moves_applied;
        bool refused;  // the list ends at a refused move, reported on one line
    };
    const list_case_t cases[] = {
        {"k7/4P3/8/8/8/8/8/4K3 w - - moves e7e8q", 1, false},
        {"k7/4P3/8/8/8/8/8/4K3 w - - moves e7e8n a8b7", 2, false},
        {"k7/4P3/8/8/8/8/8/4K3 w - - moves e7e8", 0, true},   // no piece named
        {"k7/4P3/8/8/8/8/8/4K3 w - - moves e7e8Q", 0, true},  // an upper-case letter names none
        {"k7/4P3/8/8/8/8/8/4K3 w - - moves e7e8k", 0, true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4q", 0, true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4 e7e5 g1f3 e8e7 e1e3", 4, true},
        {"4r1k1/8/8/8/8/8/4R3/4K3 w - - moves e2d2", 0, true},     // a pinned rook
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - moves e1g1", 0, true},    // castling out of check
        {"8/8/8/KPp4r/8/8/8/7k w - c6 moves b5c6", 0, true},       // en passant exposing the king
        {"8/8/8/KPp5/8/8/8/7k w - c6 moves b5c6 h1g2", 2, false},  // en passant
        {"k7/8/8/8/8/8/8/R7 w - - moves a1a7", 0, true},           // no king, no legal move
    };
    auto sd = new_record();
    for (const list_case_t &c : cases) {
        testing::internal::CaptureStdout();
        read_fen(sd.get(), c.text, 0);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(sd->hash_keys_top, c.moves_applied) << c.text;
        if (c.refused) {
            EXPECT_EQ(printed.rfind("info string ", 0), 0u) << c.text << ": " << printed;
            EXPECT_EQ(printed.find('\n'), printed.size() - 1) << c.text << ": " << printed;
        } else {
            EXPECT_EQ(printed, "") << c.text;
        }
    }
    const position_t &promoted = set_up(*sd, "k7/4P3/8/8/8/8/8/4K3 w - - moves e7e8n");
    EXPECT_EQ(promoted.board[4], KNIGHT);
}

// Set-ups that no game reaches must neither crash nor read outside a table, whatever
// they count: this runs under the sanitizers too.
TEST(odd_positions, perft_and_print_survive) {
    for (const char *fen :
         {"8/8/8/8/8/8/8/K7 w - -", "k7/8/8/8/8/8/8/R7 w - -", "8/8/8/8/8/8/8/8 b - -", "4k3/4R3/8/8/8/8/8/4K3 w - -",
          "r3k2r/8/8/8/8/8/4Q3/4K3 w kq -", "P3k2P/8/8/8/8/8/8/p3K2p w - -",
          "pppppppp/pppkpppp/8/8/8/8/PPPKPPPP/PPPPPPPP b - -", "8/8/8/3k4/3K4/8/8/8 w - -",
          // More queens than a game can have would give 279 moves, beyond every move list.
          "kQQQQQQQ/QQ5Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQK w - -"}) {
        engine_run_t run = run_engine(std::string("position fen ") + fen + "\nperft 4\nprint\n");
        EXPECT_EQ(run.exit_status, 0) << fen << "\n" << run.output;
        // Pieces beyond a game's material are left off, with one line saying so.
        std::string counted = run.output;
        if (counted.rfind("info string ", 0) == 0) counted.erase(0, counted.find('\n') + 1);
        EXPECT_EQ(counted.find("perft(4)="), 0u) << fen << "\n" << run.output;
        EXPECT_NE(run.output.find(" a b c d e f g h \n\n"), std::string::npos) << fen;
    }
}

}  // namespace

namespace {

TEST(divide_command, one_line_per_move_then_the_total) {
    engine_run_t run = run_engine(
        "position fen 8/8/8/8/8/8/8/k1K5 w - -\ndivide 2\n"
        "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - -\ndivide 3\n");
    EXPECT_EQ(run.output, "c1c2 1\nc1d2 3\nc1d1 3\n\ntotal 7\n\ntotal 0\n");
}

TEST(divide_command, refuses_what_perft_refuses) {
    engine_run_t run = run_engine("divide\ndivide 0\ndivide x\nposition fen 7k/5Q2/6K1/8/8/8/8/8 b - -\ndivide 129\n");
    EXPECT_EQ(run.output,
              "specify depth\nspecify depth\nspecify depth\n"
              "info string perft depth 129 refused: the position stack and key history hold at most 128 plies\n");
}

// On four threads the lines are the same; only time and speed may differ.
TEST(divide_command, threads_change_nothing_but_the_time) {
    const std::string commands =
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\nperft 3\ndivide 3\n"
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - -\nperft 2\ndivide 2\n";
    engine_run_t one = run_engine(commands);
    engine_run_t four = run_engine("setoption name Threads value 4\n" + commands);
    EXPECT_EQ("threads=4\n" + mask_timing(one.output), mask_timing(four.output));
    EXPECT_NE(one.output.find("perft(3)=97862,"), std::string::npos);
    EXPECT_NE(one.output.find("\ntotal 97862\n"), std::string::npos);
}

}  // namespace
