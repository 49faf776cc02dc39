// Perft over the suite of positions with known counts, with and without the cross-check
// of the checks-and-captures list; bulk counting against full generation.
#include "movegen/perft_suite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board/make_move.h"
#include "movegen/checks_and_material.h"
#include "movegen/legality.h"
#include "movegen/movegen_helpers.h"
#include "movegen/perft.h"
#include "movegen/position_moves.h"

namespace {

// Each position is counted to the deepest depth whose count stays within this budget.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t LEAF_BUDGET = 150000;
#else
constexpr uint64_t LEAF_BUDGET = 3000000;
#endif

uint64_t full_count(const position_t &pos) {
    move_t list[MAX_MOVES];
    int count;
    pseudo_legal_moves(pos, list, &count);
    uint64_t n = 0;
    for (int i = 0; i < count; i++) n += legal_move(pos, list[i]);
    return n;
}

class perft_suite_test : public testing::TestWithParam<suite_row_t> {};

TEST_P(perft_suite_test, counts_match) {
    const suite_row_t &row = GetParam();
    ASSERT_FALSE(row.counts.empty());
    auto sd = new_record();
    set_up(*sd, row.fen);
    int deepest = 1;
    while (deepest < static_cast<int>(row.counts.size()) && row.counts[deepest] <= LEAF_BUDGET) deepest++;
    for (int depth = 1; depth <= deepest; depth++)
        EXPECT_EQ(perft(sd.get(), depth, 0), row.counts[depth - 1]) << row.fen << " depth " << depth;
    EXPECT_EQ(perft(sd.get(), deepest, 1), row.counts[deepest - 1]) << row.fen << " cross-checked, depth " << deepest;
    EXPECT_EQ(sd->pos, &sd->pos_stack[0]);
    EXPECT_EQ(sd->hash_keys_top, 0);
}

// The last ply counted in bulk equals the moves generated and accepted by legal_move,
// at the position and at each position one move away.
TEST_P(perft_suite_test, bulk_count_agrees_with_generation) {
    auto sd = new_record();
    const position_t &root = set_up(*sd, GetParam().fen);
    EXPECT_EQ(full_count(root), GetParam().counts[0]);
    move_t list[MAX_MOVES];
    int count;
    pseudo_legal_moves(root, list, &count);
    for (int i = 0; i < count; i++) {
        if (!legal_move(root, list[i])) continue;
        make_move(sd.get(), list[i]);
        const position_t &p = *sd->pos;
        EXPECT_EQ(perft(sd.get(), 1, 0), full_count(p)) << GetParam().fen << " after " << move_text(list[i]);
        if (!p.in_check && !p.pinned && p.ep_sq == NO_SQUARE) {
            EXPECT_EQ(bulk_count(p), full_count(p)) << GetParam().fen << " after " << move_text(list[i]);
        }
        undo_move(sd.get());
    }
}

INSTANTIATE_TEST_SUITE_P(suite, perft_suite_test, testing::ValuesIn(read_suite()),
                         [](const testing::TestParamInfo<suite_row_t> &info) {
                             return "line_" + std::to_string(info.param.line);
                         });

// The checks-and-captures list never holds castling, so a castling that checks would fail
// the cross-check at its node; the cross-check leaves castling out and the count stands.
TEST(perft_cross_check, castling_that_checks_keeps_the_count) {
    auto sd = new_record();
    const position_t &pos = set_up(*sd, "5k2/8/8/8/8/8/8/4K2R w K -");
    move_t list[MAX_MOVES];
    int count;
    checks_and_material_moves(pos, list, &count);
    for (int i = 0; i < count; i++) EXPECT_NE(move_text(list[i]), "e1g1");
    EXPECT_EQ(perft(sd.get(), 2, 0), 66u);
    EXPECT_EQ(perft(sd.get(), 2, 1), 66u);
    EXPECT_EQ(perft(sd.get(), 4, 1), 6399u);
}

// Counts of positions a FEN can set up but no game reaches: no king, the side not to move
// in check, pawns on the first and last ranks. Nothing may be read outside a table.
TEST(perft_odd_positions, count_without_faults) {
    struct odd_case_t {
        const char *fen;
        std::vector<uint64_t> counts;
        bool cross_check;  // false where the side not to move stands in check already, so
                           // every quiet move "gives check" and the cross-check cannot hold
    };
    const odd_case_t cases[] = {
        {"8/8/8/8/8/8/8/K7 w - -", {3, 0}, true},      // Black has no king: after any move, no move
        {"k7/8/8/8/8/8/8/R7 w - -", {0, 0}, true},     // White has no king: no legal move
        {"8/8/8/8/8/8/8/8 w - -", {0}, true},          // an empty board
        {"P3k2P/8/8/8/8/8/8/p3K2p w - -", {5}, true},  // pawns on the last ranks cannot move
        {"P3k2P/8/8/8/8/8/8/p3K2p b - -", {5}, true},
        {"4k3/8/8/8/8/8/8/P3K3 w - -", {6}, true},   // a pawn on its first rank steps once
        {"8/8/8/3k4/3K4/8/8/8 w - -", {}, true},     // the kings touch
        {"4k3/4R3/8/8/8/8/8/4K3 w - -", {}, false},  // Black's king can be taken
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", {20, 400}, true},
    };
    auto sd = new_record();
    for (const odd_case_t &c : cases) {
        const position_t &pos = set_up(*sd, c.fen);
        for (size_t d = 0; d < c.counts.size(); d++)
            EXPECT_EQ(perft(sd.get(), static_cast<int>(d + 1), 0), c.counts[d]) << c.fen;
        EXPECT_EQ(perft(sd.get(), 1, 0), full_count(pos)) << c.fen;
        for (int depth = 1; depth <= 4; depth++) {
            uint64_t n = perft(sd.get(), depth, 0);
            if (c.cross_check) {
                EXPECT_EQ(perft(sd.get(), depth, 1), n) << c.fen << " depth " << depth;
            }
        }
        EXPECT_EQ(sd->pos, &sd->pos_stack[0]);
    }
}

}  // namespace
