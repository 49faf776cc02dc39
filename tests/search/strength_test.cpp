// The strength levels and the draw of a limited search's answer.
#include "search/strength.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(Strength, LevelsGrowWithTheRating) {
    strength_level_t before = strength_level(MIN_ELO);
    EXPECT_GT(before.nodes, 0u);
    EXPECT_GT(before.lines, 1);
    EXPECT_GT(before.spread, 0);
    for (int elo = MIN_ELO + 1; elo < MAX_ELO; elo++) {
        const strength_level_t l = strength_level(elo);
        ASSERT_GT(l.nodes, 0u) << elo;
        EXPECT_GE(l.nodes, before.nodes) << elo;
        EXPECT_LE(l.spread, before.spread) << elo;
        before = l;
    }
    // Nothing is limited at the top, and ratings beyond the range are the nearest level.
    EXPECT_EQ(strength_level(MAX_ELO).nodes, 0u);
    EXPECT_EQ(strength_level(MAX_ELO).lines, 1);
    EXPECT_EQ(strength_level(MAX_ELO + 500).nodes, 0u);
    EXPECT_EQ(strength_level(0).nodes, strength_level(MIN_ELO).nodes);
    EXPECT_EQ(strength_level(-100000).spread, strength_level(MIN_ELO).spread);
}

std::vector<pv_line_t> lines_scoring(std::vector<int> scores) {
    std::vector<pv_line_t> lines(scores.size());
    for (size_t i = 0; i < scores.size(); i++) lines[i].score = scores[i];
    return lines;
}

// How often each line is drawn over many seeds.
std::array<int, 4> draws(const std::vector<pv_line_t> &lines, int spread, int seeds) {
    std::array<int, 4> count{};
    for (int s = 0; s < seeds; s++) count[pick_line(lines.data(), static_cast<int>(lines.size()), spread, s)]++;
    return count;
}

TEST(Strength, AnswerDrawnWithOddsFallingBelowTheBest) {
    const std::vector<pv_line_t> lines = lines_scoring({50, 50 - 69, 50 - 138, -29990});
    const std::array<int, 4> c = draws(lines, 100, 20000);
    // Odds 1 : e^-0.69 : e^-1.38 : 0, about 4 : 2 : 1 : 0.
    EXPECT_NEAR(c[0] / 20000.0, 4 / 7.0, 0.02);
    EXPECT_NEAR(c[1] / 20000.0, 2 / 7.0, 0.02);
    EXPECT_NEAR(c[2] / 20000.0, 1 / 7.0, 0.02);
    EXPECT_EQ(c[3], 0);  // a line that is mated is never played beside one that is not
    // The same seed draws the same line.
    for (int s = 0; s < 50; s++) EXPECT_EQ(pick_line(lines.data(), 4, 100, s), pick_line(lines.data(), 4, 100, s));
    // No spread, or a single line: always the best.
    EXPECT_EQ(draws(lines, 0, 500)[0], 500);
    EXPECT_EQ(draws(lines_scoring({10}), 300, 500)[0], 500);
    // Lines of equal score are equally likely.
    const std::array<int, 4> even = draws(lines_scoring({0, 0, 0, 0}), 30, 20000);
    for (int n : even) EXPECT_NEAR(n / 20000.0, 0.25, 0.02);
}

TEST(Strength, AnswerHeldForHalfTheShortestSoftLimitUpToThreeSeconds) {
    const uint64_t checkpoints[10] = {376, 400, 450, 500, 550, 600, 650, 700, 750, 800};
    EXPECT_EQ(answer_delay(checkpoints), 188u);
    const uint64_t none[10] = {};
    EXPECT_EQ(answer_delay(none), 0u);
    const uint64_t hour[10] = {71956, 80000, 90000, 100000, 110000, 120000, 130000, 140000, 150000, 160000};
    EXPECT_EQ(answer_delay(hour), 3000u);
}

}  // namespace
