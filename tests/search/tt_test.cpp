// The transposition table: packing, replacement, mate scores and age.
#include "search/tt.h"

#include <gtest/gtest.h>

#include "search/search_fixture.h"
#include "search/syzygy.h"

namespace {

// Two records whose keys share one slot: B's key is A's plus the table size.
struct TableTest : testing::Test {
    search_data_t a{}, b{};
    void SetUp() override {
        ready_search_state();
        a.hash_key = 0x123456789abcULL;
        b.hash_key = a.hash_key + hash_store.mask + 1;
        hash_store.age = 1;
    }
    static uint64_t slot_data(const search_data_t &sd) { return hash_slot(sd.hash_key).data; }
    static bool found(const search_data_t &sd, hash_hit_t &hit, int ply = 0) { return hash_probe(&sd, ply, hit); }
};

TEST_F(TableTest, SizesAreTheLargestPowerOfTwoOfEntriesThatFits) {
    search_data_t sd{};
    set_hash_size(&sd, 100);
    EXPECT_EQ(hash_store.size, 64ULL << 20);
    EXPECT_EQ(hash_store.mask + 1, 4194304u);
    set_hash_size(&sd, 1);
    EXPECT_EQ(hash_store.mask + 1, 65536u);
}

TEST_F(TableTest, ZeroedTableFindsNothingEvenForKeyZero) {
    search_data_t zero{};
    hash_hit_t hit;
    EXPECT_FALSE(found(zero, hit));
    EXPECT_FALSE(found(a, hit));
}

TEST_F(TableTest, PacksEveryFieldAndKeepsTheTopByte) {
    hash_slot(a.hash_key).data = 0xAB00000000000000ULL;  // a foreign top byte
    hash_save(&a, 0, 0xFFFF1234u, -150, -1, BOUND_EXACT);
    const uint64_t d = slot_data(a);
    EXPECT_EQ(d >> 56, 0xABu);
    EXPECT_EQ(entry_move(d), 0x1234u);
    EXPECT_EQ(entry_score(d), -150);
    EXPECT_EQ(entry_depth(d), -1);
    EXPECT_EQ(entry_bound(d), BOUND_EXACT);
    EXPECT_EQ(entry_age(d), 1);
    EXPECT_EQ(hash_slot(a.hash_key).key_xor, d ^ a.hash_key);
    hash_hit_t hit;
    ASSERT_TRUE(found(a, hit));
    EXPECT_EQ(hit.data, d);
    EXPECT_FALSE(found(b, hit));
}

TEST_F(TableTest, DeeperOrSameDepthOrOlderReplaces) {
    hash_hit_t hit;
    hash_save(&a, 0, 0x111, 10, 7, BOUND_LOWER);
    hash_save(&b, 0, 0x222, 20, 5, BOUND_LOWER);
    EXPECT_TRUE(found(a, hit)) << "a shallower result of another position replaced a deeper one";
    hash_save(&b, 0, 0x222, 20, 7, BOUND_LOWER);
    EXPECT_TRUE(found(b, hit));
    hash_save(&a, 0, 0x111, 10, 2, BOUND_UPPER);  // shallower, same search: dropped
    EXPECT_TRUE(found(b, hit));
    hash_store.age++;
    hash_save(&a, 0, 0x111, 10, 1, BOUND_UPPER);
    EXPECT_TRUE(found(a, hit));
    // The same position is always overwritten, even by a shallower result.
    hash_save(&a, 0, 0x333, 30, 0, BOUND_EXACT);
    ASSERT_TRUE(found(a, hit));
    EXPECT_EQ(entry_move(hit.data), 0x333u);
}

TEST_F(TableTest, EvaluationEntriesNeverDisplaceCurrentResults) {
    hash_hit_t hit;
    hash_save(&a, 0, 0x111, 10, -1, BOUND_UPPER);
    hash_save_eval(&b, 0, 55);
    EXPECT_TRUE(found(a, hit)) << "an evaluation replaced a current search result";
    hash_store.age++;
    hash_save_eval(&b, 0, 55);
    ASSERT_TRUE(found(b, hit));
    EXPECT_EQ(hit.score, 55);
    EXPECT_EQ(entry_depth(hit.data), DEPTH_EVAL);
    EXPECT_EQ(entry_bound(hit.data), BOUND_EVAL);
    EXPECT_EQ(entry_move(hit.data), 0u);
    hash_save_eval(&a, 0, 66);  // another evaluation entry of this search gives way
    EXPECT_TRUE(found(a, hit));
    hash_save(&b, 0, 0x222, 20, -1, BOUND_LOWER);  // any search result replaces it
    EXPECT_TRUE(found(b, hit));
}

TEST_F(TableTest, MateScoresAreStoredRelativeToTheNode) {
    hash_hit_t hit;
    hash_save(&a, 4, 0, 29990, 3, BOUND_EXACT);
    EXPECT_EQ(entry_score(slot_data(a)), 29994);
    ASSERT_TRUE(found(a, hit, 6));
    EXPECT_EQ(hit.score, 29988);
    hash_save(&a, 4, 0, -29990, 3, BOUND_EXACT);
    EXPECT_EQ(entry_score(slot_data(a)), -29994);
    ASSERT_TRUE(found(a, hit, 6));
    EXPECT_EQ(hit.score, -29988);
    for (int s : {150, 29863, -29879}) {
        hash_save(&a, 4, 0, s, 3, BOUND_EXACT);
        ASSERT_TRUE(found(a, hit, 6));
        EXPECT_EQ(hit.score, s) << "a score that is no mate score changed";
    }
}

// Where the tables are probed, their wins and losses are kept as mates are: relative to the
// node that stored them, so that an entry read at another ply says how far the result lies
// from there; one read too far away stays at the band's edge. Without tables the band's
// scores are stored as they are.
TEST_F(TableTest, TablebaseScoresAreStoredRelativeToTheNode) {
    struct tb_case_t {
        int probe_men, score, save_ply, read_ply, stored, read;
    } cases[] = {
        {4, TB_WIN - 10, 4, 8, TB_WIN - 6, TB_WIN - 14},
        {4, -(TB_WIN - 10), 4, 8, -(TB_WIN - 6), -(TB_WIN - 14)},
        {4, TB_WIN - 10, 8, 2, TB_WIN - 2, TB_WIN - 4},
        {4, TB_WIN_MIN + 3, 1, 100, TB_WIN_MIN + 4, TB_WIN_MIN},
        {4, -(TB_WIN_MIN + 3), 1, 100, -(TB_WIN_MIN + 4), -TB_WIN_MIN},
        {4, 29990, 4, 6, 29994, 29988},
        {4, 29850, 4, 6, 29850, 29850},
        {0, TB_WIN - 10, 4, 8, TB_WIN - 10, TB_WIN - 10},
    };
    const int saved = tb_probe_men;
    for (const tb_case_t &c : cases) {
        tb_probe_men = c.probe_men;
        hash_hit_t hit;
        hash_save(&a, c.save_ply, 0, c.score, 3, BOUND_EXACT);
        EXPECT_EQ(entry_score(slot_data(a)), c.stored) << c.score << " at ply " << c.save_ply;
        ASSERT_TRUE(found(a, hit, c.read_ply));
        EXPECT_EQ(hit.score, c.read) << c.score << " read at ply " << c.read_ply;
    }
    tb_probe_men = saved;
}

// An entry from another machine's table (the search across machines) is stored under the
// replacement rule, except over this search's own result for the position as deep or
// deeper, and a tablebase score only where tables are probed here too.
TEST_F(TableTest, ReceivedEntriesGiveWayToDeeperOwnResults) {
    struct received_case_t {
        const char *name;
        int own_depth;     // this table's entry for A, of this search; 0 for none
        bool own_older;    // written in an earlier search instead
        int depth, score;  // the entry received for A
        int probe_men;
        bool stored;
    } cases[] = {
        {"into an empty slot", 0, false, 6, 40, 0, true},
        {"over a shallower own result", 5, false, 6, 40, 0, true},
        {"over an own result as deep", 6, false, 6, 40, 0, false},
        {"over a deeper own result", 20, false, 6, 40, 0, false},
        {"over a deeper result of an earlier search", 20, true, 6, 40, 0, true},
        {"a tablebase win where no tables are probed", 0, false, 6, TB_WIN - 10, 0, false},
        {"a tablebase loss where no tables are probed", 0, false, 6, -(TB_WIN - 10), 0, false},
        {"a tablebase win where tables are probed", 0, false, 6, TB_WIN - 10, 5, true},
        {"a mate score where no tables are probed", 0, false, 6, 29990, 0, true},
    };
    const int saved = tb_probe_men;
    for (const received_case_t &c : cases) {
        SCOPED_TRACE(c.name);
        hash_slot(a.hash_key) = hash_entry_t{};
        hash_store.age = 1;
        tb_probe_men = c.probe_men;
        if (c.own_depth) hash_save(&a, 0, 0x111, 10, c.own_depth, BOUND_EXACT);
        if (c.own_older) hash_store.age++;
        // The received word as the sending table packed it: move 0x222, bound lower.
        const uint64_t data = 0x222 | static_cast<uint64_t>(static_cast<uint16_t>(c.score)) << 16 |
                              static_cast<uint64_t>(c.depth) << 32 | static_cast<uint64_t>(BOUND_LOWER) << 40;
        EXPECT_EQ(hash_save_received(a.hash_key, data), c.stored);
        hash_hit_t hit{};
        const bool any = found(a, hit);
        EXPECT_EQ(any && entry_move(hit.data) == 0x222u, c.stored);
        if (c.own_depth && !c.stored) {
            EXPECT_EQ(entry_depth(hit.data), c.own_depth) << "the own result was lost";
        }
        if (c.stored) {
            EXPECT_EQ(entry_age(hit.data), hash_store.age & 0xff) << "not stamped with this table's age";
        }
    }
    tb_probe_men = saved;
}

TEST_F(TableTest, AgeWrapsAfter256Searches) {
    hash_hit_t hit;
    hash_save(&a, 0, 0x111, 10, 7, BOUND_LOWER);
    hash_store.age += 256;
    hash_save(&b, 0, 0x222, 20, 5, BOUND_LOWER);
    EXPECT_TRUE(found(a, hit)) << "an entry 256 searches old counts as current";
}

}  // namespace
