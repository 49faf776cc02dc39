/*
 * Checks which pieces are pinned and whether the side to move is in check. The table cases go
 * through read_fen and compare both fields exactly. The last test calls set_pins_and_checks
 * directly on a position without a king and expects both fields to stay as they were.
 */
#include "board/pins.h"

#include <gtest/gtest.h>

#include <ostream>

#include "board/fen.h"
#include "position_checker.h"

namespace {

using checker::sq;

struct pins_case_t {
    const char *fen;
    std::vector<const char *> pinned;
    int in_check;
};
void PrintTo(const pins_case_t &c, std::ostream *os) {
    *os << c.fen;
}

class Pins : public testing::TestWithParam<pins_case_t> {};

TEST_P(Pins, PinnedAndCheck) {
    // Shared by all cases, so each read_fen must replace what the case before it left.
    static search_data_t sd;
    read_fen(&sd, GetParam().fen, 0);
    bitboard_t expected = 0;
    // For example e2 is 4 + 6 * 8 = 52, and an empty list expects no bit at all.
    for (const char *s : GetParam().pinned) expected |= bit(sq(s));
    EXPECT_EQ(sd.pos->pinned, expected);
    EXPECT_EQ(sd.pos->in_check, GetParam().in_check);
}

// Only the side to move counts: with rooks on e7 and e2 between the kings and Black to move, e7
// alone is expected. The last case has a pin from b4 and a check from g1 together.
INSTANTIATE_TEST_SUITE_P(
    Board, Pins,
    testing::Values(
        pins_case_t{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {}, 0},
        pins_case_t{"k3r3/8/8/8/8/8/4N3/4K3 w - -", {"e2"}, 0},
        pins_case_t{"k3r3/8/8/8/8/4B3/4N3/4K3 w - -", {}, 0},  // two pieces on the line pin neither
        pins_case_t{"k3r3/8/8/8/8/8/4n3/4K3 w - -", {}, 0},    // the nearest piece is an enemy
        pins_case_t{"k7/8/8/q7/8/8/3B4/4K3 w - -", {"d2"}, 0}, pins_case_t{"k7/8/8/b7/8/8/3B4/4K3 w - -", {"d2"}, 0},
        pins_case_t{"k7/8/8/r7/8/8/3B4/4K3 w - -", {}, 0}, pins_case_t{"k7/8/8/3p4/4K3/8/8/8 w - -", {}, 1},
        pins_case_t{"k7/8/8/8/4K3/3p4/8/8 w - -", {}, 0},
        pins_case_t{"8/8/8/4k3/4K3/8/8/8 w - -", {}, 1},  // touching kings: check for either side
        pins_case_t{"8/8/8/4k3/4K3/8/8/8 b - -", {}, 1}, pins_case_t{"4k3/4r3/8/8/8/8/4R3/4K3 b - -", {"e7"}, 0},
        pins_case_t{"4k3/8/8/8/8/5n2/8/4K3 w - -", {}, 1}, pins_case_t{"4k3/8/8/8/1b6/8/3P4/4K1r1 w - -", {"d2"}, 1}));

TEST(Pins, NoKingKeepsThePreviousFields) {
    position_t pos{};
    pos.k_sq[WHITE] = NO_SQUARE;
    pos.pinned = 0x1234;
    pos.in_check = 1;
    set_pins_and_checks(pos);
    EXPECT_EQ(pos.pinned, 0x1234u);
    EXPECT_EQ(pos.in_check, 1);
}

}  // namespace
