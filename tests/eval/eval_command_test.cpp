// The "eval" command, through the real binary.
#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/zobrist.h"
#include "engine_process.h"
#include "eval/eval.h"

namespace {

TEST(EvalCommand, InitialPositionForEitherSide) {
    EXPECT_EQ(engine_transcript("eval\nposition fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -\neval\n"),
              STARTUP_LINES + "eval 10\neval 10\n");
}

// The scores are recomputed from the board first, which drops the castling bonus, and the
// score is the side to move's. Captures have advanced the phase.
TEST(EvalCommand, ScoresRefreshedFromTheBoard) {
    const char *game = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 e1g1\n";
    static search_data_t sd;
    read_fen(&sd, initial_fen, 0);
    apply_move_list(&sd, game);
    position_t refreshed = *sd.pos;
    compute_scores(refreshed);
    ASSERT_EQ(sd.pos->side, BLACK);
    ASSERT_EQ(sd.pos->phase, 12);
    ASSERT_NE(eval(refreshed), eval(*sd.pos)) << "the castling bonus should show";
    const std::string line = "eval " + std::to_string(eval(refreshed)) + "\n";
    EXPECT_EQ(engine_transcript(std::string(game) + "eval\neval\n"), STARTUP_LINES + line + line);
}

// Without both kings there is no evaluation; the command says so and the loop goes on.
TEST(EvalCommand, NeedsBothKings) {
    const std::string refused = "info string eval needs both kings on the board\n";
    EXPECT_EQ(engine_transcript("position fen 8/8/8/8/8/8/8/K7 w - -\neval\n"
                                "position fen k7/8/8/8/8/8/8/R6K w - - moves a1a8\neval\nisready\n"),
              STARTUP_LINES + refused + refused + "readyok\n");
}

// Positions set up one after the other keep nothing of each other: each pawn structure is
// evaluated as its own, not as one that an earlier position left in the pawn hash.
TEST(EvalCommand, SetUpPositionsShareNoPawnHashEntries) {
    const char *fens[] = {"4k3/pp3ppp/8/8/8/8/PPPPPPPP/4K3 w - -", "4k3/8/8/3p4/8/8/1PP4P/4K3 w - -",
                          "4k3/8/8/8/8/8/1PP4P/4K3 w - -"};
    std::string input, expected = STARTUP_LINES;
    static search_data_t sd;
    for (const char *fen : fens) {
        input += std::string("position fen ") + fen + "\neval\n";
        read_fen(&sd, fen, 0);
        position_t pos = *sd.pos;
        pos.phash_key = position_phash_key(pos);
        compute_scores(pos);
        expected += "eval " + std::to_string(eval(pos)) + "\n";
    }
    EXPECT_EQ(engine_transcript(input), expected);
}

}  // namespace
