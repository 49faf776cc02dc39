// The net's parts per call, with the embedded net: an update of both views by one quiet
// move, the output layer, and both views computed afresh from the board, over the fixed
// benchmark positions (beside eval's figures of eval_bench.cpp).
#include <benchmark/benchmark.h>

#include <vector>

#include "board/make_move.h"
#include "eval/nnue.h"
#include "eval/nnue_load.h"
#include "eval_positions.h"
#include "movegen/legality.h"
#include "movegen/position_moves.h"

namespace {

void report(benchmark::State &state, size_t calls_per_iteration) {
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(calls_per_iteration);
    state.counters["per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each position with its accumulators and a child of its first legal quiet move.
struct case_t {
    position_t parent, child;
    std::vector<int16_t> acc, child_acc;
};

std::vector<case_t> cases() {
    nnue_ready();
    std::vector<case_t> list;
    static search_data_t sd;
    for (const position_t &p : eval_bench_positions()) {
        sd.pos = &sd.pos_stack[0];
        sd.pos_stack[0] = p;
        move_t moves[256];
        int n = 0;
        pseudo_legal_moves(p, moves, &n);
        for (int i = 0; i < n; i++) {
            if (p.board[move_to(moves[i])] != EMPTY || move_promo(moves[i]) || !legal_move(p, moves[i])) continue;
            make_move(&sd, moves[i]);
            case_t c{p, *sd.pos, std::vector<int16_t>(2 * nnue_net.hidden), std::vector<int16_t>(2 * nnue_net.hidden)};
            nnue_refresh(p, c.acc.data());
            list.push_back(c);
            undo_move(&sd);
            break;
        }
    }
    return list;
}

void BM_nnue_update(benchmark::State &state) {
    std::vector<case_t> list = cases();
    for (auto _ : state) {
        for (case_t &c : list) {
            nnue_update(c.parent, c.child, c.acc.data(), c.child_acc.data());
            benchmark::DoNotOptimize(c.child_acc.data());
        }
    }
    report(state, list.size());
}
BENCHMARK(BM_nnue_update);

void BM_nnue_output(benchmark::State &state) {
    const std::vector<case_t> list = cases();
    for (auto _ : state) {
        for (const case_t &c : list) benchmark::DoNotOptimize(nnue_output(c.acc.data(), c.parent.side));
    }
    report(state, list.size());
}
BENCHMARK(BM_nnue_output);

void BM_nnue_refresh(benchmark::State &state) {
    std::vector<case_t> list = cases();
    for (auto _ : state) {
        for (case_t &c : list) {
            nnue_refresh(c.parent, c.acc.data());
            benchmark::DoNotOptimize(c.acc.data());
        }
    }
    report(state, list.size());
}
BENCHMARK(BM_nnue_refresh);

}  // namespace
