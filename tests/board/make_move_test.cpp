/*
 * Plays moves on one shared game record and checks what each does to the board, keys, scores,
 * phase, castling rights and counters. Every test first sets up its own position, because the
 * record carries over from one test to the next. The short tests compare a move's changes with
 * sums worked out from the piece-square and key tables. The longer games pass through check_game,
 * which verifies the whole position after each move and again on the way back. The last tests
 * compare keys built from a set-up position with keys reached by moves.
 */
#include "board/make_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/fen.h"
#include "board/zobrist.h"
#include "eval/pst.h"
#include "position_checker.h"

namespace {

using checker::sq;

search_data_t sd;

void setup(const char *fen) {
    read_fen(&sd, fen, 0);
}

// The parser sees only the text, not the board. Castling is written as the king's two-square step
// and en passant as a plain pawn capture, so make_move must recognise both from the position.
move_t mv(const char *text) {
    return parse_move_text(text, static_cast<int>(std::strlen(text)));
}

// Black codes are 8 + piece. Their entries are positive for Black, while the position's score
// counts for White, so a Black piece enters it with a minus sign.
int pst_m(int code, const char *square) {
    return pst_mid[code][sq(square)];
}
int pst_e(int code, const char *square) {
    return pst_end[code][sq(square)];
}

const char *KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

TEST(MakeMove, DoublePushSetsEnPassant) {
    setup(initial_fen);
    position_t before = *sd.pos;
    make_move(&sd, mv("e2e4"));
    const position_t &n = *sd.pos;
    // A move fills the next stack entry and leaves the one below as it was, which is what
    // undo_move returns to.
    EXPECT_EQ(sd.pos, &sd.pos_stack[1]);
    EXPECT_EQ(n.side, BLACK);
    // The en-passant square is the one passed over: e3 is 4 + 5 * 8 = 44.
    EXPECT_EQ(n.ep_sq, 44);
    EXPECT_EQ(n.c_flag, 15);
    EXPECT_EQ(n.fifty_cnt, 0);
    EXPECT_EQ(n.score_mid - before.score_mid, pst_m(PAWN, "e4") - pst_m(PAWN, "e2"));
    EXPECT_EQ(sd.hash_keys_top, 1);
    EXPECT_EQ(sd.nodes, 1u);
    EXPECT_EQ(n.move, mv("e2e4"));
}

TEST(MakeMove, KnightOutAndBackRestoresKeys) {
    setup(initial_fen);
    uint64_t root = sd.hash_key, root_pawns = sd.pos->phash_key;
    make_move(&sd, mv("g1f3"));
    EXPECT_EQ(sd.pos->fifty_cnt, 1);
    EXPECT_EQ(sd.pos->ep_sq, NO_SQUARE);
    for (const char *m : {"g8f6", "f3g1", "f6g8"}) make_move(&sd, mv(m));
    // The same placement with the same side to move must give the root's key again, or repetitions
    // would go unseen.
    EXPECT_EQ(sd.hash_key, sd.hash_keys[0]);
    EXPECT_EQ(sd.hash_key, root);
    EXPECT_EQ(sd.pos->phash_key, root_pawns);
    EXPECT_EQ(sd.pos->fifty_cnt, 4);
    for (int i = 0; i < 4; i++) undo_move(&sd);
    EXPECT_EQ(sd.pos, &sd.pos_stack[0]);
    EXPECT_EQ(sd.hash_keys_top, 0);
    // The node count records moves made, so taking them back does not lower it.
    EXPECT_EQ(sd.nodes, 4u);
}

TEST(MakeMove, WhiteCastlesKingSide) {
    setup(KIWIPETE);
    position_t before = *sd.pos;
    make_move(&sd, mv("e1g1"));
    const position_t &n = *sd.pos;
    EXPECT_EQ(n.board[sq("f1")], ROOK);
    EXPECT_EQ(n.board[sq("h1")], EMPTY);
    // 15 without White's bits 1 and 2 is 12.
    EXPECT_EQ(n.c_flag, 12);
    EXPECT_EQ(n.k_sq[WHITE], 62);
    // The expected change is the king's table difference plus a castling bonus of 20, with no term
    // for the rook. The endgame score below gets no bonus.
    EXPECT_EQ(n.score_mid - before.score_mid, pst_m(KING, "g1") - pst_m(KING, "e1") + 20);
    EXPECT_EQ(n.score_end - before.score_end, pst_e(KING, "g1") - pst_e(KING, "e1"));
    EXPECT_TRUE(n.piece_occ[ROOK] & bit(sq("f1")));
    EXPECT_FALSE(n.piece_occ[ROOK] & bit(sq("h1")));
}

TEST(MakeMove, BlackCastlesQueenSide) {
    setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -");
    position_t before = *sd.pos;
    make_move(&sd, mv("e8c8"));
    const position_t &n = *sd.pos;
    EXPECT_EQ(n.board[sq("d8")], 8 + ROOK);
    EXPECT_EQ(n.board[sq("a8")], EMPTY);
    EXPECT_EQ(n.c_flag, 3);
    // Black's gain lowers the score, so the king's difference and the bonus of 20 are negated
    // together.
    EXPECT_EQ(n.score_mid - before.score_mid, -(pst_m(8 + KING, "c8") - pst_m(8 + KING, "e8") + 20));
}

// Both squares of a move count: a rook that leaves its corner loses its own side's right, and one
// that lands on an enemy corner removes that right too. For h1h8 this takes 15 to 5.
TEST(MakeMove, CornerMovesAndCapturesClearRights) {
    setup(KIWIPETE);
    make_move(&sd, mv("a1b1"));
    EXPECT_EQ(sd.pos->c_flag, 14);
    setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    make_move(&sd, mv("h1h8"));  // the capture on h8 clears Black's king side too
    EXPECT_EQ(sd.pos->c_flag, 15 & ~2 & ~8);
    setup("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -");
    make_move(&sd, mv("a8a1"));
    EXPECT_EQ(sd.pos->c_flag, 15 & ~4 & ~1);
}

TEST(MakeMove, PromotionToQueen) {
    setup("8/4P3/8/8/8/8/k7/4K3 w - -");
    position_t before = *sd.pos;
    uint64_t key_before = sd.hash_key;
    make_move(&sd, mv("e7e8q"));
    const position_t &n = *sd.pos;
    EXPECT_FALSE(n.piece_occ[PAWN] & bit(sq("e7")));
    EXPECT_FALSE(n.piece_occ[PAWN] & bit(sq("e8")));
    EXPECT_TRUE(n.piece_occ[QUEEN] & bit(sq("e8")));
    EXPECT_EQ(n.board[sq("e8")], QUEEN);
    const auto &z = shared_z_keys;
    // The pawn key only loses the pawn on e7; the new queen is no pawn and adds nothing.
    EXPECT_EQ(n.phash_key ^ before.phash_key, z.z_sq[sq("e7")][PAWN]);
    EXPECT_EQ(sd.hash_key ^ key_before, z.z_sq[sq("e7")][PAWN] ^ z.z_sq[sq("e8")][QUEEN] ^ z.z_side);
    EXPECT_EQ(n.score_mid - before.score_mid, pst_m(QUEEN, "e8") - pst_m(PAWN, "e7"));
    EXPECT_EQ(n.score_end - before.score_end, pst_e(QUEEN, "e8") - pst_e(PAWN, "e7"));
    // Phase grows with captured pieces, and a promotion does not lower it.
    EXPECT_EQ(n.phase, 0);
    EXPECT_EQ(n.fifty_cnt, 0);
}

TEST(MakeMove, UnderPromotionAndCapturePromotion) {
    setup("3r4/4P3/8/8/8/8/k7/4K3 w - -");
    make_move(&sd, mv("e7d8n"));
    EXPECT_EQ(sd.pos->board[sq("d8")], KNIGHT);
    EXPECT_TRUE(sd.pos->piece_occ[KNIGHT] & bit(sq("d8")));
    EXPECT_FALSE(sd.pos->piece_occ[ROOK]);
    // The captured rook counts towards the phase, while the new knight takes nothing off.
    EXPECT_EQ(sd.pos->phase, piece_phase[ROOK]);
    EXPECT_EQ(checker::position_errors(sd, 0, 0, 0), "");
}

TEST(MakeMove, EnPassantCapture) {
    setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    position_t before = *sd.pos;
    uint64_t key_before = sd.hash_key;
    make_move(&sd, mv("e5d6"));
    const position_t &n = *sd.pos;
    // The captured pawn stands on d5, behind the target square, so it has to be removed from there
    // and not from d6.
    EXPECT_EQ(n.board[sq("d5")], EMPTY);
    EXPECT_FALSE(n.occ[BLACK] & bit(sq("d5")));
    EXPECT_FALSE(n.piece_occ[PAWN] & bit(sq("d5")));
    // Removing a Black piece adds its table value, read at d5 where the pawn stood.
    EXPECT_EQ(n.score_mid - before.score_mid, pst_m(PAWN, "d6") - pst_m(PAWN, "e5") + pst_m(8 + PAWN, "d5"));
    EXPECT_EQ(n.score_end - before.score_end, pst_e(PAWN, "d6") - pst_e(PAWN, "e5") + pst_e(8 + PAWN, "d5"));
    EXPECT_EQ(n.phase, 0);
    const auto &z = shared_z_keys.z_sq;
    // Besides the two pawns and the side to move, the old en-passant key for d6 goes out and the
    // EMPTY key of d5 comes in. The promotion above has no such EMPTY term for the square it
    // leaves.
    EXPECT_EQ(sd.hash_key ^ key_before, shared_z_keys.z_side ^ z[sq("e5")][PAWN] ^ z[sq("d6")][PAWN] ^
                                            z[sq("d5")][8 + PAWN] ^ z[sq("d5")][EMPTY] ^ z[sq("d6")][Z_EP]);
    EXPECT_EQ(n.phash_key ^ before.phash_key, z[sq("e5")][PAWN] ^ z[sq("d6")][PAWN] ^ z[sq("d5")][8 + PAWN]);
}

TEST(MakeMove, PhaseAndFiftyMoveCounter) {
    setup("3qk3/8/8/8/8/8/8/3QK3 w - -");
    make_move(&sd, mv("d1d8"));
    EXPECT_EQ(sd.pos->phase, piece_phase[QUEEN]);
    EXPECT_EQ(sd.pos->fifty_cnt, 0);
    setup("4k3/p7/8/8/8/8/8/4K1N1 w - -");
    // The counter goes 1, 2, 3 over the knight and king moves, drops to 0 on the pawn move a7a6,
    // and is 1 after the next knight move.
    make_move(&sd, mv("g1f3"));
    make_move(&sd, mv("e8d8"));
    EXPECT_EQ(sd.pos->fifty_cnt, 2);
    make_move(&sd, mv("f3g5"));
    make_move(&sd, mv("a7a6"));
    EXPECT_EQ(sd.pos->fifty_cnt, 0);
    make_move(&sd, mv("g5e6"));
    EXPECT_EQ(sd.pos->fifty_cnt, 1);
}

TEST(MakeMove, KingCaptureLeavesNoKing) {
    // Only a set-up position allows it: Black, not to move, stands in check.
    setup("4k3/8/8/8/8/8/8/R3K3 w - -");
    make_move(&sd, mv("a1a8"));
    make_move(&sd, mv("e8e7"));
    make_move(&sd, mv("a8a7"));
    // The rook on a7 checks along the open seventh rank, and in_check speaks for Black, the side
    // now to move.
    EXPECT_EQ(sd.pos->in_check, 1);
    setup("8/8/8/8/8/8/4k3/R3K3 w - -");
    make_move(&sd, mv("e1e2"));
    // The king's square must be cleared on its capture; otherwise it would still point at e2,
    // where White's king now stands.
    EXPECT_EQ(sd.pos->k_sq[BLACK], NO_SQUARE);
    EXPECT_EQ(checker::position_errors(sd, 0, 0, 0), "");
}

TEST(MakeMove, NullMove) {
    setup("4k3/8/8/8/4P3/8/8/4K3 b - e3");
    uint64_t key = sd.hash_key;
    make_null_move(&sd);
    EXPECT_EQ(sd.pos->move, 0u);
    EXPECT_EQ(sd.pos->ep_sq, NO_SQUARE);
    EXPECT_EQ(sd.pos->side, WHITE);
    // Passing flips the side and removes the en-passant key for e3, since that capture is only
    // possible at once.
    EXPECT_EQ(sd.hash_key, key ^ shared_z_keys.z_side ^ shared_z_keys.z_sq[sq("e3")][Z_EP]);
    // Unlike make_move, a null move is not counted as a node.
    EXPECT_EQ(sd.nodes, 0u);
    EXPECT_EQ(checker::position_errors(sd, 0, 0, 0), "");
    undo_move(&sd);
    EXPECT_EQ(sd.hash_key, key);
}

// Plays a game move by move, checking the whole position after each move and after
// taking every move back again.
void check_game(const char *fen, const std::vector<const char *> &moves) {
    setup(fen);
    // Entry i of each list belongs to the position after i moves, with entry 0 for the set-up. The
    // first three hold the running differences that position_errors has to allow for in the key
    // and the two scores.
    std::vector<uint64_t> extras{0};
    std::vector<int> mid{0}, end{0};
    std::vector<position_t> before{*sd.pos};
    for (const char *text : moves) {
        move_t m = mv(text);
        // Both allowances depend on the position the move starts from, so they must be worked out
        // before make_move. They add up, because a difference once in the key or score is carried
        // along by later moves.
        extras.push_back(extras.back() ^ checker::empty_key_extras(*sd.pos, m));
        checker::score_bonus_t bonus = checker::castling_bonus(*sd.pos, m);
        mid.push_back(mid.back() + bonus.mid);
        end.push_back(end.back() + bonus.end);
        make_move(&sd, m);
        before.push_back(*sd.pos);
        ASSERT_EQ(checker::position_errors(sd, extras.back(), mid.back(), end.back()), "") << "after " << text;
    }
    for (size_t i = moves.size(); i > 0; i--) {
        undo_move(&sd);
        // The comparison covers every byte of the position, so undo has to bring back the earlier
        // entry exactly, not an equivalent one.
        ASSERT_EQ(std::memcmp(sd.pos, &before[i - 1], sizeof(position_t)), 0);
        ASSERT_EQ(checker::position_errors(sd, extras[i - 1], mid[i - 1], end[i - 1]), "");
    }
}

TEST(MakeMove, GamesKeepEveryField) {
    // Morphy's opera game: captures, queen-side castling, a mate.
    check_game(initial_fen, {"e2e4", "e7e5", "g1f3", "d7d6", "d2d4", "c8g4", "d4e5", "g4f3", "d1f3", "d6e5", "f1c4",
                             "g8f6", "f3b3", "d8e7", "b1c3", "c7c6", "c1g5", "b7b5", "c3b5", "c6b5", "c4b5", "b8d7",
                             "e1c1", "a8d8", "d1d7", "d8d7", "h1d1", "e7e6", "b5d7", "f6d7", "b3b8", "d7b8", "d1d8"});
    // King-side castling both ways, en passant both ways, promotions with and without capture.
    check_game(initial_fen, {"e2e4",  "g8f6", "e4e5", "d7d5", "e5d6", "e7e6",  "g1f3", "f8d6", "f1e2", "e8g8",
                             "e1g1",  "b7b5", "a2a4", "b5b4", "c2c4", "b4c3",  "d2d4", "c3b2", "c1d2", "b2a1q",
                             "d1a1",  "c7c5", "a4a5", "c5d4", "a5a6", "d4d3",  "e2d3", "a7a5", "a6a7", "a5a4",
                             "a7b8r", "a4a3", "b8c8", "a3a2", "c8d8", "a2b1n", "d8f8", "g8f8"});
    // This line starts with all four rights set and takes en passant at once, then castles to
    // opposite sides and ends in a run of captures.
    check_game("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
               {"a2a4", "b4a3", "e1c1", "e8g8", "b2a3", "h3g2", "f3g2", "a6e2", "c3e2", "e7a3"});
}

TEST(Keys, DifferentSetUpPositionsGetDifferentKeys) {
    read_fen(&sd, "4k3/8/8/8/8/8/4P3/4K3 w - -", 0);
    uint64_t key_a = sd.hash_key, pawns_a = sd.pos->phash_key;
    read_fen(&sd, "4k3/8/8/8/8/4P3/8/4K3 w - -", 0);
    EXPECT_NE(sd.hash_key, key_a);
    EXPECT_NE(sd.pos->phash_key, pawns_a);
    EXPECT_NE(sd.pos->phash_key, 0u);
    // Side to move, castling rights and the en-passant square each change the key.
    read_fen(&sd, "4k3/8/8/8/8/8/4P3/4K3 b - -", 0);
    EXPECT_NE(sd.hash_key, key_a);
    // The pawn key depends on the pawns alone, so the side to move leaves it unchanged.
    EXPECT_EQ(sd.pos->phash_key, pawns_a);
}

TEST(Keys, SetUpKeyEqualsTheKeyReachedByMoves) {
    read_fen(&sd, initial_fen, 0);
    const char *line = "moves e2e4 e7e5 g1f3 b8c6";
    apply_move_list(&sd, line);
    uint64_t key = sd.hash_key, pawns = sd.pos->phash_key;
    // The text gives no move counters while the played line has reached a fifty-move count of 2,
    // so equal keys also show that the counter is not part of the key.
    read_fen(&sd, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 0);
    EXPECT_EQ(sd.hash_key, key);
    EXPECT_EQ(sd.pos->phash_key, pawns);
}

TEST(Keys, SameGameWithLongerMoveListKeepsItsKeys) {
    read_fen(&sd, initial_fen, 0);
    apply_move_list(&sd, "moves e2e4 e7e5");
    // hash_keys_top is the index of the newest key, so the history holds one more entry than that:
    // three keys after two moves.
    std::vector<uint64_t> first(sd.hash_keys, sd.hash_keys + sd.hash_keys_top + 1);
    // Reading a position with 0 as the last argument must keep the key table. A game sent again
    // with one more move then yields the same history, and stored search results still match.
    read_fen(&sd, initial_fen, 0);
    apply_move_list(&sd, "moves e2e4 e7e5 g1f3");
    ASSERT_EQ(sd.hash_keys_top, 3);
    for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(sd.hash_keys[i], first[i]);
}

TEST(Keys, ResetRecomputesTheCurrentPositionsKeys) {
    read_fen(&sd, initial_fen, 0);
    apply_move_list(&sd, "moves e2e4 e7e5 g1f3");
    reset_hash_key(&sd);
    // Earlier keys came from the old table and cannot be compared with new ones, so the history
    // shrinks to the current position.
    EXPECT_EQ(sd.hash_keys_top, 0);
    EXPECT_EQ(sd.hash_keys[0], sd.hash_key);
    EXPECT_EQ(sd.hash_key, position_hash_key(*sd.pos));
    EXPECT_EQ(sd.pos->phash_key, position_phash_key(*sd.pos));
    // Two resets within one second draw the same table.
    z_keys_t first = shared_z_keys;
    // The reset overwrites the shared table in place, which is why the first draw was copied
    // beforehand.
    reset_hash_key(&sd);
    if (std::memcmp(&first, &shared_z_keys, sizeof first) != 0) {
        // The second changed between the two draws; a third, right away, repeats the second.
        first = shared_z_keys;
        reset_hash_key(&sd);
    }
    EXPECT_EQ(std::memcmp(&first, &shared_z_keys, sizeof first), 0);
}

}  // namespace
