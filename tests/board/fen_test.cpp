#include "board/fen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "board/bitboard.h"
#include "movegen/move_list.h"
#include "movegen/perft.h"
#include "movegen/position_moves.h"
#include "position_checker.h"

namespace {

using checker::sq;

search_data_t sd;

TEST(Fen, StartPosition) {
    read_fen(&sd, initial_fen, 1);
    const position_t &p = *sd.pos;
    EXPECT_EQ(sd.pos, &sd.pos_stack[0]);
    EXPECT_EQ(p.side, WHITE);
    EXPECT_EQ(p.ep_sq, NO_SQUARE);
    EXPECT_EQ(p.c_flag, 15);
    EXPECT_EQ(p.k_sq[WHITE], 60);
    EXPECT_EQ(p.k_sq[BLACK], 4);
    EXPECT_EQ(p.fifty_cnt, 0);
    EXPECT_EQ(p.phase, 0);
    EXPECT_EQ(p.move, 0u);
    EXPECT_EQ(p.score_mid, 0);
    EXPECT_EQ(p.score_end, 0);
    EXPECT_EQ(p.board[0], 8 + ROOK);
    EXPECT_EQ(p.board[63], ROOK);
    EXPECT_EQ(p.in_check, 0);
    EXPECT_EQ(p.pinned, 0u);
    EXPECT_EQ(sd.hash_keys_top, 0);
    EXPECT_EQ(sd.nodes, 0u);
    EXPECT_EQ(checker::position_errors(sd, 0, 0, 0), "");
}

struct fen_case_t {
    const char *text;
    int side, c_flag, ep_sq, white_king, black_king;
};
void PrintTo(const fen_case_t &c, std::ostream *os) {
    *os << c.text;
}

class FenFields : public testing::TestWithParam<fen_case_t> {};

TEST_P(FenFields, Read) {
    const fen_case_t &c = GetParam();
    read_fen(&sd, c.text, 0);
    const position_t &p = *sd.pos;
    EXPECT_EQ(p.side, c.side);
    EXPECT_EQ(p.c_flag, c.c_flag);
    EXPECT_EQ(p.ep_sq, c.ep_sq);
    EXPECT_EQ(p.k_sq[WHITE], c.white_king);
    EXPECT_EQ(p.k_sq[BLACK], c.black_king);
    EXPECT_EQ(p.fifty_cnt, 0);
    EXPECT_EQ(checker::position_errors(sd, 0, 0, 0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Board, FenFields,
    testing::Values(fen_case_t{"8/8/8/8/8/8/8/K6k b - -", BLACK, 0, NO_SQUARE, 56, 63},
                    fen_case_t{"4k3/8/8/8/4P3/8/8/4K3 b - e3", BLACK, 0, 44, 60, 4},
                    fen_case_t{"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", WHITE, 6, NO_SQUARE, 60, 4},
                    fen_case_t{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 45 80\n", WHITE, 15, NO_SQUARE, 60, 4},
                    // Upper-case letters are White, anything that folds to no piece letter takes a square.
                    fen_case_t{"4k3/8/8/8/8/8/8/x3K3 w - -", WHITE, 0, NO_SQUARE, 60, 4},
                    // Missing fields: White to move, no rights, no en passant.
                    fen_case_t{"4k3/8/8/8/8/8/8/4K3", WHITE, 0, NO_SQUARE, 60, 4},
                    fen_case_t{"4k3/8/8/8/8/8/8/4K3 b", BLACK, 0, NO_SQUARE, 60, 4},
                    fen_case_t{"", WHITE, 0, NO_SQUARE, NO_SQUARE, NO_SQUARE},
                    // Rights without king and rook on their squares, and en-passant squares that no
                    // double push can have made, are dropped.
                    fen_case_t{"4k3/8/8/8/8/8/8/4K3 w KQkq -", WHITE, 0, NO_SQUARE, 60, 4},
                    fen_case_t{"r3k3/8/8/8/8/8/8/4K2R w KQkq -", WHITE, 2 | 4, NO_SQUARE, 60, 4},
                    fen_case_t{"4k3/8/8/8/8/8/8/4K3 b - e3", BLACK, 0, NO_SQUARE, 60, 4},
                    fen_case_t{"4k3/8/8/8/4P3/8/8/4K3 w - e3", WHITE, 0, NO_SQUARE, 60, 4},
                    fen_case_t{"4k3/8/8/8/4P3/8/8/4K3 b - z9", BLACK, 0, NO_SQUARE, 60, 4},
                    fen_case_t{"4k3/8/8/8/4P3/8/8/4K3 b - e", BLACK, 0, NO_SQUARE, 60, 4},
                    // More than 64 squares: the placement stops at h1.
                    fen_case_t{"4k3/8/8/8/8/8/8/4K3/8/8/8/8/8/K7/k7 w - -", WHITE, 0, NO_SQUARE, 60, 4},
                    fen_case_t{"99999999999999999999999k w - -", WHITE, 0, NO_SQUARE, NO_SQUARE, NO_SQUARE},
                    // A second king of one colour is ignored.
                    fen_case_t{"4k2k/8/8/8/8/8/8/K3K3 w - -", WHITE, 0, NO_SQUARE, 56, 4}),
    [](const testing::TestParamInfo<fen_case_t> &info) { return std::to_string(info.index); });

// The placement keeps to the material of a game: 64 pawns give 8, a board of queens gives
// the king and 9 queens, read in order. The 218-move position has exactly such material.
TEST(Fen, PlacementKeepsToTheMaterialOfAGame) {
    std::string text(200, 'p');
    read_fen(&sd, (text + " w - -").c_str(), 0);
    EXPECT_EQ(sd.pos->piece_occ[PAWN], 0xffULL);
    EXPECT_EQ(sd.pos->occ[BLACK], 0xffULL);
    EXPECT_EQ(checker::position_errors(sd, 0, 0, 0), "");

    read_fen(&sd, "kQQQQQQQ/QQ5Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQK w - -", 0);
    EXPECT_EQ(popcnt(sd.pos->piece_occ[QUEEN]), 9);
    EXPECT_EQ(sd.pos->piece_occ[QUEEN], 0x3feULL);  // b8 to h8, a7 and b7
    move_t list[MAX_MOVES];
    int count = 0;
    pseudo_legal_moves(*sd.pos, list, &count);
    EXPECT_LE(count, MAX_MOVES);

    read_fen(&sd, "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -", 0);
    EXPECT_EQ(popcnt(sd.pos->occ[WHITE]), 16);
    EXPECT_EQ(perft(&sd, 1, 0), 218u);
}

TEST(Fen, MoveListAdvancesTheRoot) {
    read_fen(&sd, initial_fen, 0);
    apply_move_list(&sd, "moves e2e4 e7e5 g1f3\n");
    EXPECT_EQ(sd.pos, &sd.pos_stack[0]);
    EXPECT_EQ(sd.hash_keys_top, 3);
    EXPECT_EQ(sd.nodes, 3u);
    EXPECT_EQ(sd.pos->fifty_cnt, 1);
    EXPECT_EQ(sd.pos->board[sq("f3")], KNIGHT);
    EXPECT_EQ(sd.pos->side, BLACK);

    read_fen(&sd, "k7/4P3/8/8/8/8/8/K7 w - - moves e7e8q\n", 0);
    EXPECT_EQ(sd.pos->board[sq("e8")], QUEEN);
    // The move list of a FEN text may follow the placement directly.
    read_fen(&sd, "4k3/8/8/8/8/8/8/4K3 moves e1d1\n", 0);
    EXPECT_EQ(sd.pos->k_sq[WHITE], sq("d1"));
    EXPECT_EQ(sd.hash_keys_top, 1);
}

TEST(Fen, MoveTextsThatNameNoMoveEndTheList) {
    const char *lists[] = {"moves e2e4 e7e",   "moves e2e4 e7",       "moves e2e4 i7i5", "moves e2e4 e7e9",
                           "moves e2e4 e7e5x", "moves e2e4 e7e5e2e4", "moves e2e4 E7E5", "moves e2e4 e3e4"};
    for (const char *list : lists) {
        read_fen(&sd, initial_fen, 0);
        testing::internal::CaptureStdout();
        apply_move_list(&sd, list);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(sd.hash_keys_top, 1) << list;
        EXPECT_EQ(sd.pos->board[sq("e4")], PAWN) << list;
        EXPECT_EQ(out.rfind("info string ", 0), 0u) << list;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << list;
    }
    // Blanks after the last move are no move.
    read_fen(&sd, initial_fen, 0);
    testing::internal::CaptureStdout();
    apply_move_list(&sd, "moves e2e4 e7e5   \t \n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sd.hash_keys_top, 2);
}

// A game of 2000 plies is applied in full; the key history keeps the newest keys, enough
// for repetitions across any fifty-move span, and leaves room for a search line.
TEST(Fen, LongGameKeepsTheNewestKeys) {
    std::string list = "moves";
    for (int i = 0; i < 500; i++) list += " g1f3 g8f6 f3g1 f6g8";
    list += " e2e4\n";
    read_fen(&sd, initial_fen, 0);
    apply_move_list(&sd, list.c_str());
    EXPECT_EQ(sd.nodes, 2001u);
    EXPECT_EQ(sd.pos->board[sq("e4")], PAWN);
    EXPECT_EQ(sd.pos->side, BLACK);
    EXPECT_LE(sd.hash_keys_top + MAX_PLY, HASH_KEYS_SIZE);
    EXPECT_GE(sd.hash_keys_top, 100 + 1);
    EXPECT_EQ(sd.hash_keys[sd.hash_keys_top], sd.hash_key);
    // Before e2e4 the knights' tour repeats the start position every four plies.
    for (int d = 4; d <= sd.hash_keys_top - 1; d += 4)
        ASSERT_EQ(sd.hash_keys[sd.hash_keys_top - 1 - d], sd.hash_keys[sd.hash_keys_top - 1]) << d;
}

}  // namespace
