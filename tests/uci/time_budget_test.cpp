// The time budget of a go command, and how a go line is read into it.
#include "uci/time_budget.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "board/types.h"
#include "uci/go.h"

namespace {

struct budget_case_t {
    const char *line;  // after "go", White to move
    int max_depth;
    uint64_t max_time;
    std::vector<uint64_t> checkpoints;  // empty: all ten 0
};

TEST(TimeBudget, CasesFromGoLines) {
    const std::vector<uint64_t> none;
    const budget_case_t cases[] = {
        {"wtime 60000 btime 60000\n", 99, 19640, {1178, 1361, 1544, 1727, 1910, 2094, 2277, 2460, 2643, 2827}},
        {"wtime 10000 btime 10000 winc 100 binc 100 movestogo 10\n",
         99,
         3240,
         {521, 602, 683, 764, 845, 926, 1007, 1088, 1169, 1250}},
        {"wtime 30000 movestogo 1\n",
         99,
         28920,
         {14460, 16709, 18958, 21208, 23457, 25706, 27955, 28920, 28920, 28920}},
        // Nothing, infinite, or only the other side's clock: stop after the first depth-4 move.
        {"\n", 99, 0, none},
        {"infinite\n", 99, 0, none},
        {"btime 5000\n", 99, 0, none},
        {"movetime 1000\n", 99, 920, none},
        {"movetime 50\n", 99, 1, none},
        {"depth 150\n", 99, 1ULL << 30, none},
        {"depth 3 movetime 100\n", 3, 1ULL << 30, none},
        // Values that make no sense count as not given.
        {"movetime -5\n", 99, 0, none},
        {"depth -3 movetime 200\n", 99, 120, none},
        {"wtime 10000 winc -100000 movestogo -3\n", 99, 3140, {188, 217, 246, 275, 304, 334, 363, 392, 421, 451}},
        // A keyword without its value, last on the line.
        {"wtime 10000 movetime\n", 99, 3140, {188, 217, 246, 275, 304, 334, 363, 392, 421, 451}},
    };
    for (const budget_case_t &c : cases) {
        const time_budget_t b = compute_time_budget(parse_go(c.line, WHITE));
        EXPECT_EQ(b.max_depth, c.max_depth) << c.line;
        EXPECT_EQ(b.max_time, c.max_time) << c.line;
        for (int j = 0; j < 10; j++)
            EXPECT_EQ(b.time_checkpoints[j], c.checkpoints.empty() ? 0 : c.checkpoints[j]) << c.line << " j=" << j;
    }
}

// Clocks and increments near the int range neither wrap nor go negative.
TEST(TimeBudget, HugeValuesStayFinite) {
    go_request_t go{INT_MAX, INT_MAX, 0, 0, 0};
    const time_budget_t b = compute_time_budget(go);
    EXPECT_EQ(b.max_time, static_cast<uint64_t>(INT_MAX) - 1080);
    for (uint64_t c : b.time_checkpoints) EXPECT_LE(c, b.max_time);
    go = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    const time_budget_t n = compute_time_budget(go);
    EXPECT_EQ(n.max_time, 0u);
    EXPECT_EQ(n.max_depth, 99);
}

struct parse_case_t {
    const char *line;
    int side;
    go_request_t expected;  // time, inc, movestogo, depth, movetime
};

TEST(GoLine, TokensAndValues) {
    const parse_case_t cases[] = {
        {"wtime 1000 btime 2000 winc 10 binc 20 movestogo 5\n", WHITE, {1000, 10, 5, 0, 0}},
        {"wtime 1000 btime 2000 winc 10 binc 20 movestogo 5\n", BLACK, {2000, 20, 5, 0, 0}},
        {"depth 7\n", WHITE, {0, 0, 0, 7, 0}},
        {"infinite searchmoves e2e4 nodes 100 mate 3 movetime 77\n", WHITE, {0, 0, 0, 0, 77}},
        {"depth 99999999999 movetime 5x\n", WHITE, {0, 0, 0, INT_MAX, 5}},
        {"wtime -50 winc -5 movestogo -1 movetime -9\n", WHITE, {0, 0, 0, 0, 0}},
        {"depth abc\n", WHITE, {0, 0, 0, 0, 0}},
        {"depth\n", WHITE, {0, 0, 0, 0, 0}},
        {"depth", WHITE, {0, 0, 0, 0, 0}},
        {"movetime  300\r\n", WHITE, {0, 0, 0, 0, 300}},
        // A value is read whole, however many leading zeros it has.
        {"depth 00000000000000000000000000000007\n", WHITE, {0, 0, 0, 7, 0}},
        {"wtime 000000000000000000000000000000000000000000005000 winc +25\n", WHITE, {5000, 25, 0, 0, 0}},
        {"movetime 000000000000000000000000000000000000000000000000099999999999\n", WHITE, {0, 0, 0, 0, INT_MAX}},
        {"", WHITE, {0, 0, 0, 0, 0}},
    };
    for (const parse_case_t &c : cases) {
        const go_request_t g = parse_go(c.line, c.side);
        EXPECT_EQ(g.time, c.expected.time) << c.line;
        EXPECT_EQ(g.inc, c.expected.inc) << c.line;
        EXPECT_EQ(g.movestogo, c.expected.movestogo) << c.line;
        EXPECT_EQ(g.depth, c.expected.depth) << c.line;
        EXPECT_EQ(g.movetime, c.expected.movetime) << c.line;
    }
}

}  // namespace

namespace {

bool same_budget(const time_budget_t &a, const time_budget_t &b) {
    if (a.max_depth != b.max_depth || a.max_time != b.max_time || a.hard_limit_depth != b.hard_limit_depth)
        return false;
    for (int j = 0; j < 10; j++)
        if (a.time_checkpoints[j] != b.time_checkpoints[j]) return false;
    return true;
}

// The Move Overhead comes off the side to move's clock before the budget and its reserve
// are computed: 900 on a clock of 1000 gives the budget of a clock of 100.
TEST(MoveOverhead, TakenOffTheClockBeforeTheBudget) {
    struct overhead_case_t {
        const char *line;
        int side, overhead;
        const char *as;  // the line whose budget it gets without an overhead
    };
    const overhead_case_t cases[] = {
        {"wtime 1000 btime 1000\n", WHITE, 900, "wtime 100 btime 100\n"},
        {"wtime 1000 btime 1000\n", BLACK, 900, "wtime 100 btime 100\n"},
        {"wtime 60000 btime 20 winc 500\n", WHITE, 300, "wtime 59700 winc 500\n"},
        {"wtime 20 btime 60000 binc 500\n", BLACK, 300, "btime 59700 binc 500\n"},
        {"wtime 30000 movestogo 1\n", WHITE, 5000, "wtime 25000 movestogo 1\n"},
        // Not below 0: a clock of 0 is one within its reserve.
        {"wtime 1000\n", WHITE, 5000, "wtime 0\n"},
        {"wtime 100\n", WHITE, 0, "wtime 100\n"},
        // No clock, a depth or a move time: nothing to take it off.
        {"\n", WHITE, 900, "\n"},
        {"movetime 1000\n", WHITE, 900, "movetime 1000\n"},
        {"depth 7 wtime 1000\n", WHITE, 900, "depth 7 wtime 100\n"},
    };
    for (const overhead_case_t &c : cases) {
        go_request_t go = parse_go(c.line, c.side);
        take_move_overhead(go, c.overhead);
        EXPECT_TRUE(same_budget(compute_time_budget(go), compute_time_budget(parse_go(c.as, c.side))))
            << c.line << " overhead " << c.overhead;
    }
    go_request_t go = parse_go("wtime 1000 btime 1000\n", WHITE);
    take_move_overhead(go, 900);
    EXPECT_EQ(go.time, 100);
    EXPECT_TRUE(go.time_given);
    EXPECT_EQ(compute_time_budget(go).max_time, 5u);
}

}  // namespace
