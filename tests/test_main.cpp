// Fills the engine's tables and draws its keys, as the program does at start-up, then runs
// the tests.
#include <gtest/gtest.h>

#include "board/zobrist.h"
#include "uci/startup.h"

int main(int argc, char **argv) {
    if (!init_tables()) return 1;
    static search_data_t keys_owner;
    reset_hash_key(&keys_owner);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
