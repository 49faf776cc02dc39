// Fills the engine's tables as the program does at start-up, then runs the benchmarks.
#include <benchmark/benchmark.h>

#include "board/bitboard.h"
#include "eval/pawn_hash.h"
#include "eval/pst.h"

int main(int argc, char **argv) {
    init_bitboard_tables();
    if (!alloc_pawn_hash()) return 1;
    init_pst();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
