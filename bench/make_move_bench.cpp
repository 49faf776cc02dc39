// make_move + undo_move pairs over a fixed list of positions and moves.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/fen.h"
#include "board/make_move.h"

namespace {

struct case_t {
    const char *fen;
    const char *moves[6];
};

// Quiet moves, captures, castling, en passant, double pushes and promotions.
const case_t cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {"e2e4", "g1f3", "b1c3", "d2d3", nullptr}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {"e1g1", "e1c1", "e5f7", "d5e6", "f3h3", "a2a4"}},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", {"e5f6", "e5d6", "d1h5", nullptr}},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -", {"b4c3", "a2b1q", "h3g1", "b5a6", nullptr}},
};

// Parses every position and move before timing starts, so the loop measures only the position
// copy, make_move and undo_move.
void BM_make_undo(benchmark::State &state) {
    static search_data_t sd;
    std::vector<std::pair<position_t, move_t>> work;
    for (const case_t &c : cases) {
        read_fen(&sd, c.fen, 0);
        for (const char *const *m = c.moves; *m && m < c.moves + 6; m++)
            work.emplace_back(*sd.pos, parse_move_text(*m, static_cast<int>(std::char_traits<char>::length(*m))));
    }
    for (auto _ : state) {
        for (const auto &[pos, move] : work) {
            // Each pair starts from its own position in the bottom slot of the stack, whatever the
            // pair before it left there; this copy is part of the measured time.
            sd.pos_stack[0] = pos;
            sd.pos = &sd.pos_stack[0];
            make_move(&sd, move);
            // Marks the key and memory as used, so the compiler cannot drop stores of make_move
            // that undo_move would take back.
            benchmark::DoNotOptimize(sd.hash_key);
            benchmark::ClobberMemory();
            undo_move(&sd);
        }
    }
    // One item is one make and undo pair.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(work.size()));
}
BENCHMARK(BM_make_undo);

}  // namespace
