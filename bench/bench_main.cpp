// Fills the engine's tables as the program does at start-up, then runs the benchmarks.
#include <benchmark/benchmark.h>

#include "board/bitboard.h"
#include "board/zobrist.h"
#include "eval/pawn_hash.h"
#include "eval/pst.h"

int main(int argc, char **argv) {
    init_bitboard_tables();
    if (!alloc_pawn_hash()) return 1;
    init_pst();
    static search_data_t keys_owner;
    reset_hash_key(&keys_owner);  // draws the key table, as start-up does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
