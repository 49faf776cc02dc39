// The net evaluation: its forward pass against the format's own description, and the
// accumulators a search keeps against a fresh computation along random walks that take
// every kind of move, back and forth.
#include "eval/nnue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/castling.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "eval/nnue_load.h"
#include "movegen/legality.h"
#include "movegen/position_moves.h"
#include "nnue_fixtures.h"

namespace {

using nnue_fixtures::put_in_force;
using nnue_fixtures::random_net;
using nnue_fixtures::reference_raw;

struct net_case_t {
    const char *name;
    uint32_t hidden, activation;
    int spread, bias;
};
// Small and large, both activations, and one whose accumulators mostly sit past 0 or qa.
const net_case_t NETS[] = {
    {"crelu_32", 32, NNUE_CRELU, 40, 120},
    {"screlu_64", 64, NNUE_SCRELU, 40, 120},
    {"crelu_256_saturated", 256, NNUE_CRELU, 120, 0},
    {"screlu_256_saturated", 256, NNUE_SCRELU, 120, 200},
};

const char *FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - -",
    "8/8/8/3k4/8/8/8/2K5 w - -",
    "7k/8/8/8/8/8/8/K6Q w - -",  // one queen, seen from either side
    "7k/8/8/8/8/8/8/K6Q b - -",
};

class NnueNet : public testing::TestWithParam<net_case_t> {};

TEST_P(NnueNet, OutputIsTheDocumentedForwardPass) {
    const net_case_t &c = GetParam();
    ASSERT_TRUE(put_in_force(random_net(c.hidden, c.activation, 7, c.spread, c.bias)));
    static search_data_t sd;
    for (const char *fen : FENS) {
        read_fen(&sd, fen, 0);
        const nnue_output_t out = nnue_fresh(*sd.pos);
        const int64_t raw = reference_raw(*sd.pos);
        EXPECT_EQ(out.raw, raw) << fen;
        EXPECT_EQ(out.eval, std::clamp<int64_t>(raw * 400 / (255 * 64), -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT)) << fen;
    }
}

// Which kinds of move a walk made, so that the test can tell it met each.
enum kind_e { QUIET, CAPTURE, CASTLING, CASTLING_960, EN_PASSANT, PROMOTION, PROMOTION_CAPTURE, NULL_MOVE, KINDS };

int kind_of(const position_t &p, move_t m) {
    const int from = move_from(m), to = move_to(m), piece = p.board[from], captured = p.board[to];
    if (captured != EMPTY && (captured >> 3) == p.side) return CASTLING_960;
    if ((piece & 7) == KING && (to - from == 2 || to - from == -2)) return CASTLING;
    if (move_promo(m)) return captured != EMPTY ? PROMOTION_CAPTURE : PROMOTION;
    if ((piece & 7) == PAWN && captured == EMPTY && ((to - from) & 7) != 0) return EN_PASSANT;
    return captured != EMPTY ? CAPTURE : QUIET;
}

struct walk_start_t {
    const char *fen;
    bool chess960;
};
const walk_start_t STARTS[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", false},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", false},
    {"4k3/1P4P1/8/8/8/8/1p4p1/4K3 w - -", false},
    {"n1n1k3/PPP5/8/8/8/8/5ppp/4K1N1 b - -", false},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
    {"3rk3/8/8/8/8/8/8/1R3K1R w HB - 0 1", true},
    {"4r1k1/8/8/8/8/8/8/R5KR w HA - 0 1", true},
    {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca -", true},
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int WALKS_PER_START = 3;
#else
constexpr int WALKS_PER_START = 12;
#endif
constexpr int WALK_STEPS = 200;
constexpr int MAX_WALK_PLY = 100;

search_data_t walk;

TEST_P(NnueNet, AccumulatorsFollowRandomWalks) {
    const net_case_t &c = GetParam();
    ASSERT_TRUE(put_in_force(random_net(c.hidden, c.activation, 11, c.spread, c.bias)));
    ASSERT_TRUE(nnue_reserve(1));
    std::mt19937 random(2027);
    int seen[KINDS] = {}, promoted_to[5] = {}, checked = 0;
    std::vector<int16_t> fresh(2 * c.hidden);
    for (const walk_start_t &start : STARTS) {
        castling.chess960 = start.chess960;
        for (int w = 0; w < WALKS_PER_START; w++) {
            read_fen(&walk, start.fen, 0);
            walk.thread_id = 0;
            for (int step = 0; step < WALK_STEPS; step++) {
                const int ply = static_cast<int>(walk.pos - walk.pos_stack);
                const position_t &pos = *walk.pos;
                move_t list[256];
                int count = 0;
                pseudo_legal_moves(pos, list, &count);
                std::vector<move_t> legal;
                for (int i = 0; i < count; i++)
                    if (legal_move(pos, list[i])) legal.push_back(list[i]);
                // Now and then back up a few plies, so that later plies are made again from
                // another line: an accumulator of the line before must never be taken.
                if (ply > 0 && (legal.empty() || ply >= MAX_WALK_PLY || random() % 8 == 0)) {
                    for (int back = 1 + random() % 3; back > 0 && walk.pos > walk.pos_stack; back--) undo_move(&walk);
                } else if (legal.empty()) {
                    break;
                } else if (!pos.in_check && random() % 10 == 0) {
                    make_null_move(&walk);
                    seen[NULL_MOVE]++;
                } else {
                    // Moves of rare kinds are taken whenever they come.
                    move_t m = legal[random() % legal.size()];
                    for (move_t x : legal)
                        if (kind_of(pos, x) >= CASTLING && random() % 2) m = x;
                    seen[kind_of(pos, m)]++;
                    promoted_to[move_promo(m)]++;
                    make_move(&walk, m);
                }
                // Only some plies are evaluated, as a search skips those in check: a ply
                // may then be made from an ancestor several plies up.
                if (random() % 3 == 0) continue;
                const int now = static_cast<int>(walk.pos - walk.pos_stack);
                const int e = nnue_evaluate(&walk);
                const int16_t *kept = nnue_stacked(&walk, now);
                ASSERT_NE(kept, nullptr);
                nnue_refresh(*walk.pos, fresh.data());
                ASSERT_EQ(std::memcmp(kept, fresh.data(), fresh.size() * sizeof(int16_t)), 0)
                    << start.fen << " walk " << w << " step " << step;
                ASSERT_EQ(e, nnue_fresh(*walk.pos).eval);
                ASSERT_EQ(nnue_fresh(*walk.pos).raw, reference_raw(*walk.pos));
                checked++;
            }
        }
    }
    castling.chess960 = false;
    set_standard_castling();
    const char *names[KINDS] = {
        "quiet",    "capture", "castling", "Chess960 castling", "en passant", "promotion", "capturing promotion",
        "null move"};
    for (int k = 0; k < KINDS; k++) EXPECT_GT(seen[k], 0) << names[k];
    for (int t = KNIGHT; t <= QUEEN; t++) EXPECT_GT(promoted_to[t], 0) << "promotion to type " << t;
    EXPECT_GT(checked, WALKS_PER_START * 500);
}

INSTANTIATE_TEST_SUITE_P(Nnue, NnueNet, testing::ValuesIn(NETS),
                         [](const testing::TestParamInfo<net_case_t> &info) { return std::string(info.param.name); });

}  // namespace
