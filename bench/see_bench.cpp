// SEE per call over every capture of the side to move in the fixed benchmark positions.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "board/bitboard.h"
#include "eval/see.h"
#include "eval_positions.h"

namespace {

// The captures of the side to move (the enemy king excepted), from the attack tables.
void add_captures(const position_t &p, std::vector<std::pair<const position_t *, move_t>> &out) {
    const int us = p.side;
    const bitboard_t all = p.occ[WHITE] | p.occ[BLACK];
    const bitboard_t targets = p.occ[us ^ 1] & ~bit(p.k_sq[us ^ 1]);
    for (bitboard_t own = p.occ[us]; own;) {
        const int from = pop_lsb(own);
        const int code = p.board[from], type = code & 7;
        // Pawns attack by colour, so they need the full piece code; the knight and king rows are
        // the same for both colours, so the type alone will do. The last case is the queen.
        bitboard_t att = type == PAWN                     ? _b_piece_area[code][from]
                         : type == KNIGHT || type == KING ? _b_piece_area[type][from]
                         : type == BISHOP                 ? bishop_attack(from, all)
                         : type == ROOK                   ? rook_attack(from, all)
                                                          : bishop_attack(from, all) | rook_attack(from, all);
        // Only occupied enemy squares count, so en passant is not listed, while a pinned piece's
        // captures are, since nothing here tests the own king.
        for (bitboard_t b = att & targets; b;) {
            const int to = pop_lsb(b);
            const bool promotes = type == PAWN && ((to >> 3) == 0 || (to >> 3) == 7);
            // A promoting capture is listed once, as a queen, with the piece type from bit 13 up.
            // The stored pointer needs p to outlive the list, which the static positions do.
            out.emplace_back(&p, make_move_word(from, to) | (promotes ? QUEEN << 13 : 0));
        }
    }
}

void BM_see_captures(benchmark::State &state) {
    const std::vector<position_t> &positions = eval_bench_positions();
    std::vector<std::pair<const position_t *, move_t>> captures;
    for (const position_t &p : positions) add_captures(p, captures);
    for (auto _ : state) {
        for (const auto &[pos, move] : captures) benchmark::DoNotOptimize(SEE(*pos, move));
    }
    // The inverted rate gives seconds per call: 1000 iterations over 50 captures in 0.005 s are
    // 50000 calls, so 100 ns each.
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(captures.size());
    state.counters["per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["captures"] = static_cast<double>(captures.size());
}
BENCHMARK(BM_see_captures);

}  // namespace
