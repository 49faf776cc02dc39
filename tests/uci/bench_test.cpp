// bench leaves everything as it found it: keys, table, thread count and game record.
#include "uci/bench.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "board/fen.h"
#include "board/zobrist.h"
#include "search/search_fixture.h"
#include "uci/uci.h"

namespace {

TEST(Bench, RestoresKeysTableThreadsAndGame) {
    ready_search_state();
    // Three records rather than one, so that a bench that left its own thread count behind would
    // show in the check of max_threads below.
    alloc_search_records(3);
    read_fen(&game, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - moves e1g1", 0);
    search_data_t probe{};
    probe.hash_key = game.hash_key;
    hash_store.age = 3;
    hash_save(&probe, 0, 0x123, 77, 5, BOUND_EXACT);

    auto keys = std::make_unique<z_keys_t>(shared_z_keys);
    auto record = std::make_unique<search_data_t>(game);
    const hash_store_t store = hash_store;
    // A copy of the slot's two words, not a reference: bench may overwrite the slot, and the
    // checks need the old data and key_xor.
    const hash_entry_t entry = hash_slot(game.hash_key);

    bench_command();

    EXPECT_EQ(std::memcmp(keys.get(), &shared_z_keys, sizeof(z_keys_t)), 0);
    EXPECT_EQ(std::memcmp(record.get(), &game, sizeof(search_data_t)), 0);
    EXPECT_EQ(hash_store.table, store.table);
    EXPECT_EQ(hash_store.size, store.size);
    EXPECT_EQ(hash_store.age, 3);
    EXPECT_EQ(hash_slot(game.hash_key).data, entry.data);
    EXPECT_EQ(hash_slot(game.hash_key).key_xor, entry.key_xor);
    EXPECT_EQ(shared_search_info.max_threads, 3);
    // The search state is shared by all tests in this process, so the thread count goes back to
    // one for those that run later.
    alloc_search_records(1);
}

}  // namespace
