// Long random games: after every move the whole position is rebuilt from its board and
// compared, and taking every move back restores each earlier position exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "movegen/legality.h"
#include "movegen/position_moves.h"
#include "position_checker.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int WALKS_PER_POSITION = 4;
#else
constexpr int WALKS_PER_POSITION = 40;
#endif
constexpr int MAX_WALK = 120;  // the stack holds the root and 127 more

const char *START_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - -",
};

search_data_t sd;

TEST(RandomWalk, EveryFieldFollowsTheBoard) {
    // The fixed seed repeats the same games as long as the moves come in the same order.
    std::mt19937 random(12345);
    int checked = 0;
    for (const char *fen : START_FENS) {
        for (int walk = 0; walk < WALKS_PER_POSITION; walk++) {
            read_fen(&sd, fen, 0);
            std::vector<position_t> before{*sd.pos};
            // Entry i of before, extras, mid and end belongs to the position after i moves, entry
            // 0 to the root.
            std::vector<uint64_t> extras{0};
            std::vector<int> mid{0}, end{0};
            for (int ply = 0; ply < MAX_WALK; ply++) {
                move_t list[256];
                int count = 0;
                pseudo_legal_moves(*sd.pos, list, &count);
                std::vector<move_t> legal;
                for (int i = 0; i < count; i++)
                    if (legal_move(*sd.pos, list[i])) legal.push_back(list[i]);
                // Mate or stalemate ends the walk early.
                if (legal.empty()) break;
                move_t m = legal[random() % legal.size()];
                // Extras and bonuses read the board before the move, so they come ahead of
                // make_move. They add up because the key and scores carry them on: castling 60 to
                // 62 leaves the EMPTY keys of 63 and 61 in every later key.
                extras.push_back(extras.back() ^ checker::empty_key_extras(*sd.pos, m));
                checker::score_bonus_t bonus = checker::castling_bonus(*sd.pos, m);
                mid.push_back(mid.back() + bonus.mid);
                end.push_back(end.back() + bonus.end);
                make_move(&sd, m);
                // position_errors does not look at the phase, so it is checked here against the
                // previous position.
                ASSERT_EQ(sd.pos->phase, before.back().phase + checker::phase_gain(before.back(), *sd.pos));
                before.push_back(*sd.pos);
                ASSERT_EQ(checker::position_errors(sd, extras.back(), mid.back(), end.back()), "")
                    << fen << " walk " << walk << " ply " << ply;
                checked++;
            }
            for (size_t i = before.size() - 1; i > 0; i--) {
                undo_move(&sd);
                // Compares raw bytes, so a field that undo_move leaves changed fails even if
                // position_errors passes over it.
                ASSERT_EQ(std::memcmp(sd.pos, &before[i - 1], sizeof(position_t)), 0);
                ASSERT_EQ(checker::position_errors(sd, extras[i - 1], mid[i - 1], end[i - 1]), "");
            }
            ASSERT_EQ(sd.hash_keys_top, 0);
        }
    }
    // Guards against walks that end too soon: over six positions the bound needs about 17 moves a
    // walk on average.
    EXPECT_GT(checked, WALKS_PER_POSITION * 100);
}

}  // namespace
