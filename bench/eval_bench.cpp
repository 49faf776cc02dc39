// eval per call over the fixed benchmark positions, with the pawn hash warm (every call a
// hit) and cold (every call a miss on an entry not touched before).
#include <benchmark/benchmark.h>

#include <vector>

#include "eval/eval.h"
#include "eval_positions.h"

namespace {

void report(benchmark::State &state, size_t calls_per_iteration) {
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(calls_per_iteration);
    state.counters["per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_eval_warm(benchmark::State &state) {
    const std::vector<position_t> &positions = eval_bench_positions();
    for (const position_t &p : positions) benchmark::DoNotOptimize(eval(p));
    for (auto _ : state) {
        for (const position_t &p : positions) benchmark::DoNotOptimize(eval(p));
    }
    report(state, positions.size());
}
BENCHMARK(BM_eval_warm);

void BM_eval_cold(benchmark::State &state) {
    std::vector<position_t> positions = eval_bench_positions();
    // Each call gets a pawn key never used before, so it misses at a new entry of the table.
    constexpr uint64_t STEP = 0x9e3779b97f4a7c15ULL;
    for (auto _ : state) {
        for (position_t &p : positions) {
            p.phash_key += STEP;
            benchmark::DoNotOptimize(eval(p));
        }
    }
    report(state, positions.size());
}
BENCHMARK(BM_eval_cold);

}  // namespace
