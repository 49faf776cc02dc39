// legal_move on pins, en passant, castling, king steps and double check; the stored-move
// test is_pseudo_legal_and_quiet on killer-like words.
#include "movegen/legality.h"

#include <gtest/gtest.h>

#include "movegen/movegen_helpers.h"
#include "movegen/position_moves.h"

namespace {

struct legality_case_t {
    const char *fen;
    const char *move;
    int expected;
};

// Every move here is pseudo-legal in its position, as legal_move requires.
const legality_case_t legal_move_cases[] = {
    // A rook pinned on the e-file moves along it, captures its pinner, but may not leave it.
    {"4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2e5", 1},
    {"4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2e8", 1},
    {"4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2d2", 0},
    {"4r1k1/8/8/8/8/4R3/8/4K3 w - -", "e3e2", 1},
    // En passant that empties the rank between king and rook, although nothing is pinned.
    {"8/8/8/KPp4r/8/8/8/7k w - c6", "b5c6", 0},
    {"8/8/8/KPp5/8/8/8/7k w - c6", "b5c6", 1},
    // En passant that takes the checking pawn; one that leaves a rook's check standing.
    {"4k3/8/8/3pP3/4K3/8/8/8 w - d6", "e5d6", 1},
    {"4r2k/8/8/1pP5/8/8/8/4K3 w - b6", "c5b6", 0},
    // Castling: not in check, not through d1/f1, not onto c1/g1; b1 may be attacked.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", 1},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", 1},
    {"4r1k1/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", 0},
    {"4r1k1/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", 0},
    {"5rk1/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", 0},
    {"5rk1/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", 1},
    {"k5r1/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", 0},
    {"k2r4/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", 0},
    {"k2r4/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", 1},
    {"k1r5/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", 0},
    {"kr6/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", 1},
    {"r3k2r/8/8/8/8/8/8/5R2 b kq -", "e8g8", 0},
    {"r3k2r/8/8/8/8/8/8/5R2 b kq -", "e8c8", 1},
    // The king takes an undefended piece, not one a slider covers from behind.
    {"4k3/8/8/8/8/8/4q3/4K3 w - -", "e1e2", 1},
    {"4k3/8/8/8/4r3/8/4q3/4K3 w - -", "e1e2", 0},
    // A rank check: stepping away along the rank stays in check, stepping off it does not.
    {"8/8/8/8/r2K4/8/8/7k w - -", "d4e4", 0},
    {"8/8/8/8/r2K4/8/8/7k w - -", "d4d5", 1},
    // Double check: capturing one checker does not help; a king step may.
    {"4k3/2b5/3N4/8/8/8/8/4RK2 b - -", "c7d6", 0},
    {"4k3/2b5/3N4/8/8/8/8/4RK2 b - -", "e8d7", 1},
    // A blocker pinned by another piece does not stop the check.
    {"k3r3/8/8/8/1b6/8/3B4/4K3 w - -", "d2e3", 0},
    {"k3r3/8/8/8/8/8/3B4/4K3 w - -", "d2e3", 1},
    // A side without a king has no legal move.
    {"k7/8/8/8/8/8/8/R7 w - -", "a1a7", 0},
};

TEST(legal_move, decides_the_cases) {
    auto sd = new_record();
    for (const legality_case_t &c : legal_move_cases) {
        const position_t &pos = set_up(*sd, c.fen);
        EXPECT_EQ(legal_move(pos, move_of(c.move)), c.expected) << c.fen << " " << c.move;
    }
}

// The inline answer for ordinary moves and the full test agree on every move of a
// position with a pin, a possible en-passant capture and king moves.
TEST(legal_move, common_case_agrees_with_full_test) {
    auto sd = new_record();
    for (const char *fen :
         {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
          "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/2N5/PPP1PPPP/R1BQKBNR w KQkq -", "8/8/8/KPp4r/8/8/8/7k w - c6"}) {
        const position_t &pos = set_up(*sd, fen);
        move_t list[MAX_MOVES];
        int count;
        pseudo_legal_moves(pos, list, &count);
        for (int i = 0; i < count; i++)
            EXPECT_EQ(legal_move(pos, list[i]), legal_move_full(pos, list[i])) << fen << " " << move_text(list[i]);
    }
}

const legality_case_t stored_move_cases[] = {
    {initial_fen, "e2e4", 1},
    {initial_fen, "e2e3", 1},
    {initial_fen, "g1h3", 1},
    {initial_fen, "e2e5", 0},                                                  // no such pawn move
    {initial_fen, "e2d3", 0},                                                  // diagonal without capture
    {initial_fen, "e7e5", 0},                                                  // the origin holds an enemy piece
    {initial_fen, "e3e4", 0},                                                  // empty origin
    {initial_fen, "b1d2", 0},                                                  // destination occupied
    {initial_fen, "g1g3", 0},                                                  // not a knight step
    {initial_fen, "a1a3", 0},                                                  // the rook's path is blocked
    {initial_fen, "e1g1", 0},                                                  // f1 and g1 are not empty
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6", "e4d5", 0},  // a capture
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6", "e4e5", 1},
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6", "f1b5", 1},
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6", "d1h5", 1},
    {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", "e5d6", 0},  // en passant
    {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8", 0},                               // a promotion
    {"4k3/4p3/8/8/8/8/8/4K3 b - -", "e7e5", 1},
    {"4k3/8/4p3/8/8/8/8/4K3 b - -", "e6e7", 0},  // backwards
    {"4k3/8/8/8/8/4P3/8/4K3 w - -", "e3e5", 0},  // double push off the second rank
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2e4", 0},
    {"4k3/8/8/8/8/8/8/4K3 w - -", "e1e3", 0},
    // Castling again only while the rights and the empty squares hold.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", 1},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", 1},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "e1g1", 0},
    {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", "e1c1", 0},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", 1},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", 1},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQ -", "e8g8", 0},
};

TEST(is_pseudo_legal_and_quiet, decides_the_cases) {
    auto sd = new_record();
    for (const legality_case_t &c : stored_move_cases) {
        const position_t &pos = set_up(*sd, c.fen);
        EXPECT_EQ(is_pseudo_legal_and_quiet(pos, move_of(c.move)) != 0, c.expected != 0) << c.fen << " " << c.move;
    }
}

// Only the squares of a stored word count: its quiet mark and score bits are ignored.
TEST(is_pseudo_legal_and_quiet, reads_only_the_squares) {
    auto sd = new_record();
    const position_t &pos = set_up(*sd, initial_fen);
    EXPECT_NE(is_pseudo_legal_and_quiet(pos, move_of("e2e4") | QUIET_MARK | 0x7FFF0000u), 0);
}

// Every quiet move the generator lists is accepted, and every capture refused.
TEST(is_pseudo_legal_and_quiet, agrees_with_the_generators) {
    auto sd = new_record();
    for (const char *fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq a3"}) {
        const position_t &pos = set_up(*sd, fen);
        move_t list[MAX_MOVES];
        int count;
        pseudo_legal_moves(pos, list, &count);
        for (int i = 0; i < count; i++)
            EXPECT_EQ(is_pseudo_legal_and_quiet(pos, list[i]) != 0, is_quiet_move(pos, list[i]))
                << fen << " " << move_text(list[i]);
    }
}

}  // namespace
