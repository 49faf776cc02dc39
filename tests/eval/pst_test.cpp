/*
 * Checks the piece-square tables in two ways. A parameterised test compares hand-picked squares
 * with literal middle-game and end-game values, which pins the absolute numbers. A sweep then ties
 * every square of each piece type to the base tables and to the other colour's row, so an error
 * missed by the few samples still shows up.
 */
#include "eval/pst.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Squares count from a8 = 0 along the ranks to h1 = 63: "e4" gives 4 + 4 * 8 = 36.
constexpr int sq(const char *name) {
    return (name[0] - 'a') + ('8' - name[1]) * 8;
}

struct pst_case_t {
    int code;
    const char *square;
    int mid, end;
};
void PrintTo(const pst_case_t &c, std::ostream *os) {
    *os << c.code << " " << c.square;
}

class Pst : public testing::TestWithParam<pst_case_t> {};

TEST_P(Pst, Values) {
    EXPECT_EQ(pst_mid[GetParam().code][sq(GetParam().square)], GetParam().mid);
    EXPECT_EQ(pst_end[GetParam().code][sq(GetParam().square)], GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Eval, Pst,
                         testing::Values(pst_case_t{PAWN, "e4", 90, 100}, pst_case_t{8 + PAWN, "e5", 90, 100},
                                         pst_case_t{KING, "g1", 20020, 19980}, pst_case_t{8 + KING, "g8", 20020, 19980},
                                         pst_case_t{KNIGHT, "a1", 265, 270}, pst_case_t{8 + KNIGHT, "a8", 265, 270},
                                         pst_case_t{PAWN, "g2", 95, 100}, pst_case_t{8 + PAWN, "a2", 80, 135},
                                         pst_case_t{QUEEN, "h7", 970, 960}, pst_case_t{ROOK, "d1", 505, 490}));

TEST(Pst, MirroredAndEmptyRows) {
    for (int t = PAWN; t <= KING; t++) {
        for (int s = 0; s < 64; s++) {
            // s ^ 56 flips the rank and keeps the file: e4 (36) pairs with e5 (28).
            EXPECT_EQ(pst_mid[8 + t][s ^ 56], pst_mid[t][s]);
            EXPECT_EQ(pst_end[8 + t][s ^ 56], pst_end[t][s]);
            EXPECT_EQ(pst_mid[t][s], pst_mid_base[t][s] + piece_value[t] + adj_piece_value_mid[t]);
            EXPECT_EQ(pst_end[t][s], pst_end_base[t][s] + piece_value[t]);
        }
    }
    // Codes whose low three bits are 6 or 7 lie outside PAWN to KING.
    for (int row : {6, 7, 14, 15}) {
        for (int s = 0; s < 64; s++) {
            EXPECT_EQ(pst_mid[row][s], 0);
            EXPECT_EQ(pst_end[row][s], 0);
        }
    }
}

}  // namespace
