// The gives-check test the pruning uses: exact for ordinary moves, and blind by design to
// castling, en passant and the promoted piece.
#include "search/gives_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/make_move.h"
#include "movegen/legality.h"
#include "movegen/movegen_helpers.h"
#include "movegen/perft_suite.h"
#include "movegen/position_moves.h"

namespace {

// Compares the check prediction, made before a move is played, with a known answer. The first test
// takes that answer from a table of single moves. The second plays each ordinary legal move of the
// suite positions, reads the check flag of the position reached and takes the move back. Both
// tests reuse one search record, so each make needs its undo before the next move is tried.
struct check_case_t {
    const char *name;
    const char *fen;
    const char *move;
    // The answer gives_check must return, which is not always the truth on the board: after e1g1
    // the rook on f1 does check the king on f8, yet that row expects false.
    bool expected;
};

TEST(GivesCheck, DirectDiscoveredAndTheCasesJudgedAsPlainMoves) {
    const check_case_t cases[] = {
        {"bishop_direct", "4k3/8/8/8/8/8/8/3BK3 w - -", "d1a4", true},
        {"bishop_elsewhere", "4k3/8/8/8/8/8/8/3BK3 w - -", "d1c2", false},
        {"rook_direct", "4k3/8/8/8/8/8/8/R3K3 w - -", "a1a8", true},
        {"rook_elsewhere", "4k3/8/8/8/8/8/8/R3K3 w - -", "a1a7", false},
        {"queen_on_a_diagonal", "4k3/8/8/8/8/8/8/Q3K3 w - -", "a1a4", true},
        {"queen_elsewhere", "4k3/8/8/8/8/8/8/Q3K3 w - -", "a1b2", false},
        {"queen_on_a_file", "4k3/8/8/8/8/8/8/4K2Q w - -", "h1e4", true},
        {"queen_next_to_the_king", "4k3/8/8/8/8/8/8/3QK3 w - -", "d1d7", true},
        {"knight_direct", "4k3/8/8/8/4N3/8/8/4K3 w - -", "e4f6", true},
        {"knight_reaching_nothing_uncovering_nothing", "4k3/8/8/8/8/8/8/4K1N1 w - -", "g1f3", false},
        {"rook_uncovers_a_bishop", "4k3/8/2R5/8/B7/8/8/4K3 w - -", "c6c2", true},
        {"knight_uncovers_a_bishop", "4k3/8/2N5/8/B7/8/8/4K3 w - -", "c6b4", true},
        {"pawn_push_stays_on_the_rook_file", "4k3/8/8/8/4P3/8/8/K3R3 w - -", "e4e5", false},
        {"pawn_capture_leaves_the_rook_file", "4k3/8/8/3p4/4P3/8/8/K3R3 w - -", "e4d5", true},
        {"pawn_step_next_to_the_king", "8/4k3/8/3P4/8/8/8/K7 w - -", "d5d6", true},
        {"king_leaves_the_rook_file", "4k3/8/8/8/4K3/8/8/4R3 w - -", "e4d4", true},
        {"king_stays_on_the_rook_file", "4k3/8/8/8/4K3/8/8/4R3 w - -", "e4e5", false},
        {"black_bishop_direct", "3bk3/8/8/8/8/8/8/4K3 b - -", "d8a5", true},
        // Judged as king, pawn and pawn moves: the castling rook, the queen and the removed
        // pawn would all give check on the board.
        {"castling_rook_not_looked_at", "5k2/8/8/8/8/8/8/4K2R w K -", "e1g1", false},
        {"promoted_queen_not_looked_at", "k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", false},
        {"pawn_taken_en_passant_not_looked_at", "8/5k2/8/3pP3/8/1B6/8/4K3 w - d6", "e5d6", false},
    };
    auto sd = new_record();
    for (const check_case_t &c : cases) {
        const position_t &pos = set_up(*sd, c.fen);
        EXPECT_EQ(gives_check(pos, make_check_data(pos), move_of(c.move)), c.expected) << c.name;
    }
}

// Every ordinary legal move of the suite positions and of the positions one move later:
// the test agrees with the check the position after the move is in.
TEST(GivesCheck, AgreesWithTheBoardOnEveryOrdinaryMove) {
    const std::vector<suite_row_t> suite = read_suite();
    ASSERT_FALSE(suite.empty());
    auto sd = new_record();
    int checked = 0, checks = 0;
    auto check_moves = [&](const std::string &where) {
        const position_t &pos = *sd->pos;
        // Built once per position and shared by all its moves, since each move is undone before
        // the next prediction.
        const check_data_t cd = make_check_data(pos);
        move_t list[256];
        int count = 0;
        pseudo_legal_moves(pos, list, &count);
        for (int i = 0; i < count; i++) {
            const move_t m = list[i];
            const int mover = pos.board[move_from(m)] & 7;
            // Castling shifts the king by two squares, while an ordinary king step changes the
            // square number by 1, 7, 8 or 9.
            const bool castling = mover == KING && std::abs(move_to(m) - move_from(m)) == 2;
            const bool en_passant = mover == PAWN && move_to(m) == pos.ep_sq;
            // Legality comes first because the generator's list is only pseudo-legal; a move that
            // fails here is never made.
            if (!legal_move(pos, m) || castling || en_passant || move_promo(m)) continue;
            const bool predicted = gives_check(pos, cd, m);
            make_move(sd.get(), m);
            // Read after the move, when the opponent is to move, so the flag tells whether the
            // mover gave check.
            const bool actual = sd->pos->in_check;
            undo_move(sd.get());
            // Must follow the undo: a failed ASSERT returns from the lambda at once, and the
            // caller goes on using the same record.
            ASSERT_EQ(predicted, actual) << where << " " << move_text(m);
            checked++;
            checks += actual;
        }
    };
    for (const suite_row_t &row : suite) {
        const std::string &fen = row.fen;
        set_up(*sd, fen);
        check_moves(fen);
        move_t list[256];
        int count = 0;
        pseudo_legal_moves(*sd->pos, list, &count);
        for (int i = 0; i < count; i++) {
            // Castling, en passant and promotions are not filtered out here, so the positions they
            // lead to are swept too.
            if (!legal_move(*sd->pos, list[i])) continue;
            make_move(sd.get(), list[i]);
            check_moves(fen + " after " + move_text(list[i]));
            undo_move(sd.get());
        }
    }
    // Guards against an empty pass, where the filter drops nearly everything; the second bound
    // makes sure that positive answers were compared as well.
    EXPECT_GT(checked, 20000) << checks;
    EXPECT_GT(checks, 1000) << checked;
}

}  // namespace
