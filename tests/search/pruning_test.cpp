// Forward pruning and the singular extension: the thresholds of each rule, the nodes they
// apply to, and a stopped search that leaves the position stack where it was.
#include "search/pruning.h"

#include <gtest/gtest.h>

#include <thread>

#include "board/clock.h"
#include "board/make_move.h"
#include "eval/eval.h"
#include "movegen/movegen_helpers.h"
#include "search/pvs.h"
#include "search/qsearch.h"
#include "search/search_fixture.h"
#include "search/syzygy.h"
#include "search/uci_info.h"

namespace {

constexpr int INF = 30000;
constexpr const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char *KING_AND_PAWNS = "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - -";
constexpr const char *IN_CHECK = "4k3/8/8/8/1b6/8/8/R2QK3 w - -";
constexpr const char *MIDDLEGAME = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -";

TEST(PruningRules, ThresholdsByDepth) {
    EXPECT_TRUE(razoring_applies(3, 299, 500));  // E = beta - 201
    EXPECT_FALSE(razoring_applies(3, 300, 500));
    EXPECT_FALSE(razoring_applies(4, -1000, 500));
    EXPECT_TRUE(reverse_futility_applies(5, 1000, 600));  // E = beta + 400
    EXPECT_FALSE(reverse_futility_applies(5, 999, 600));
    EXPECT_TRUE(reverse_futility_applies(6, 480, 0));
    EXPECT_FALSE(reverse_futility_applies(7, 5000, 0));
    EXPECT_TRUE(null_move_applies(2, 0, 0));
    EXPECT_FALSE(null_move_applies(1, 1000, 0));
    EXPECT_FALSE(null_move_applies(5, -1, 0));
    EXPECT_EQ(null_move_depth(8), 2);
    EXPECT_EQ(null_move_depth(5), 0);  // the quiescence search
    EXPECT_EQ(null_move_depth(12), 5);
    const int limits[] = {2, 3, 5, 9, 17, 33, 65, 129};
    for (int depth = 1; depth <= 8; depth++) {
        EXPECT_FALSE(late_move_prunable(depth, limits[depth - 1])) << depth;
        EXPECT_TRUE(late_move_prunable(depth, limits[depth - 1] + 1)) << depth;
    }
    EXPECT_FALSE(late_move_prunable(9, 250));
    EXPECT_FALSE(losing_capture_prunable(2, -200));
    EXPECT_TRUE(losing_capture_prunable(2, -201));
    EXPECT_TRUE(losing_capture_prunable(6, -601));
    EXPECT_FALSE(losing_capture_prunable(7, -5000));
    EXPECT_TRUE(is_mate_score(29864));
    EXPECT_FALSE(is_mate_score(29863));
    EXPECT_TRUE(is_mate_score(-29880));
    EXPECT_FALSE(is_mate_score(-29879));
}

enum outcome_e { RETURNS_E, RAZORED, MOVE_LOOP };

struct node_rule_case_t {
    const char *name;
    const char *fen;
    int pv, null_ok, depth;
    int estimate;  // planted as the entry's score, so E is exactly this
    int alpha, beta;
    outcome_e outcome;
};

// Node-level rules with E fixed through an evaluation entry. Reverse futility returns E
// without a move; razoring returns what the quiescence search returns, at its cost; the
// rest reach the move loop and its moves.
TEST(NodePruning, WhichNodesPruneAndHow) {
    const node_rule_case_t cases[] = {
        {"razoring_below_beta_minus_200", START, 0, 1, 3, 299, 499, 500, RAZORED},
        {"no_razoring_at_beta_minus_200", START, 0, 1, 3, 300, 499, 500, MOVE_LOOP},
        {"no_razoring_at_depth_4", START, 0, 1, 4, -1000, 499, 500, MOVE_LOOP},
        {"razoring_with_king_and_pawns", KING_AND_PAWNS, 0, 1, 3, 299, 499, 500, RAZORED},
        {"reverse_futility_at_beta_plus_400", START, 0, 1, 5, 1000, 599, 600, RETURNS_E},
        {"null_move_at_beta_plus_399", START, 0, 1, 5, 1000, 600, 601, MOVE_LOOP},
        {"no_reverse_futility_with_king_and_pawns", KING_AND_PAWNS, 0, 1, 5, 1000, 599, 600, MOVE_LOOP},
        {"nothing_when_beta_is_a_mate_score", START, 0, 1, 5, -29400, -29901, -29900, MOVE_LOOP},
        {"nothing_in_check", IN_CHECK, 0, 1, 5, 1000, 599, 600, MOVE_LOOP},
        {"nothing_in_a_pv_node", START, 1, 1, 3, 1000, 0, 600, MOVE_LOOP},
        {"nothing_without_null_ok", START, 0, 0, 5, 1000, 599, 600, MOVE_LOOP},
    };
    const int ply = 1;
    shared_search_info.done = 0;
    for (const node_rule_case_t &c : cases) {
        search_record_t ref{c.fen};
        const int q = qsearch(ref.get(), c.alpha, c.beta, 0, ply);
        const uint64_t q_nodes = ref->nodes;

        search_record_t sd{c.fen};
        hash_store.age = 1;
        hash_save_eval(sd.get(), ply, c.estimate);
        const int r = pvs(sd.get(), 0, c.pv, c.alpha, c.beta, c.depth, ply, c.null_ok, 0);
        switch (c.outcome) {
            case RETURNS_E:
                EXPECT_EQ(r, c.estimate) << c.name;
                EXPECT_EQ(sd->nodes, 0u) << c.name;
                break;
            case RAZORED:
                ASSERT_LT(q, c.beta) << c.name;
                EXPECT_EQ(r, q) << c.name;
                EXPECT_EQ(sd->nodes, q_nodes) << c.name;
                break;
            case MOVE_LOOP:
                EXPECT_NE(r, c.estimate) << c.name;
                EXPECT_GT(sd->nodes, q_nodes) << c.name;
                break;
        }
        EXPECT_EQ(sd->pos, &sd->pos_stack[0]) << c.name;
    }
}

// Where the tables are probed their wins and losses are proven scores, as mates are: a null
// move that finds one after its pass returns beta, not the unproven win; no node rule runs
// for a beta in the band; and no hash move with such a score is tested for singularity.
// Without tables the band's scores are plain scores, as they always were.
TEST(NodePruning, TablebaseScoresAreProvenAsMatesAre) {
    const int saved = tb_probe_men;
    const int ply = 1, beta = 100, depth = 9;
    shared_search_info.done = 0;
    for (const int probe_men : {4, 0}) {
        tb_probe_men = probe_men;
        search_record_t sd{START}, passed{START};
        hash_store.age = 1;
        // The node's estimate is beta: only the null move applies at this depth. After the
        // pass the opponent's position is a tablebase loss, found deeper than needed.
        hash_save_eval(sd.get(), ply, beta);
        make_null_move(passed.get());
        hash_save(passed.get(), ply + 1, 0, -(TB_WIN - 5), 20, BOUND_EXACT);
        EXPECT_EQ(pvs(sd.get(), 0, 0, beta - 1, beta, depth, ply, 1, 0), probe_men ? beta : TB_WIN - 5) << probe_men;
        EXPECT_EQ(sd->pos, &sd->pos_stack[0]);

        // A beta in the band, with an estimate above it by more than reverse futility's
        // margin at depth 1: the rule returns the estimate without tables only.
        search_record_t band{START};
        hash_store.age = 1;
        hash_save_eval(band.get(), ply, TB_WIN - 1);
        const int r = pvs(band.get(), 0, 0, TB_WIN_MIN + 9, TB_WIN_MIN + 10, 1, ply, 1, 0);
        EXPECT_EQ(r == TB_WIN - 1, probe_men == 0) << probe_men << ": " << r;
        EXPECT_EQ(singular_candidate(8, BOUND_LOWER, 8, TB_WIN - 5), probe_men == 0) << probe_men;
    }
    tb_probe_men = saved;
}

// With only a king and a pawn against a queen, no null move or reverse futility, but the
// pawn's capture of the queen refutes beta + 80 at four plies less: ProbCut returns its score.
TEST(NodePruning, ProbCutWithKingAndPawn) {
    const char *fen = "4k3/8/8/8/8/2q5/1P6/7K w - -";
    const int beta = -200, rb = beta + 80, depth = 5, ply = 1;
    shared_search_info.done = 0;
    search_record_t ref{fen};
    make_move(ref.get(), move_of("b2c3"));
    const int expected = -pvs(ref.get(), 0, 0, -rb, -rb + 1, depth - 4, ply + 1, 1, 0);
    ASSERT_GE(expected, rb);

    search_record_t sd{fen};
    EXPECT_EQ(pvs(sd.get(), 0, 0, beta - 1, beta, depth, ply, 1, 0), expected);
}

// At depth 1 a node makes two moves and then one more: every later quiet move that gives
// no check is skipped. The root, at the same depth, searches all twenty.
TEST(MovePruning, LateMovesBelowTheRootOnly) {
    shared_search_info.done = 0;
    search_record_t node{START};
    pvs(node.get(), 0, 1, -INF, INF, 1, 1, 1, 0);
    EXPECT_EQ(node->nodes, 3u);

    search_record_t root{START};
    progress_output = false;  // the root publishes its moves
    pvs(root.get(), 1, 1, -INF, INF, 1, 0, 0, 0);
    progress_output = true;
    EXPECT_EQ(root->nodes, 20u);
}

struct move_rule_case_t {
    const char *name;
    int stage;
    int depth, searched;
    const char *move;
    int see;  // for a set-aside losing capture
    bool pruned;
    int late_mark;
};

TEST(MovePruning, LateQuietsAndLosingCapturesUnlessTheyGiveCheck) {
    // Ra1a2 and Qd1xb3 give no check; Qd1d7 and Ra1xa8 do.
    const move_rule_case_t cases[] = {
        {"quiet_after_5_at_depth_3", STAGE_QUIETS, 3, 5, "a1a2", 0, false, 0},
        {"quiet_after_6_at_depth_3", STAGE_QUIETS, 3, 6, "a1a2", 0, true, 1},
        {"checking_quiet_after_6_at_depth_3", STAGE_QUIETS, 3, 6, "d1d7", 0, false, 1},
        {"quiet_after_2_at_depth_1", STAGE_QUIETS, 1, 2, "a1a2", 0, false, 0},
        {"quiet_after_3_at_depth_1", STAGE_QUIETS, 1, 3, "a1a2", 0, true, 1},
        {"quiet_after_129_at_depth_8", STAGE_QUIETS, 8, 129, "a1a2", 0, false, 0},
        {"quiet_after_130_at_depth_8", STAGE_QUIETS, 8, 130, "a1a2", 0, true, 1},
        {"quiet_at_depth_9", STAGE_QUIETS, 9, 250, "a1a2", 0, false, 0},
        {"killer", STAGE_KILLER_1, 3, 50, "a1a2", 0, false, 0},
        {"counter_move", STAGE_COUNTER, 3, 50, "a1a2", 0, false, 0},
        {"good_capture", STAGE_CAPTURES, 2, 50, "d1b3", 0, false, 0},
        {"losing_capture_see_minus_200_at_depth_2", STAGE_BAD_CAPTURES, 2, 1, "d1b3", -200, false, 0},
        {"losing_capture_see_minus_201_at_depth_2", STAGE_BAD_CAPTURES, 2, 1, "d1b3", -201, true, 0},
        {"checking_losing_capture_at_depth_2", STAGE_BAD_CAPTURES, 2, 1, "a1a8", -201, false, 0},
        {"losing_capture_at_depth_6", STAGE_BAD_CAPTURES, 6, 1, "d1b3", -601, true, 0},
        {"losing_capture_at_depth_7", STAGE_BAD_CAPTURES, 7, 1, "d1b3", -5000, false, 0},
    };
    search_record_t sd{"n3k3/8/8/8/8/1p6/8/R2QK3 w - -"};
    for (const move_rule_case_t &c : cases) {
        move_picker_t picker;
        init_picker(picker, *sd->pos, 1);
        picker.stage = c.stage;
        node_t node{};
        const move_t m = move_of(c.move) | static_cast<move_t>(c.see) << 16;
        EXPECT_EQ(prune_move(sd.get(), node, picker, m, c.depth, c.searched), c.pruned) << c.name;
        EXPECT_EQ(node.late_moves, c.late_mark) << c.name;
    }
}

struct singular_case_t {
    const char *name;
    int depth;
    int entry_depth, bound, score;
    bool found;
    move_t excluded;
    const char *move;  // the move about to be searched
    int expected;
};

// White's only legal move is h4h5: with the conditions met, the test search finds no other
// move, so the hash move is searched one ply deeper.
TEST(SingularExtension, ConditionsOnTheEntryAndTheNode) {
    const char *one_move = "k7/8/8/8/7P/6q1/8/7K w - -";
    const singular_case_t cases[] = {
        {"extended", 8, 5, BOUND_LOWER, 0, true, 0, "h4h5", 8},
        {"entry_too_shallow", 8, 4, BOUND_LOWER, 0, true, 0, "h4h5", 7},
        {"upper_bound", 8, 8, BOUND_UPPER, 0, true, 0, "h4h5", 7},
        {"exact_bound", 8, 8, BOUND_EXACT, 0, true, 0, "h4h5", 7},
        {"depth_7", 7, 7, BOUND_LOWER, 0, true, 0, "h4h5", 6},
        {"mate_score", 8, 8, BOUND_LOWER, 29900, true, 0, "h4h5", 7},
        {"no_entry_at_node_entry", 8, 8, BOUND_LOWER, 0, false, 0, "h4h5", 7},
        {"inside_a_test_search", 8, 8, BOUND_LOWER, 0, true, move_of("a1a2"), "h4h5", 7},
        {"not_the_hash_move", 8, 8, BOUND_LOWER, 0, true, 0, "h1g1", 7},
    };
    shared_search_info.done = 0;
    const int ply = 1;
    for (const singular_case_t &c : cases) {
        search_record_t sd{one_move};
        hash_store.age = 1;
        const move_t hash_move = move_of("h4h5") | QUIET_MARK;
        hash_save(sd.get(), ply, hash_move, c.score, c.entry_depth, c.bound);
        hash_hit_t hit;
        ASSERT_TRUE(hash_probe(sd.get(), ply, hit));
        const node_t node{c.found, hit.data, hit.score, hash_move, hit.score, 0, false, {}};
        EXPECT_EQ(extended_depth(sd.get(), node, move_of(c.move), c.depth, ply, c.excluded), c.expected) << c.name;
    }
    // Where other moves reach the stored score less the depth, the hash move is not singular.
    search_record_t sd{START};
    hash_store.age = 1;
    const move_t e4 = move_of("e2e4") | QUIET_MARK;
    hash_save(sd.get(), ply, e4, -500, 8, BOUND_LOWER);
    hash_hit_t hit;
    ASSERT_TRUE(hash_probe(sd.get(), ply, hit));
    const node_t node{true, hit.data, hit.score, e4, hit.score, 0, false, {}};
    EXPECT_EQ(extended_depth(sd.get(), node, e4, 8, ply, 0), 7);
}

// A search stopped at any moment unwinds every move it made, the null move included: the
// record is left as it was, so the next search starts from the right position.
TEST(ThreadedSearch, StoppedSearchLeavesThePositionStackAsItWas) {
    search_record_t sd{MIDDLEGAME};
    const uint64_t key = sd->hash_key;
    const int top = sd->hash_keys_top;
    for (int delay_ms : {1, 2, 3, 5, 8, 13, 21, 34}) {
        shared_search_info.done = 0;
        std::thread search([&] { pvs(sd.get(), 0, 0, -1, 0, 40, 1, 1, 0); });
        sleep_ms(delay_ms);
        {
            std::lock_guard<std::mutex> lock(mutex);
            set_done();
        }
        search.join();
        EXPECT_EQ(sd->pos, &sd->pos_stack[0]) << "stopped after " << delay_ms << " ms";
        EXPECT_EQ(sd->hash_keys_top, top) << delay_ms;
        EXPECT_EQ(sd->hash_key, key) << delay_ms;
    }
    shared_search_info.done = 0;
}

}  // namespace
