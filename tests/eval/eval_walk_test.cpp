// Evaluation and static exchange evaluation over positions reached by random legal walks:
// the evaluation against its term-by-term form, colour symmetry, pawn hash hits against
// misses, and every exchange against its bounds and a recursive swap-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "eval/eval.h"
#include "eval/pawn_hash.h"
#include "eval/pst.h"
#include "eval/see.h"
#include "eval_fixtures.h"
#include "eval_reference.h"
#include "movegen/legality.h"
#include "movegen/move_list.h"
#include "movegen/position_moves.h"

namespace {

using eval_fixtures::mirror_position;

constexpr int GAMES = 60;
constexpr int WALK_PLIES = 100;  // the record's stack holds the start and 127 more

const char *const START_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r1bqkbnr/ppp2ppp/2n5/1B1p4/3p4/P3P3/1PP2PPP/RNBQK1NR w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
};

// Random games from the starts above; half of the time a capture or promotion is taken
// when there is one, so that material comes off and the phase grows. visit sees every
// position reached; each test walks its own games, drawn from its own fixed seed.
template <typename visit_t>
void random_walks(int games, unsigned seed, visit_t visit) {
    static search_data_t sd;
    std::mt19937 rng(seed);
    for (int g = 0; g < games; g++) {
        read_fen(&sd, START_FENS[g % 4], 0);
        for (int ply = 0; ply < WALK_PLIES; ply++) {
            move_t list[MAX_MOVES], material[MAX_MOVES], legal[MAX_MOVES];
            int count = 0, n_material = 0, n_legal = 0;
            pseudo_legal_moves(*sd.pos, list, &count);
            for (int i = 0; i < count; i++) {
                if (!legal_move(*sd.pos, list[i])) continue;
                legal[n_legal++] = list[i];
                if (!is_quiet_move(*sd.pos, list[i])) material[n_material++] = list[i];
            }
            if (n_legal == 0) break;
            const bool take = n_material > 0 && (rng() & 1);
            make_move(&sd, take ? material[rng() % n_material] : legal[rng() % n_legal]);
            visit(*sd.pos);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// However eval arranges its work, each position scores what the terms add up to.
TEST(EvalWalk, EqualsTheTermByTermEvaluation) {
    int positions = 0, endgames = 0;
    random_walks(GAMES, 5150, [&](const position_t &pos) {
        positions++;
        if (pos.phase >= 128) endgames++;
        ASSERT_EQ(eval(pos), eval_reference::reference_eval(pos)) << "walk position " << positions;
        // At phase 0 the middle-game total (the king attack among it) comes through unblended.
        position_t middle = pos;
        middle.phase = 0;
        ASSERT_EQ(eval(middle), eval_reference::reference_eval(middle)) << "walk position " << positions;
    });
    EXPECT_GE(positions, GAMES * 90);
    EXPECT_GE(endgames, GAMES * 5);
}

TEST(EvalWalk, MirroredPositionsScoreTheSame) {
    int positions = 0, with_phase = 0;
    random_walks(GAMES, 20240611, [&](const position_t &pos) {
        positions++;
        if (pos.phase > 0) with_phase++;
        ASSERT_EQ(eval(pos), eval(mirror_position(pos))) << "walk position " << positions;
    });
    EXPECT_GE(positions, GAMES * 90);
    EXPECT_GE(with_phase, GAMES * 60);
}

pawn_hash_entry_t &entry_of(const position_t &pos) {
    return shared_phash[pos.phash_key & (PHASH_SIZE - 1)];
}
bool entry_valid(const pawn_hash_entry_t &e, uint64_t key) {
    return (e.lock ^ key) == (e.scores ^ e.passers);
}

// The score with the entry as an earlier position of the same pawns and kings left it
// equals the score computed afresh, and a second call then hits and agrees again.
TEST(EvalWalk, PawnHashHitEqualsMiss) {
    int positions = 0, earlier_hits = 0;
    random_walks(GAMES, 7321, [&](const position_t &pos) {
        positions++;
        pawn_hash_entry_t &entry = entry_of(pos);
        if (entry_valid(entry, pos.phash_key)) earlier_hits++;
        const int warm = eval(pos);
        std::memset(&entry, 0xa5, sizeof entry);
        ASSERT_FALSE(entry_valid(entry, pos.phash_key));
        const int missed = eval(pos);
        ASSERT_TRUE(entry_valid(entry, pos.phash_key)) << "walk position " << positions;
        ASSERT_EQ(warm, missed) << "walk position " << positions;
        ASSERT_EQ(eval(pos), missed) << "walk position " << positions;
    });
    EXPECT_GE(earlier_hits, GAMES * 10);
}

constexpr int PROMOTION_GAIN = 850, PROMOTED_VALUE = 950;

move_t mirror_move(move_t m) {
    return (m & ~0xfffu) | make_move_word(move_from(m) ^ 56, move_to(m) ^ 56);
}

// The squares that still hold men, and the occupancies through which the bishops and
// queens, and the rooks and queens, see the target square: a man that takes uncovers only
// the lines it moves on (a pawn diagonals, a queen both kinds, a knight or king none).
struct sight_t {
    bitboard_t present, diagonal, straight;
};

// The lowest-valued man of side that attacks `to`, the lowest square among several of a
// type, found from the attackers' squares; NO_SQUARE when there is none.
int least_attacker(const position_t &pos, int to, const sight_t &s, int side) {
    for (int type = PAWN; type <= KING; type++) {
        bitboard_t men = s.present & pos.occ[side] & (type == KING ? bit(pos.k_sq[side]) : pos.piece_occ[type]);
        while (men) {
            const int sq = pop_lsb(men);
            const bitboard_t reach = type == PAWN     ? _b_piece_area[side * 8 + PAWN][sq]
                                     : type == BISHOP ? bishop_attack(sq, s.diagonal)
                                     : type == ROOK   ? rook_attack(sq, s.straight)
                                     : type == QUEEN  ? bishop_attack(sq, s.diagonal) | rook_attack(sq, s.straight)
                                                      : _b_piece_area[type][sq];
            if (reach & bit(to)) return sq;
        }
    }
    return NO_SQUARE;
}

// What side wins from here on by taking the man worth `standing` on `to` with its least
// valuable attacker, or 0 when it does better to stop; pawns promote when the move did.
int swap_off(const position_t &pos, int to, sight_t s, int side, int standing, bool promotion) {
    const int sq = least_attacker(pos, to, s, side);
    if (sq == NO_SQUARE) return 0;
    const int type = pos.board[sq] & 7;
    s.present &= ~bit(sq);
    if (type == PAWN || type == BISHOP || type == QUEEN) s.diagonal = s.present;
    if (type == ROOK || type == QUEEN) s.straight = s.present;
    const bool promotes = type == PAWN && promotion;
    const int won = standing + (promotes ? PROMOTION_GAIN : 0);
    const int value = promotes ? PROMOTED_VALUE : piece_value[type];
    return std::max(0, won - swap_off(pos, to, s, side ^ 1, value, promotion));
}

// Every generated move, quiet ones included. Taking a piece worth at least the mover is 0.
// Otherwise the exchange wins no more than the material taken (with a promotion's gain),
// loses no more than the moving piece (a queen once promoted), and equals the recursive
// swap-off of the captures on the target square. The mirrored move in the mirrored
// position gives the same value.
TEST(EvalWalk, ExchangeBoundsAndSwapOff) {
    int positions = 0, captures = 0, recaptured = 0, en_passant_moves = 0, promotions = 0;
    random_walks(GAMES, 99, [&](const position_t &pos) {
        positions++;
        move_t list[MAX_MOVES];
        int count = 0;
        pseudo_legal_moves(pos, list, &count);
        const position_t mirrored = mirror_position(pos);
        for (int i = 0; i < count; i++) {
            const move_t m = list[i];
            const int from = move_from(m), to = move_to(m);
            const int mover = pos.board[from] & 7, victim = pos.board[to];
            const bool promotion = move_promo(m) != 0;
            const bool en_passant = mover == PAWN && to == pos.ep_sq;
            const auto where = [&] { return testing::Message() << "move " << i << " of walk position " << positions; };
            const int value = SEE(pos, m);
            ASSERT_EQ(SEE(mirrored, mirror_move(m)), value) << where();
            if (victim != EMPTY && piece_value[mover] <= piece_value[victim & 7]) {
                ASSERT_EQ(value, 0) << where();
                continue;
            }
            const int taken = victim != EMPTY ? piece_value[victim & 7] : en_passant ? piece_value[PAWN] : 0;
            const int gain = taken + (promotion ? PROMOTION_GAIN : 0);
            const int at_risk = promotion ? PROMOTED_VALUE : piece_value[mover];
            ASSERT_LE(value, gain) << where();
            ASSERT_GE(value, gain - at_risk) << where();

            bitboard_t occ = (pos.occ[WHITE] | pos.occ[BLACK]) & ~bit(from);
            if (en_passant) occ &= ~bit(to ^ 8);
            ASSERT_EQ(value, gain - swap_off(pos, to, {occ, occ, occ}, pos.side ^ 1, at_risk, promotion)) << where();
            captures += taken > 0;
            recaptured += value != gain;
            en_passant_moves += en_passant;
            promotions += promotion;
        }
    });
    EXPECT_GE(captures, GAMES * 20);
    EXPECT_GE(recaptured, GAMES * 20);
    EXPECT_GE(en_passant_moves, 1);
    EXPECT_GE(promotions, 1);
}

}  // namespace
