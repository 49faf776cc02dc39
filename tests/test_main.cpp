// Fills the engine's tables once, as the program does at start-up, then runs the tests.
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "eval/pawn_hash.h"
#include "eval/pst.h"

int main(int argc, char **argv) {
    init_bitboard_tables();
    if (!alloc_pawn_hash()) return 1;
    init_pst();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
