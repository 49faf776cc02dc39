/*
 * Checks the rules by which self-play games become data records: the numbered Chess960 starts, the
 * packing of a position, the choice of positions to keep and the end of a game. The tests call the
 * functions directly, without an engine process. Most of them load a FEN into one shared search
 * state with read_fen and hand its current position to the function under test, so each must read
 * its own position first. The castling settings are global too, and the test that changes them
 * puts them back.
 */
#include "uci/datagen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/castling.h"
#include "board/chess960_start.h"
#include "board/fen.h"
#include "movegen/move_list.h"
#include "movegen/position_moves.h"
#include "uci/datagen_record.h"
#include "uci/selfplay_rules.h"

namespace {

// Shared by the position tests below. sd.pos is the current position after read_fen, and a test
// may alter it in place, as the fifty-move test does.
search_data_t sd;

// The legal move of the current position that the text names (0 when none does).
move_t legal_move(const char *text) {
    const move_t m = parse_move_text(text, static_cast<int>(std::strlen(text)));
    move_t list[MAX_MOVES];
    const int n = legal_moves(*sd.pos, list);
    // Only the bits that a move's text can express are compared, and the generated move is
    // returned, not the parsed one, so the caller gets the move just as the generator made it.
    for (int i = 0; i < n; i++)
        if ((list[i] & MOVE_TEXT_BITS) == (m & MOVE_TEXT_BITS)) return list[i];
    return 0;
}

TEST(Chess960Start, NumberedStarts) {
    // The standard numbering, worked for 518: 518 = 4*129 + 2 puts one bishop on f1, 129 = 4*32 +
    // 1 the other on c1, 32 = 6*5 + 2 the queen on the third free square, d1, and 5 the knights on
    // b1 and g1. King and rooks fill what is left, which gives the usual start. 0 and 959 are the
    // two ends of the range.
    const struct {
        int n;
        const char *rank;
    } cases[] = {{0, "BBQNNRKR"}, {1, "BQNBNRKR"}, {518, "RNBQKBNR"}, {959, "RKRNNQBB"}};
    for (const auto &c : cases) {
        char rank[9];
        chess960_back_rank(c.n, rank);
        EXPECT_STREQ(rank, c.rank) << c.n;
    }
    char fen[64];
    chess960_start_fen(0, fen);
    // Castling rights are written as rook files: the rooks of BBQNNRKR stand on f and h, hence
    // HFhf instead of KQkq.
    EXPECT_STREQ(fen, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf -");
}

// Every number gives a start of its own, with bishops on both colours and the king between
// its rooks.
TEST(Chess960Start, AllStartsAreSoundAndDistinct) {
    std::set<std::string> seen;
    for (int n = 0; n < 960; n++) {
        char rank[9];
        chess960_back_rank(n, rank);
        const std::string r = rank;
        ASSERT_EQ(r.size(), 8u) << n;
        // Colours alternate along a rank, so bishops on opposite colours have indexes of different
        // parity. Together with the counts below, two bishops, two rooks, a king, two knights and
        // a queen use up all eight letters, so no other piece can slip in.
        const size_t b1 = r.find('B'), b2 = r.rfind('B'), k = r.find('K'), r1 = r.find('R'), r2 = r.rfind('R');
        EXPECT_NE(b1 % 2, b2 % 2) << r;
        EXPECT_TRUE(r1 < k && k < r2) << r;
        EXPECT_EQ(std::count(r.begin(), r.end(), 'N'), 2) << r;
        EXPECT_EQ(std::count(r.begin(), r.end(), 'Q'), 1) << r;
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 960u);
}

// The record counts squares from a1 (the board from a8): a king on a1 is bit 0, the first
// nibble.
TEST(DatagenRecord, LayoutFromA1) {
    read_fen(&sd, "8/8/8/8/8/8/8/K6k b - -", 1);
    const datagen_record_t r = pack_record(*sd.pos, -123);
    // Bit 0 for a1 and bit 7 for h1: 0x01 + 0x80 = 0x81.
    EXPECT_EQ(r.occupancy, 0x81u);
    // Two pieces share a byte, in the order of their squares and with the lower nibble first: the
    // white king is 5, the black king 11.
    EXPECT_EQ(r.pieces[0], 5 | (11 << 4));
    EXPECT_EQ(r.score, -123);
    EXPECT_EQ(r.flags, RECORD_BLACK_TO_MOVE);
    // Packing leaves the result and the game number at zero.
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.game, 0u);
}

TEST(DatagenRecord, PlacementRoundTrip) {
    const char *cases[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w",
        "4k3/8/8/8/8/8/8/4K2Q w",
        "1k6/8/8/8/8/8/QQQQQQQQ/QK6 b",
    };
    // The placement text holds the board and the side to move only, so the cases stop after those
    // two fields and can be compared whole.
    for (const char *fen : cases) {
        read_fen(&sd, fen, 1);
        char text[96];
        ASSERT_TRUE(record_placement(pack_record(*sd.pos, 0), text)) << fen;
        EXPECT_STREQ(text, fen);
    }
    // No position has more than 32 pieces; a record that marks all 64 squares must be refused, not
    // unpacked.
    datagen_record_t crowded{};
    crowded.occupancy = ~uint64_t{0};
    char text[96];
    EXPECT_FALSE(record_placement(crowded, text));
}

// Data keeps quiet positions only: not in check, and a best move that neither takes nor
// promotes.
TEST(SelfplayRules, KeptPositions) {
    // In the en passant case the target square is empty, so looking at that square alone would
    // miss the capture. In the Chess960 case the king goes to its own rook's square, which is
    // castling and no capture.
    const struct {
        const char *fen, *move;
        bool chess960, kept;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K1N1 w - -", "g1f3", false, true},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", false, false},                    // capture
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", false, false},                    // en passant
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5e6", false, true},                     // beside one
        {"8/4P2k/8/8/8/8/8/4K3 w - -", "e7e8n", false, false},                      // promotion
        {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1e2", false, false},                       // in check
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", false, true},                      // castling
        {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb -", "g1h1", true, true},     // Chess960's
    };
    const castling_t saved = castling;
    for (const auto &c : cases) {
        castling.chess960 = c.chess960;
        read_fen(&sd, c.fen, 1);
        const move_t m = legal_move(c.move);
        // A move that is not legal in its position is a mistake in the table and must not be
        // judged as a position.
        ASSERT_NE(m, 0u) << c.fen << " " << c.move;
        EXPECT_EQ(keeps_position(*sd.pos, m), c.kept) << c.fen << " " << c.move;
    }
    restore_castling(saved);
    castling.chess960 = saved.chess960;
}

TEST(SelfplayRules, GameEnds) {
    const struct {
        const char *fen;
        int result;
    } cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", RESULT_BLACK_WINS},  // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", RESULT_DRAW},                                     // stalemate
        {"8/8/8/4k3/8/8/8/4K3 w - -", RESULT_DRAW},                                      // kings
        {"8/8/8/4k3/8/8/8/4KN2 w - -", RESULT_DRAW},                                     // one knight
        {"8/8/8/4k3/8/8/8/4KB2 b - -", RESULT_DRAW},                                     // one bishop
        {"8/8/8/4k3/8/8/8/3NKN2 w - -", GAME_GOES_ON},                                   // two knights
        {"8/8/8/4k3/8/8/4P3/4K3 w - -", GAME_GOES_ON},
    };
    move_t list[MAX_MOVES];
    for (const auto &c : cases) {
        read_fen(&sd, c.fen, 1);
        // rules_result needs the number of legal moves: with none left, it is mate in check and
        // stalemate otherwise. Bare kings or a single minor piece are drawn although moves remain;
        // two knights play on.
        EXPECT_EQ(rules_result(sd, legal_moves(*sd.pos, list)), c.result) << c.fen;
    }
}

// A third time is a draw, the second not; the fifty-move rule ends the game at 100 plies.
TEST(SelfplayRules, RepetitionAndFiftyMoves) {
    // Seven plies: the position on the board has now occurred twice. The eighth, f6g8, brings back
    // the start position for the third time, after plies 0 and 4.
    const std::string start = std::string(initial_fen) + " moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1";
    move_t list[MAX_MOVES];
    read_fen(&sd, start.c_str(), 1);
    EXPECT_EQ(rules_result(sd, legal_moves(*sd.pos, list)), GAME_GOES_ON);
    read_fen(&sd, (start + " f6g8").c_str(), 1);
    EXPECT_EQ(rules_result(sd, legal_moves(*sd.pos, list)), RESULT_DRAW);
    read_fen(&sd, "8/8/8/4k3/8/8/4P3/4K3 w - -", 1);
    // The counter is set by hand, which saves playing 99 quiet plies.
    sd.pos->fifty_cnt = 99;
    EXPECT_EQ(rules_result(sd, legal_moves(*sd.pos, list)), GAME_GOES_ON);
    sd.pos->fifty_cnt = 100;
    EXPECT_EQ(rules_result(sd, legal_moves(*sd.pos, list)), RESULT_DRAW);
}

TEST(SelfplayRules, Adjudication) {
    const struct {
        int from_ply;
        std::vector<int> scores;  // White's view, one a ply
        int result;               // after the last
    } cases[] = {
        {0, std::vector<int>(ADJUDICATE_WIN_PLIES, ADJUDICATE_WIN), RESULT_WHITE_WINS},
        {0, std::vector<int>(ADJUDICATE_WIN_PLIES, -ADJUDICATE_WIN), RESULT_BLACK_WINS},
        {0, std::vector<int>(ADJUDICATE_WIN_PLIES - 1, ADJUDICATE_WIN), GAME_GOES_ON},
        {0, {1000, 1000, 1000, 1000, 999, 1000, 1000, 1000, 1000}, GAME_GOES_ON},  // the run broke
        {0, {-1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, RESULT_WHITE_WINS},
        {ADJUDICATE_DRAW_FROM, std::vector<int>(ADJUDICATE_DRAW_PLIES, ADJUDICATE_DRAW), RESULT_DRAW},
        {ADJUDICATE_DRAW_FROM, std::vector<int>(ADJUDICATE_DRAW_PLIES, ADJUDICATE_DRAW + 1), GAME_GOES_ON},
        {ADJUDICATE_DRAW_FROM, std::vector<int>(ADJUDICATE_DRAW_PLIES - 1, 0), GAME_GOES_ON},
        {0, std::vector<int>(ADJUDICATE_DRAW_PLIES, 0), GAME_GOES_ON},  // too early for a draw
    };
    for (const auto &c : cases) {
        // Carries the runs of scores from one call to the next, so every case needs a fresh one.
        adjudication_t a;
        int result = GAME_GOES_ON;
        // from_ply is the ply of the last score, not of the first: the scores are laid out so that
        // they end there. With from_ply 0 the earlier plies would be negative and are raised to 0
        // below.
        const int first = c.from_ply - static_cast<int>(c.scores.size()) + 1;
        for (size_t i = 0; i < c.scores.size(); i++) {
            // The game must still be open before each score, so a decision counts only if it falls
            // exactly on the last one. In the row that starts with -1000, White's run begins at
            // the second score and wins at its eighth.
            ASSERT_EQ(result, GAME_GOES_ON);
            result = adjudicate(a, c.scores[i], std::max(0, first + static_cast<int>(i)));
        }
        EXPECT_EQ(result, c.result) << "case from ply " << c.from_ply << ", " << c.scores.size() << " scores";
    }
}

}  // namespace
