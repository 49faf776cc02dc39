// Perft of a few positions, and the bulk count of the last ply on its own.
#include <benchmark/benchmark.h>

#include "board/fen.h"
#include "movegen/perft.h"

namespace {

const char *const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
};
const int depths[] = {5, 4, 6};

search_data_t sd;

// Leaves per second of perft over a whole tree.
void BM_perft(benchmark::State &state) {
    int i = static_cast<int>(state.range(0));
    read_fen(&sd, positions[i], 0);
    uint64_t leaves = 0;
    for (auto _ : state) leaves += perft(&sd, depths[i], 0);
    state.SetItemsProcessed(static_cast<int64_t>(leaves));
}
BENCHMARK(BM_perft)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One bulk count with every table it reads in cache.
void BM_bulk_count(benchmark::State &state) {
    read_fen(&sd, positions[state.range(0)], 0);
    const position_t &p = *sd.pos;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bulk_count(p));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_bulk_count)->DenseRange(0, 1);

}  // namespace
