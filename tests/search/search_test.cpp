// The quiescence search, the principal variation search and the root loop on small
// positions whose answers are known.
#include <gtest/gtest.h>

#include <cstring>

#include "board/make_move.h"
#include "eval/eval.h"
#include "movegen/movegen_helpers.h"
#include "search/pvs.h"
#include "search/qsearch.h"
#include "search/search_fixture.h"
#include "search/aspiration.h"
#include "search/search_thread.h"
#include "search/uci_info.h"
#include "uci/go.h"

namespace {

// The node tests build a search record from a FEN, call qsearch or pvs on it directly, and check
// the returned score, the record's own state or the entry left in the hash table. The table,
// shared_search_info and progress_output belong to the whole process; building a record clears the
// table and sets one thread, so a test changes those settings only after its record exists.
// Smaller tests check the reduction table, the aspiration windows, the thread limits and the
// output text without a record. The last test runs whole searches through search_position and
// compares the game record with a copy taken beforehand.
constexpr int INF = 30000;

// A depth of 0 selects qsearch, and with a positive depth a ply of 0 makes the pvs call a root
// call. The ply also shifts mate scores: being mated is worth -30000 + ply, so the same position
// gives -29997 at ply 3 and -30000 at the root.
struct node_case_t {
    const char *name;
    const char *fen;
    int depth;  // 0: qsearch
    int ply;
    int alpha, beta;
    int expected;
};

int search_node(search_data_t *sd, const node_case_t &c) {
    shared_search_info.done = 0;
    if (c.depth == 0) return qsearch(sd, c.alpha, c.beta, 0, c.ply);
    progress_output = false;  // a root call publishes its moves
    int r = pvs(sd, c.ply == 0, 1, c.alpha, c.beta, c.depth, c.ply, 0, 0);
    progress_output = true;
    return r;
}

constexpr const char *MATED = "R5k1/5ppp/8/8/8/8/8/6K1 b - -";    // black is mated
constexpr const char *STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - -";  // black has no move
// A lone knight cannot mate, so the score is 0 even with the window 100 to 200: the draw is
// returned as it is, not raised to alpha.
constexpr const char *KING_KNIGHT = "8/8/3k4/8/8/8/4N3/4K3 w - -";

TEST(SearchNodes, KnownScores) {
    // In the mate-distance cases no mate from ply 5 can score above 30000 - 5 = 29995. That is
    // below the alpha of 29996, so alpha itself comes back.
    const node_case_t cases[] = {
        {"mated_at_ply_3", MATED, 2, 3, -INF, INF, -29997},
        {"mated_at_root", MATED, 2, 0, -INF, INF, -30000},
        {"mated_in_quiescence", MATED, 0, 5, -INF, INF, -29995},
        {"stalemate", STALEMATED, 3, 2, -INF, INF, 0},
        {"stalemate_at_root", STALEMATED, 3, 0, -INF, INF, 0},
        {"lone_knight_pvs", KING_KNIGHT, 4, 1, -INF, INF, 0},
        {"lone_knight_qsearch", KING_KNIGHT, 0, 1, 100, 200, 0},
        // The mate-distance window closes before anything else is looked at.
        {"window_closed_by_mate_distance", "4k3/8/8/8/8/8/8/4K2Q w - -", 3, 5, 29996, INF, 29996},
        {"window_closed_in_quiescence", "4k3/8/8/8/8/8/8/4K2Q w - -", 0, 5, 29996, INF, 29996},
        // White mates with Ra8 at ply 1 of a depth-1 search: 29999 from the root.
        {"mate_in_one", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", 2, 0, -INF, INF, 29999},
    };
    for (const node_case_t &c : cases) {
        // A new record for each case also clears the table, so no score stored by an earlier case
        // can answer this one.
        search_record_t sd{c.fen};
        EXPECT_EQ(search_node(sd.get(), c), c.expected) << c.name;
        EXPECT_EQ(sd->pos, &sd->pos_stack[0]) << c.name << ": the stack was not unwound";
        EXPECT_EQ(sd->hash_keys_top, 0) << c.name;
    }
}

TEST(SearchNodes, QuietPositionReturnsItsEvaluationOutsideTheWindow) {
    search_record_t sd{"4k3/8/8/8/8/8/4P3/4K3 w - -"};
    const int e = eval(*sd->pos);
    // With the window above the evaluation and then below it, the result is e itself, not the
    // nearer bound.
    EXPECT_EQ(qsearch(sd.get(), e + 50, e + 100, 0, 1), e);
    EXPECT_EQ(qsearch(sd.get(), e - 100, e - 50, 0, 1), e);
}

TEST(SearchNodes, InCheckEveryEvasionIsSearchedAndPlyLimitReturnsTheEvaluation) {
    // The only legal reply to the bishop's check is the quiet king step Kh7.
    search_record_t sd{"7k/8/8/8/8/8/1B6/K5R1 b - -"};
    ASSERT_TRUE(sd->pos->in_check);
    // Mated at ply 1 would be -30000 + 1 = -29999. If quiet moves were left out here, as they are
    // out of check, no reply would remain and that score would come back.
    EXPECT_GT(qsearch(sd.get(), -INF, INF, 0, 1), -29999) << "the evasion was not searched";
    EXPECT_EQ(qsearch(sd.get(), -INF, INF, 0, MAX_SEARCH_PLY), eval(*sd->pos));
}

TEST(SearchNodes, LosingCaptureIsNeverSearchedInQuiescence) {
    // Qxd5 wins a pawn and loses the queen to c6xd5: the quiescence search stands pat.
    search_record_t sd{"4k3/8/2p5/3p4/8/8/8/3QK3 w - -"};
    const int e = eval(*sd->pos);
    // The score cannot show whether Qxd5 was tried, since a losing capture would leave e as the
    // best result anyway. The node count can.
    const uint64_t before = sd->nodes;
    EXPECT_EQ(qsearch(sd.get(), -INF, INF, -1, 2), e);
    EXPECT_EQ(sd->nodes, before) << "a capture with a negative exchange was made";
}

TEST(SearchNodes, DeeperQuiescenceLeavesTheTableAloneWithOneThread) {
    search_record_t sd{"4k3/8/8/3p4/4P3/8/8/4K3 w - -"};
    hash_store.age = 1;  // as during a search
    shared_search_info.max_threads = 1;
    qsearch(sd.get(), -INF, INF, -1, 3);
    hash_hit_t hit;
    EXPECT_FALSE(hash_probe(sd.get(), 3, hit));
    // Only the thread count changes between the two calls. The single-thread call must come first,
    // because the entry stored by the other would still be found.
    shared_search_info.max_threads = 2;
    qsearch(sd.get(), -INF, INF, -1, 3);
    ASSERT_TRUE(hash_probe(sd.get(), 3, hit));
    EXPECT_EQ(entry_depth(hit.data), -1);
    shared_search_info.max_threads = 1;
}

TEST(SearchNodes, StandPatCutOffStoresNothing) {
    search_record_t sd{"4k3/8/8/8/8/8/8/Q3K3 w - -"};
    EXPECT_GE(qsearch(sd.get(), -INF, -500, 0, 1), -500);
    hash_hit_t hit;
    EXPECT_FALSE(hash_probe(sd.get(), 1, hit));
}

// The three draw rules hold below the root, before the table is probed.
TEST(SearchNodes, DrawRules) {
    {
        search_record_t sd{"4k3/8/8/8/8/8/8/Q3K3 w - -"};
        sd->pos->fifty_cnt = 100;
        EXPECT_EQ(pvs(sd.get(), 0, 1, -INF, INF, 3, 1, 0, 0), 0);
        // A count of 90 is still short of the limit, so White's extra queen shows in the score
        // again.
        sd->pos->fifty_cnt = 90;
        EXPECT_GT(pvs(sd.get(), 0, 1, -INF, INF, 3, 1, 0, 0), 500);
    }
    {
        search_record_t sd{"8/8/3k4/8/8/8/8/4K3 w - -"};
        EXPECT_NE(pvs(sd.get(), 0, 1, -INF, INF, 2, 1, 0, 0), 0) << "two bare kings are not caught by the rule";
    }
    // The start position again after four knight moves, within the game record's moves.
    const char *repeated = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves g1f3 g8f6 f3g1 f6g8";
    {
        search_record_t sd{repeated};
        EXPECT_EQ(sd->pos->fifty_cnt, 4);
        // After two knight moves by each side the same side is to move in the same position, so
        // the key four entries back equals the current one.
        ASSERT_EQ(sd->hash_key, sd->hash_keys[sd->hash_keys_top - 4]);
        EXPECT_EQ(pvs(sd.get(), 0, 1, -INF, INF, 2, 1, 0, 0), 0);
        EXPECT_EQ(qsearch(sd.get(), -INF, INF, 0, 1), 0);
        // The look back for a repetition goes no further than the fifty-move count. With 3 the
        // equal key, four entries back, is out of reach.
        sd->pos->fifty_cnt = 3;
        EXPECT_NE(qsearch(sd.get(), -INF, INF, 0, 1), 0) << "a repetition beyond the fifty-move count was seen";
    }
}

// A hash cut-off needs a deep enough entry and a null window.
TEST(SearchNodes, HashCutOffOnlyInNullWindowNodesOfEnoughDepth) {
    search_record_t sd{"4k3/8/8/8/8/8/8/Q3K3 w - -"};
    hash_store.age = 1;
    hash_save(sd.get(), 1, 0, 1234, 6, BOUND_LOWER);
    // The stored depth 6 meets the depth asked for, and the lower bound 1234 is above beta, so the
    // stored score is returned unchanged.
    EXPECT_EQ(pvs(sd.get(), 0, 0, 99, 100, 6, 1, 0, 0), 1234);
    // The entry is saved anew before each call, so that what one search stores cannot decide the
    // next.
    hash_save(sd.get(), 1, 0, 1234, 6, BOUND_LOWER);
    EXPECT_NE(pvs(sd.get(), 0, 0, 99, 100, 7, 1, 0, 0), 1234);
    hash_save(sd.get(), 1, 0, 1234, 6, BOUND_LOWER);
    // The window is the same as in the first call. Only the third argument, now 1, rules out the
    // cut-off.
    EXPECT_NE(pvs(sd.get(), 0, 1, 99, 100, 6, 1, 0, 0), 1234);
}

TEST(SearchNodes, AllMovesFailingLowStoreAnUpperBoundWithTheOldHashMove) {
    search_record_t sd{"4k3/8/8/8/8/8/4P3/4K3 w - -"};
    hash_store.age = 1;
    const move_t old = move_of("e1d1") | QUIET_MARK;
    // Depth 1 is too shallow for the depth-2 search below. A deep enough upper bound of 0, under
    // alpha 2000, would end the node at once and nothing new would be stored.
    hash_save(sd.get(), 1, old, 0, 1, BOUND_UPPER);
    pvs(sd.get(), 0, 0, 2000, 2001, 2, 1, 0, 0);
    hash_hit_t hit;
    ASSERT_TRUE(hash_probe(sd.get(), 1, hit));
    EXPECT_EQ(entry_bound(hit.data), BOUND_UPPER);
    EXPECT_EQ(entry_depth(hit.data), 2);
    // No move raised alpha, so the search has no best move of its own and the earlier one is kept
    // for ordering.
    EXPECT_EQ(entry_move(hit.data), old);
}

TEST(LateMoveReductions, TableSamples) {
    EXPECT_EQ(lmr[3][3], 1);
    EXPECT_EQ(lmr[8][8], 2);
    EXPECT_EQ(lmr[10][20], 5);
    EXPECT_EQ(lmr[20][30], 8);
    // The last entry of the table: the first index ends at 99 and the second at 255.
    EXPECT_EQ(lmr[99][255], 56);
    for (int i = 0; i < 256; i++) EXPECT_EQ(lmr[0][i], 0);
    for (int d = 0; d < 100; d++) EXPECT_EQ(lmr[d][0], 0);
}

TEST(Aspiration, WindowsWidenOnTheFailingSide) {
    window_t w = first_window(35, 4);
    EXPECT_EQ(w.alpha, 25);
    EXPECT_EQ(w.beta, 45);
    // iteration_finished changes the window it is given, so the failing cases work on copies and w
    // stays 25 to 45 for the check at 30. Only the failed bound moves, to 20 beyond the returned
    // score: 20 - 20 = 0 and 60 + 20 = 80.
    window_t low = w;
    EXPECT_FALSE(iteration_finished(low, 20));
    EXPECT_EQ(low.alpha, 0);
    EXPECT_EQ(low.beta, 45);
    window_t high = w;
    EXPECT_FALSE(iteration_finished(high, 60));
    EXPECT_EQ(high.alpha, 25);
    EXPECT_EQ(high.beta, 80);
    EXPECT_TRUE(iteration_finished(w, 30));
    // Below depth 4 the full window, taken as it comes.
    window_t full = first_window(0, 3);
    EXPECT_EQ(full.alpha, -INF);
    EXPECT_EQ(full.beta, INF);
    EXPECT_TRUE(iteration_finished(full, -INF));
    // Failing every time: the twelfth search is accepted, whatever it returns.
    window_t fail = first_window(0, 10);
    // The count starts at 1 for the search whose result goes into the first call; each false
    // answer then means one more. Returning beta fails high each time, and beta stops at INF.
    int searches = 1;
    while (!iteration_finished(fail, fail.beta)) searches++;
    EXPECT_EQ(searches, 12);
    EXPECT_EQ(fail.beta, INF);
}

// The limit is half the thread count rounded up, but at least 2: 5 threads give 3, while 1 gives
// 2.
TEST(ThreadSkipping, LimitByThreadCount) {
    EXPECT_EQ(thread_skip_limit(1), 2);
    EXPECT_EQ(thread_skip_limit(2), 2);
    EXPECT_EQ(thread_skip_limit(3), 2);
    EXPECT_EQ(thread_skip_limit(4), 2);
    EXPECT_EQ(thread_skip_limit(5), 3);
    EXPECT_EQ(thread_skip_limit(8), 4);
    EXPECT_EQ(thread_skip_limit(128), 64);
}

TEST(ProgressOutput, ScoreAndMoveText) {
    // Mate scores turn plies into moves, rounded up: 29997 is 3 plies away, so mate 2, and -29990
    // is 10 plies, so mate -5. The switch from centipawns comes at 29864 for the winning side and
    // at -29880 for the losing side.
    const struct {
        int score;
        const char *text;
    } scores[] = {{0, "cp 0"},           {29863, "cp 29863"},  {29864, "mate 68"},
                  {-29879, "cp -29879"}, {-29880, "mate -60"}, {29999, "mate 1"},
                  {29997, "mate 2"},     {-29998, "mate -1"},  {-29990, "mate -5"}};
    for (const auto &s : scores) {
        char text[32];
        score_text(s.score, text, sizeof text);
        EXPECT_STREQ(text, s.text) << s.score;
    }
    EXPECT_STREQ(move_to_str(move_of("b7b8n")), "b7b8n");
    EXPECT_STREQ(move_to_str(move_of("b7b8q")), "b7b8q");
    // Bits above the move itself must not reach the text; with nothing but such bits set there is
    // no move to print.
    EXPECT_STREQ(move_to_str(move_of("e1g1") | QUIET_MARK | 0x7fff0000u), "e1g1");
    EXPECT_STREQ(move_to_str(0x7fff0000u), "(none)");
}

// With one thread and fixed keys a search is repeatable, and the go command leaves the
// game record as it was: same position, same keys.
TEST(RootSearch, RepeatableAndLeavesTheGameRecord) {
    const char *game_text = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - moves f1b5 g8f6 e1g1 f6e4";
    search_record_t game{game_text};
    reset_hash_key_seeded(game.get(), 12345);
    // The position is read again because the keys have just changed, and the hashes made by the
    // constructor belong to the old ones.
    read_fen(game.get(), game_text, 0);
    auto before = std::make_unique<search_data_t>(*game.get());
    // The positions are compared byte by byte at the end, so the copy needs the computed scores
    // that the searched record will hold.
    compute_scores(before->pos_stack[0]);
    go_request_t go{};
    go.depth = 7;
    progress_output = false;
    uint64_t nodes[2];
    move_t best[2];
    for (int run = 0; run < 2; run++) {
        // Without this the second run would find the first run's entries and visit a different
        // number of nodes.
        clear_hash_table();
        search_position(game.get(), go);
        nodes[run] = load_nodes(threads_search_data[0]);
        best[run] = shared_search_info.best_move;
    }
    progress_output = true;
    // Guards against two runs that agree only because neither searched anything.
    EXPECT_GT(nodes[0], 1000u);
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(best[0], best[1]);
    EXPECT_EQ(shared_search_info.best_depth, 7);
    EXPECT_EQ(game->pos, &game->pos_stack[0]);
    EXPECT_EQ(std::memcmp(&game->pos_stack[0], &before->pos_stack[0], sizeof(position_t)), 0);
    EXPECT_EQ(game->hash_key, before->hash_key);
    ASSERT_EQ(game->hash_keys_top, before->hash_keys_top);
    // The key at index hash_keys_top is in use too, hence one more than the index.
    EXPECT_EQ(std::memcmp(game->hash_keys, before->hash_keys, sizeof(uint64_t) * (game->hash_keys_top + 1)), 0);
    EXPECT_FALSE(hash_store.clean) << "a search stored entries into a table still marked clean";
}

}  // namespace
