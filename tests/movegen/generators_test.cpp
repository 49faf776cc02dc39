// The four generators: which moves each lists, in which order, and the exact words.
#include <gtest/gtest.h>

#include "movegen/check_evasions.h"
#include "movegen/checks_and_material.h"
#include "movegen/material_moves.h"
#include "movegen/movegen_helpers.h"
#include "movegen/quiet_moves.h"

namespace {

// Runs the move generators on positions set up from FEN and compares the whole returned list,
// order included, with the expected one. A table of positions drives one parameterized test: the
// case's generator value picks the call in generate(), and the resulting words are compared as
// text such as "b7b8q". The remaining tests look at the raw move words, because the text shows
// only the squares and the promotion piece. The lists are pseudo-legal, so an expected move may
// well leave its own king in check.
enum generator_e { MATERIAL, MATERIAL_NO_UNDER, QUIET, EVASIONS, EVASIONS_NO_UNDER, CHECKS };

// The generator must set count itself: it starts at -1, and the range from list to list + count is
// what is returned, so zero gives an empty vector. The last argument, where a generator takes one,
// turns under-promotions on (1) or off (0).
std::vector<move_t> generate(const position_t &pos, generator_e g) {
    move_t list[MAX_MOVES];
    int count = -1;
    switch (g) {
        case MATERIAL: material_moves(pos, list, &count, 1); break;
        case MATERIAL_NO_UNDER: material_moves(pos, list, &count, 0); break;
        case QUIET: quiet_moves(pos, list, &count); break;
        case EVASIONS: check_evasion_moves(pos, list, &count, 1); break;
        case EVASIONS_NO_UNDER: check_evasion_moves(pos, list, &count, 0); break;
        case CHECKS: checks_and_material_moves(pos, list, &count); break;
    }
    return {list, list + count};
}

struct order_case_t {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and no duplicates.
    const char *name;
    const char *fen;
    generator_e generator;
    // The complete list: a missing, extra or swapped move fails the case.
    std::vector<std::string> expected;
};

// Squares run from a8 = 0 to h1 = 63, and castling apart, a piece's targets ascend: the king on e1
// gives d2 (51), e2 (52), f2 (53), d1 (59), f1 (61). Illegal moves belong in the lists too. In the
// pinned-capture case e2d2 opens the e-file to the rook on e8, and e1d1 takes a bishop that the a1
// rook defends.
const order_case_t order_cases[] = {
    {"start_position_has_no_material_moves", initial_fen, MATERIAL, {}},
    // Pawn captures are target-major: b5 before d5 whatever the origins, c4 before e4 on d5.
    {"pawn_captures_by_target_then_origin",
     "4k3/8/8/1p1n4/P1P1P3/8/8/4K3 w - -",
     MATERIAL,
     {"a4b5", "c4b5", "c4d5", "e4d5"}},
    // Capture-promotions follow the plain pawn captures; push promotions close the list.
    {"promotions_with_under_promotions",
     "r3k3/1P6/8/8/8/2p5/1P1Q4/4K3 w - -",
     MATERIAL,
     {"b2c3", "b7a8q", "b7a8r", "b7a8b", "b7a8n", "d2c3", "b7b8q", "b7b8r", "b7b8b", "b7b8n"}},
    {"promotions_queen_only",
     "r3k3/1P6/8/8/8/2p5/1P1Q4/4K3 w - -",
     MATERIAL_NO_UNDER,
     {"b2c3", "b7a8q", "d2c3", "b7b8q"}},
    {"en_passant_in_square_order", "4k3/8/4n3/2pP4/8/8/8/4K3 w - c6", MATERIAL, {"d5c6", "d5e6"}},
    {"en_passant_square_without_capturer", "4k3/8/8/2p4P/8/8/8/4K3 w - c6", MATERIAL, {}},
    {"pinned_capture_and_defended_victim_listed",
     "k3r3/8/8/8/8/8/3nR3/r2bK3 w - -",
     MATERIAL,
     {"e1d2", "e1d1", "e2e8", "e2d2"}},

    {"blocked_queen_side_castling",
     "4k3/8/8/8/8/8/8/RN2K2R w KQ -",
     QUIET,
     {"e1g1", "e1d2", "e1e2", "e1f2", "e1d1", "e1f1", "b1a3", "b1c3", "b1d2", "a1a8", "a1a7", "a1a6", "a1a5",
      "a1a4", "a1a3", "a1a2", "h1h8", "h1h7", "h1h6", "h1h5", "h1h4", "h1h3", "h1h2", "h1f1", "h1g1"}},
    {"pawn_on_seventh_has_no_quiet_push",
     "4k3/6P1/8/8/8/8/8/4K3 w - -",
     QUIET,
     {"e1d2", "e1e2", "e1f2", "e1d1", "e1f1"}},
    {"black_pawn_single_push_only", "4k3/4p3/8/4N3/8/8/8/4K3 b - -", QUIET, {"e8d8", "e8f8", "e8d7", "e8f7", "e7e6"}},
    {"black_pawn_blocked", "4k3/4p3/4N3/8/8/8/8/4K3 b - -", QUIET, {"e8d8", "e8f8", "e8d7", "e8f7"}},

    {"double_check_king_steps_only",
     "4k3/2b5/3N4/8/8/8/8/4RK2 b - -",
     EVASIONS,
     {"e8d8", "e8f8", "e8d7", "e8e7", "e8f7"}},
    // Against a knight: king steps, then captures by pawn, knight, bishop, rook, queen.
    {"knight_check_captures_no_pushes",
     "7k/3R4/8/1B6/1N6/Q2n4/2P1P3/4K3 w - -",
     EVASIONS,
     {"e1d2", "e1f2", "e1d1", "e1f1", "c2d3", "e2d3", "b4d3", "b5d3", "d7d3", "a3d3"}},
    {"checking_double_push_taken_en_passant",
     "4k3/8/8/3pP3/4K3/8/8/8 w - d6",
     EVASIONS,
     {"e4d5", "e4f5", "e4d4", "e4f4", "e4d3", "e4e3", "e4f3", "e5d6"}},
    {"blocking_push_promotion",
     "K5r1/3P4/8/8/8/8/8/7k w - -",
     EVASIONS,
     {"a8b8", "a8a7", "a8b7", "d7d8q", "d7d8r", "d7d8b", "d7d8n"}},
    {"blocking_push_promotion_queen_only",
     "K5r1/3P4/8/8/8/8/8/7k w - -",
     EVASIONS_NO_UNDER,
     {"a8b8", "a8a7", "a8b7", "d7d8q"}},
    // Blocks and captures of a slider, a pinned blocker and a step away along the line included.
    {"rook_check_blocks",
     "3r3k/3N4/8/r2K4/8/1N2B3/8/8 w - -",
     EVASIONS,
     {"d5c6", "d5d6", "d5e6", "d5c5", "d5e5", "d5c4", "d5d4", "d5e4", "d7c5", "b3a5", "b3c5", "e3c5"}},
    {"touching_kings_no_checker",
     "8/8/8/3k4/3K4/8/8/N7 w - -",
     EVASIONS,
     {"d4c5", "d4d5", "d4e5", "d4c4", "d4e4", "d4c3", "d4d3", "d4e3"}},

    {"start_position_no_checks", initial_fen, CHECKS, {}},
    {"knight_uncovers_rook", "k7/8/8/8/N7/8/8/R3K3 w - -", CHECKS, {"a4b6", "a4c5", "a4c3", "a4b2"}},
    {"pawn_push_uncovers_bishop", "8/6k1/8/8/3P4/8/1B6/4K3 w - -", CHECKS, {"d4d5"}},
    {"push_along_the_uncovered_line", "4k3/8/8/8/8/4P3/8/K3R3 w - -", CHECKS, {}},
    {"checking_pawn_push", "3k4/8/4P3/8/8/8/8/4K3 w - -", CHECKS, {"e6e7"}},
    {"pawn_push_without_check", "k7/8/4P3/8/8/8/8/4K3 w - -", CHECKS, {}},
    {"promotion_listed_once_as_queen", "k7/6P1/8/8/8/8/8/4K3 w - -", CHECKS, {"g7g8q"}},
    {"knight_checks_and_captures", "4k3/8/8/4p3/2N5/8/8/4K3 w - -", CHECKS, {"c4d6", "c4e5"}},
};

class generator_order_test : public testing::TestWithParam<order_case_t> {};

TEST_P(generator_order_test, lists_exactly_these_moves_in_order) {
    auto sd = new_record();
    const position_t &pos = set_up(*sd, GetParam().fen);
    std::vector<move_t> moves = generate(pos, GetParam().generator);
    EXPECT_EQ(move_texts(moves.data(), static_cast<int>(moves.size())), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(cases, generator_order_test, testing::ValuesIn(order_cases),
                         [](const testing::TestParamInfo<order_case_t> &info) { return info.param.name; });

TEST(generator_words, promotion_patterns_are_negative_words) {
    auto sd = new_record();
    std::vector<move_t> moves = generate(set_up(*sd, "4k3/1P6/8/8/8/8/8/4K3 w - -"), MATERIAL);
    ASSERT_EQ(moves.size(), 4u);
    // The low twelve bits are from * 64 + to: b7 is 9 and b8 is 1, giving 577 = 0x241. From queen
    // to rook to bishop to knight the word drops by 0x12000 each time.
    EXPECT_EQ(moves[0], 0xFFF48241u);
    // The top bit is set, so the same word read as signed is 0xFFF48241 - 2^32 = -753087.
    EXPECT_EQ(static_cast<int32_t>(moves[0]), -753087);
    EXPECT_EQ(moves[1], 0xFFF36241u);
    EXPECT_EQ(moves[2], 0xFFF24241u);
    EXPECT_EQ(moves[3], 0xFFF12241u);
}

TEST(generator_words, start_position_quiet_words) {
    auto sd = new_record();
    std::vector<move_t> moves = generate(set_up(*sd, initial_fen), QUIET);
    // All single pushes come before the double pushes, each group from the a-file to the h-file,
    // and the knights follow.
    const std::vector<std::string> expected = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3",
                                               "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4",
                                               "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_EQ(move_texts(moves.data(), static_cast<int>(moves.size())), expected);
    ASSERT_EQ(moves.size(), 20u);
    // a2a3 is 48 * 64 + 40 = 3112, and g1h3 below is 62 * 64 + 47 = 4015.
    EXPECT_EQ(moves.front(), 3112u);
    EXPECT_EQ(moves.back(), 4015u);
    // A quiet word is its two squares and nothing else, unlike the promotion words above.
    for (move_t m : moves) EXPECT_EQ(m >> 12, 0u) << move_text(m);
}

// Castling is listed on rights and empty squares alone, even in check or onto attacked squares.
TEST(generator_words, castling_words_come_first) {
    auto sd = new_record();
    // The rook on e7 checks the king down the open e-file, yet both castlings are expected.
    std::vector<move_t> white = generate(set_up(*sd, "4k3/4r3/8/8/8/8/8/R3K2R w KQ -"), QUIET);
    ASSERT_GE(white.size(), 2u);
    // King side first: e1g1 is 60 * 64 + 62, then e1c1 is 60 * 64 + 58.
    EXPECT_EQ(white[0], 3902u);
    EXPECT_EQ(white[1], 3898u);
    // The rook on g2 attacks g8, the square where king-side castling lands.
    std::vector<move_t> black = generate(set_up(*sd, "r3k2r/8/8/8/8/8/6R1/4K3 b kq -"), QUIET);
    ASSERT_GE(black.size(), 2u);
    // e8g8 is 4 * 64 + 6, then e8c8 is 4 * 64 + 2.
    EXPECT_EQ(black[0], 262u);
    EXPECT_EQ(black[1], 258u);
}

}  // namespace
