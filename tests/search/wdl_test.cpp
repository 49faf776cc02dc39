// The win/draw/loss odds of a score.
#include "search/wdl.h"

#include <gtest/gtest.h>

#include "eval/nnue.h"
#include "movegen/movegen_helpers.h"
#include "search/tt.h"

namespace {

TEST(Wdl, OddsSumTo1000AndFollowTheScoreAtEveryMaterial) {
    // The designed evaluation's model, then the net's (Use NNUE).
    for (const bool net : {false, true}) {
        SCOPED_TRACE(net ? "the net's model" : "the designed evaluation's model");
        nnue_option = net;
        for (int material : {0, 5, 20, 40, 60, 78, 100}) {
            wdl_t before = wdl_of(-4000, material);
            for (int score = -4000; score <= 4000; score += 5) {
                const wdl_t w = wdl_of(score, material);
                EXPECT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
                EXPECT_GE(w.win, 0);
                EXPECT_GE(w.draw, 0);
                EXPECT_GE(w.loss, 0);
                EXPECT_GE(w.win, before.win) << score << " " << material;
                EXPECT_LE(w.loss, before.loss) << score << " " << material;
                before = w;
            }
            // Even is even: the odds of s for one side are those of -s for the other.
            for (int score : {0, 37, 150, 600}) {
                const wdl_t a = wdl_of(score, material), b = wdl_of(-score, material);
                EXPECT_EQ(a.win, b.loss) << score;
                EXPECT_EQ(a.draw, b.draw) << score;
            }
            EXPECT_GT(wdl_of(0, material).draw, wdl_of(0, material).win) << material;
            EXPECT_GT(wdl_of(3000, material).win, 990) << material;
        }
        // An edge of the same size wins less often in an ending, where more of it is drawn.
        EXPECT_GT(wdl_of(150, 78).win, 2 * wdl_of(150, 10).win);
        EXPECT_GT(wdl_of(150, 10).draw, 2 * wdl_of(150, 78).draw);
    }
    nnue_option = false;
    // Each evaluation has its own model: the same score means other odds.
    const wdl_t designed = wdl_of(150, 78);
    nnue_option = true;
    const wdl_t net = wdl_of(150, 78);
    nnue_option = false;
    EXPECT_NE(designed.win, net.win);
}

TEST(Wdl, MateScoresAreCertain) {
    const int material = 30;
    for (int s : {WINNING_MATE + 1, 29999, 29990}) {
        const wdl_t w = wdl_of(s, material);
        EXPECT_EQ(w.win, 1000) << s;
        EXPECT_EQ(w.draw + w.loss, 0) << s;
    }
    for (int s : {LOSING_MATE - 1, -29998, -30000}) {
        const wdl_t w = wdl_of(s, material);
        EXPECT_EQ(w.loss, 1000) << s;
        EXPECT_EQ(w.win + w.draw, 0) << s;
    }
    // The largest scores that are no mate are odds, not certainties of the mate kind.
    EXPECT_EQ(wdl_of(WINNING_MATE, material).win + wdl_of(WINNING_MATE, material).draw +
                  wdl_of(WINNING_MATE, material).loss,
              1000);
}

TEST(Wdl, MaterialCountsBothSides) {
    auto record = new_record();
    EXPECT_EQ(material_of(set_up(*record, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")), 78);
    EXPECT_EQ(material_of(set_up(*record, "8/8/4k3/8/8/3K4/8/8 w - -")), 0);
    EXPECT_EQ(material_of(set_up(*record, "8/2p5/4k3/8/1N6/3K4/8/5R2 b - -")), 9);
    EXPECT_EQ(material_of(set_up(*record, "3q4/8/4k3/8/8/3K4/8/2B5 w - -")), 12);
}

}  // namespace
