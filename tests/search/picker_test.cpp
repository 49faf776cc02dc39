// The staged move picker, its scores and the history, killer and counter-move updates.
#include "search/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "movegen/movegen_helpers.h"
#include "movegen/quiet_moves.h"
#include "search/history.h"
#include "search/search_fixture.h"

namespace {

struct handed_out_t {
    std::string move;
    int stage;
};

// Every move a picker hands out, with the stage it came from (-1 for the hash move).
std::vector<handed_out_t> pick_all(search_data_t *sd, int save_bad, move_t hash_move, int with_checks = 0) {
    move_picker_t p;
    init_picker(p, *sd->pos, save_bad, with_checks);
    std::vector<handed_out_t> out;
    while (move_t m = next_move(sd, p, hash_move, 0, 0, 0)) {
        bool first_hash = out.empty() && (m & 0xfff) == (hash_move & 0xfff);
        out.push_back({move_text(m), first_hash ? -1 : p.stage});
    }
    return out;
}

int16_t score_of(move_t word) {
    return static_cast<int16_t>(word >> 16);
}

// White: Ke1, Qd1, Pe4; Black: Ke8, Pd5 defended by Pc6. exd5 wins nothing and loses
// nothing; Qxd5 loses the queen for a pawn. Black's last move was Kg8-e8.
struct PickerTest : testing::Test {
    search_record_t sd{"4k3/8/2p5/3p4/4P3/8/8/3QK3 w - -"};
    void SetUp() override {
        sd->pos->move = move_of("g8e8");
        sd->killer_moves[0][0] = move_of("e4e5");
        sd->killer_moves[0][1] = move_of("d1d3");
        sd->counter_moves[BLACK * 8 + KING][4] = move_of("e1d2");
    }
};

TEST_F(PickerTest, StagesComeInOrderAndTheHashMoveOnlyFirst) {
    std::vector<handed_out_t> out = pick_all(sd.get(), 1, move_of("d1a4"));
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(out[0].move, "d1a4");
    EXPECT_EQ(out[0].stage, -1);
    EXPECT_EQ(out[1].move, "e4d5");
    EXPECT_EQ(out[1].stage, STAGE_CAPTURES);
    EXPECT_EQ(out[2].move, "e4e5");
    EXPECT_EQ(out[2].stage, STAGE_KILLER_1);
    EXPECT_EQ(out[3].move, "d1d3");
    EXPECT_EQ(out[3].stage, STAGE_KILLER_2);
    EXPECT_EQ(out[4].move, "e1d2");
    EXPECT_EQ(out[4].stage, STAGE_COUNTER);
    EXPECT_EQ(out.back().move, "d1d5");
    EXPECT_EQ(out.back().stage, STAGE_BAD_CAPTURES);

    // With empty tables every quiet move scores 16384, so they come by origin, then
    // destination, highest first; killers, counter and hash move are not repeated.
    std::vector<std::string> quiets;
    for (const handed_out_t &h : out)
        if (h.stage == STAGE_QUIETS) quiets.push_back(h.move);
    std::vector<std::string> expected;
    move_t list[MAX_MOVES];
    int cnt;
    quiet_moves(*sd->pos, list, &cnt);
    std::sort(list, list + cnt, [](move_t x, move_t y) { return (x & 0xfff) > (y & 0xfff); });
    for (int i = 0; i < cnt; i++) {
        std::string t = move_text(list[i]);
        if (t != "d1a4" && t != "e4e5" && t != "d1d3" && t != "e1d2") expected.push_back(t);
    }
    EXPECT_EQ(quiets, expected);
    EXPECT_EQ(out.size(), 5 + expected.size() + 1);
}

// Once late-move pruning marks the node, the quiet stage comes in the order the generator
// listed it: only the move taken before the mark was selected as the best (and swapped to
// the front).
TEST_F(PickerTest, LateMoveMarkHandsOutTheRestOfTheQuietsInListOrder) {
    move_t list[MAX_MOVES];
    int cnt;
    quiet_moves(*sd->pos, list, &cnt);
    std::vector<move_t> expected;
    for (int i = 0; i < cnt; i++) {
        const std::string t = move_text(list[i]);
        if (t != "e4e5" && t != "d1d3" && t != "e1d2") expected.push_back(list[i] & 0xfff);
    }
    ASSERT_GT(expected.size(), 3u);
    std::iter_swap(expected.begin(), std::max_element(expected.begin(), expected.end()));
    ASSERT_FALSE(std::is_sorted(expected.begin() + 1, expected.end(), std::greater<move_t>()))
        << "list order and best-first order must differ for this test";

    move_picker_t p;
    init_picker(p, *sd->pos, 1);
    std::vector<move_t> quiets;
    int mark = 0;
    while (move_t m = next_move(sd.get(), p, 0, 0, 0, mark)) {
        if (p.stage != STAGE_QUIETS) continue;
        quiets.push_back(m & 0xfff);
        mark = 1;
    }
    EXPECT_EQ(quiets, expected);
}

// A long quiet list with scores of every kind (many equal, so that the move bits decide):
// whatever the number of moves selected as the best before the late-move mark, the stage
// comes out as selection with exchange would hand it out, the best of the rest swapped to
// the front each time and the rest then in the order the exchanges left it.
TEST(PickerSelection, EveryMarkPlaceAgreesWithSelectionByExchange) {
    search_record_t sd{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"};
    std::mt19937 random(77);
    for (auto &row : sd->history)
        for (uint32_t &v : row) v = random() % 3 ? random() % 64 : 0;
    for (auto &row : sd->bad_history)
        for (uint32_t &v : row) v = random() % 2 ? random() % 64 : 0;
    move_t list[MAX_MOVES];
    int cnt;
    quiet_moves(*sd->pos, list, &cnt);
    for (int i = 0; i < cnt; i++) list[i] = (list[i] & 0xfff) | QUIET_MARK | history_score(sd.get(), list[i]) << 16;
    ASSERT_GE(cnt, 30);

    for (int marked_after = 0; marked_after <= cnt; marked_after++) {
        std::vector<move_t> expected(list, list + cnt);
        for (int i = 0; i < marked_after; i++) {
            int best = i;
            for (int j = i + 1; j < cnt; j++)
                if (static_cast<int32_t>(expected[j]) > static_cast<int32_t>(expected[best])) best = j;
            std::swap(expected[i], expected[best]);
        }
        move_picker_t p;
        init_picker(p, *sd->pos, 1);
        std::vector<move_t> quiets;
        while (move_t m = next_move(sd.get(), p, 0, 0, 0, static_cast<int>(quiets.size()) >= marked_after))
            if (p.stage == STAGE_QUIETS) quiets.push_back(m);
        ASSERT_EQ(quiets, expected) << "mark after " << marked_after << " moves";
    }
}

TEST_F(PickerTest, WithoutSaveBadOnlyTheGoodCapturesComeOut) {
    std::vector<handed_out_t> out = pick_all(sd.get(), 0, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].move, "e4d5");
}

TEST_F(PickerTest, UnusableKillersAndACounterEqualToAKillerAreSkipped) {
    sd->killer_moves[0][0] = move_of("e4e3");  // a backward pawn step is no move here
    sd->counter_moves[BLACK * 8 + KING][4] = move_of("d1d3");
    std::vector<handed_out_t> out = pick_all(sd.get(), 1, 0);
    for (const handed_out_t &h : out) {
        EXPECT_NE(h.stage, STAGE_KILLER_1) << h.move;
        EXPECT_NE(h.stage, STAGE_COUNTER) << h.move;
    }
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const handed_out_t &h) { return h.move == "d1d3"; }), 1);
}

TEST_F(PickerTest, CutOffRewardsTheMoveAndBlamesTheQuietsTriedBeforeIt) {
    sd->killer_moves[0][0] = sd->killer_moves[0][1] = 0;
    sd->counter_moves[BLACK * 8 + KING][4] = 0;
    const move_t hash_move = move_of("d1a4") | QUIET_MARK;
    move_picker_t p;
    init_picker(p, *sd->pos, 1);
    std::vector<move_t> quiets;
    while (quiets.size() < 3) {
        move_t m = next_move(sd.get(), p, hash_move, 0, 0, 0);
        ASSERT_NE(m, 0u);
        if (p.stage == STAGE_QUIETS) quiets.push_back(m);
    }
    update_quiet_cutoff(sd.get(), p, quiets[2], hash_move, 0, 5);
    auto hist = [&](move_t m) { return sd->history[sd->pos->board[move_from(m)]][move_to(m)]; };
    auto bad = [&](move_t m) { return sd->bad_history[sd->pos->board[move_from(m)]][move_to(m)]; };
    EXPECT_EQ(hist(quiets[2]), 25u);
    EXPECT_EQ(bad(quiets[2]), 0u);
    EXPECT_EQ(bad(quiets[0]), 25u);
    EXPECT_EQ(bad(quiets[1]), 25u);
    EXPECT_EQ(bad(hash_move), 25u);
    EXPECT_EQ(sd->killer_moves[0][0], quiets[2]);
    EXPECT_EQ(sd->counter_moves[BLACK * 8 + KING][4], quiets[2]);
    // A capture that cuts off changes nothing.
    move_t capture = move_of("e4d5");
    update_quiet_cutoff(sd.get(), p, capture, 0, 0, 5);
    EXPECT_EQ(sd->killer_moves[0][0], quiets[2]);
}

TEST_F(PickerTest, KillerEqualToTheNewerSlotLeavesBothSlots) {
    const move_t a = move_of("e4e5") | QUIET_MARK, b = move_of("d1d3") | QUIET_MARK;
    sd->killer_moves[0][0] = a;
    sd->killer_moves[0][1] = b;
    update_hash_cutoff(sd.get(), a | 0x12340000u, BOUND_LOWER, 0, 3);
    EXPECT_EQ(sd->killer_moves[0][0], a);
    EXPECT_EQ(sd->killer_moves[0][1], b);
    const move_t c = move_of("e1f1") | QUIET_MARK;
    update_hash_cutoff(sd.get(), c, BOUND_LOWER, 0, 3);
    EXPECT_EQ(sd->killer_moves[0][0], c);
    EXPECT_EQ(sd->killer_moves[0][1], a);
    // An upper bound blames the move; an exact one does nothing.
    update_hash_cutoff(sd.get(), b, BOUND_UPPER, 0, 3);
    EXPECT_EQ(sd->bad_history[WHITE * 8 + QUEEN][move_to(b)], 9u);
    update_hash_cutoff(sd.get(), b, BOUND_EXACT, 0, 3);
    EXPECT_EQ(sd->bad_history[WHITE * 8 + QUEEN][move_to(b)], 9u);
}

TEST_F(PickerTest, HistoryPassing16383HalvesBothTables) {
    const move_t m = move_of("e4e5");
    sd->history[WHITE * 8 + PAWN][move_to(m)] = 16000;
    sd->history[1][1] = 7;
    sd->bad_history[2][2] = 5;
    add_to_history(sd.get(), m, 400);
    EXPECT_EQ(sd->history[WHITE * 8 + PAWN][move_to(m)], 8200u);
    EXPECT_EQ(sd->history[1][1], 3u);
    EXPECT_EQ(sd->bad_history[2][2], 2u);
}

TEST_F(PickerTest, NoCounterMoveAtTheRootOrAfterANullMove) {
    sd->pos->move = 0;
    set_counter_move(sd.get(), move_of("e1f1"));
    make_null_move(sd.get());
    set_counter_move(sd.get(), move_of("e8f8"));
    for (const auto &row : sd->counter_moves)
        for (move_t c : row) EXPECT_TRUE(c == 0 || c == move_of("e1d2"));
}

struct score_case_t {
    const char *fen;
    const char *move;
    int history, bad_history;
    int score;
    bool quiet;
};

TEST(EvalAllMoves, ScoresByVictimAttackerAndHistory) {
    const score_case_t cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - -", "e4d5", 0, 0, 12 * 32 + 16 - 0, false},
        {"4k3/8/8/3p4/8/8/8/3QK3 w - -", "d1d5", 0, 0, 8 * 32 + 16 - 4, false},
        {"4k3/8/8/2pP4/8/8/8/4K3 w - c6", "d5c6", 0, 0, 16, false},
        {"4k3/8/8/8/2pP4/8/8/4K3 b - d3", "c4d3", 0, 0, 8, false},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", 0, 0, 1, false},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", 0, 0, 1, false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", 0, 0, 0, true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", 3, 4, -8192, true},
    };
    for (const score_case_t &c : cases) {
        search_record_t sd{c.fen};
        move_t m = move_of(c.move);
        sd->history[sd->pos->board[move_from(m)]][move_to(m)] = c.history;
        sd->bad_history[sd->pos->board[move_from(m)]][move_to(m)] = c.bad_history;
        eval_all_moves(sd.get(), &m, 1);
        EXPECT_EQ(score_of(m), c.score) << c.fen << " " << c.move;
        EXPECT_EQ((m & QUIET_MARK) != 0, c.quiet) << c.fen << " " << c.move;
        EXPECT_EQ(move_text(m), c.move);
    }
}

TEST(CaptureStage, EnPassantComesFirstThenVictimsByValue) {
    search_record_t sd{"4k3/8/8/2pP3q/8/8/8/4K2R w - c6"};
    std::vector<handed_out_t> out = pick_all(sd.get(), 0, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].move, "d5c6");
    EXPECT_EQ(out[1].move, "h1h5");
}

// The quiescence search's first ply: a quiet check comes out unless it loses material.
TEST(CaptureStage, FirstQuiescencePlyListsSafeQuietChecks) {
    search_record_t sd{"4k3/8/8/8/8/8/8/R3K1N1 w - -"};
    std::vector<handed_out_t> out = pick_all(sd.get(), 0, 0, 1);
    std::vector<std::string> moves;
    for (const handed_out_t &h : out) moves.push_back(h.move);
    EXPECT_EQ(moves, std::vector<std::string>{"a1a8"});
    // Both knight checks land on squares the e7 pawn attacks.
    search_record_t guarded{"4k3/4p3/8/8/4N3/8/8/4K3 w - -"};
    EXPECT_TRUE(pick_all(guarded.get(), 0, 0, 1).empty()) << "a knight check onto a pawn-guarded square came out";
}

}  // namespace
