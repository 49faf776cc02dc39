// Static evaluation: every term checked by hand on small positions, the blend, symmetry
// and the pawn hash.
#include "eval/eval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "eval/pawn_hash.h"
#include "eval_fixtures.h"

namespace {

using eval_fixtures::mirror_fen;
using eval_fixtures::set_up;

constexpr int sq(const char *name) {
    return (name[0] - 'a') + ('8' - name[1]) * 8;
}

struct totals_t {
    int mid, end;
};
bool operator==(const totals_t &a, const totals_t &b) {
    return a.mid == b.mid && a.end == b.end;
}
std::ostream &operator<<(std::ostream &os, const totals_t &t) {
    return os << "{mid " << t.mid << ", end " << t.end << "}";
}

// The terms beyond the material and piece-square scores, from White's side: the
// middle-game total is read through phase 0, the end-game total through phase 128.
totals_t terms(position_t pos) {
    pos.phase = 0;
    int mid = eval(pos) - 10;
    pos.phase = 128;
    int end = eval(pos) - 10;
    if (pos.side == BLACK) mid = -mid, end = -end;
    return {mid - pos.score_mid, end - pos.score_end};
}

struct term_case_t {
    const char *name;
    const char *fen;
    totals_t expected;
};
void PrintTo(const term_case_t &c, std::ostream *os) {
    *os << c.name;
}

class EvalTerms : public testing::TestWithParam<term_case_t> {};

TEST_P(EvalTerms, HandComputed) {
    EXPECT_EQ(terms(set_up(GetParam().fen)), GetParam().expected);
}

// Notation: r relative rank, t stop square, d(x, y) king distance (capped at 5), kp the
// king-proximity value; "mob" mobility counted in the mobility area; Z and chk the enemy
// king zone and check squares a piece reaches in that area; n, w, C the attacker count,
// weight and check squares; SC the safe checks; X a side's pawn and piece attacks and ATT
// the same with its king's. Totals are (mid, end), White minus Black.
const term_case_t TERM_CASES[] = {
    // Pawn structure and passers. White Kh1, pawns a2 a3 d7; Black Kh8.
    //  d7: r 6, t d8, d(d8,h8) 4, d(d8,h1) 5: kp = 24 - 25 = -1; passed: mid 90,
    //      end 90 + (4 << 6) - (5 << 5) = 186; no pawn on c/e: isolated -16/-16.
    //  a3: r 2, t a4, d 5 and 5: kp 5; passed: mid 4, end 4 + 20 - 10 = 14; a2 beside it.
    //  a2: r 1, t a3, d 5 and 5: kp 5; passed: mid 0, end 10 - 5 = 5; a3 in front:
    //      doubled -16/-16 (counted once for the pair).
    //  kp 5: end +20; no pawn in the h1 zone. Pawn term (62, 193).
    //  Pushes a4 and d8 are safe: end +8. Nothing else: (62, 201).
    term_case_t{"pawns_and_passers", "7k/3P4/8/8/8/P7/P7/7K w - -", {62, 201}},
    // Mobility. White Kh1, Na1, Bc1, Qd2; Black Ka8. No pawns, so every square is in
    // the mobility area; bishops and queens see through queens.
    //  Na1: b3 c2: (16, 8).
    //  Bc1: b2 a3, and through the queen d2 e3 f4 g5 h6: 7 squares, (56, 14).
    //  Qd2: diagonals c1 e1 c3 b4 a5 e3 f4 g5 h6, file d1 d3..d8, rank a2 b2 c2 e2..h2:
    //      23 squares, (46, 184); it reaches the check squares d5 g2 (diagonal of a8),
    //      d8 (rank 8) and a5 a2 (file a): n 1, w 5, C = those 5.
    //  King attack: none of C is next to the black king: SC 5, count 2, multiplier 10;
    //      weight 5 + 8 * 5 = 45, no square next to a8 reached: mid +450.
    //  Totals (118 + 450, 206) = (568, 206).
    term_case_t{"mobility", "k7/8/8/8/8/8/3Q4/N1B4K w - -", {568, 206}},
    // Rook files. White Kg1, Ra1 Rd1 Rd4; Black Kh8, Rf8, pawns a7 g7 h7.
    //  Black pawns: a7 passed, t a6, d 5 and 5: end 10 - 5, isolated -16/-16; g7 and h7
    //      passed, t g6/h6, d 5 and 2: end 10 - 2 each; kp 5: end +20; g7 h7 in the h8
    //      zone: mid +16. Black (0, 25): pawn term (0, -25). Black pawns attack b6 f6 g6 h6.
    //  Ra1: a2..a7 b1 c1, stopped by Rd1 on the back rank: 9, (36, 72); file a with only
    //      the enemy pawn: (8 - 2) * 2 = 12.
    //  Rd1: sees through Rd4, which is off the back rank: d2..d8 c1 b1 a1 e1 f1 g1: 13,
    //      (52, 104); file d holds two men: (8 - 2) * 4 = 24.
    //  Rd4: d5..d8 d3 d2 d1 c4 b4 a4 e4..h4: 14, (56, 112); file d: 24.
    //  White threats: passer stop a6 and undefended a7 attacked: end +32.
    //  Rf8: e8..a8 g8 h8 f7..f1: 14, (56, 112); file f with no pawn: (8 - 1) * 4 = 28;
    //      reaches f1 f2 f3 of the g1 zone and the check square f1: n 1, w 4.
    //  Black threats: stops g6 h6 attacked: end +32; g7 and h7, defended by the king,
    //      attack no white man.
    //  Black king attack: f1 is covered by White: no safe check, count 1, multiplier 2;
    //      weight 4 + 2 (f2 next to the king, no white piece on it) = 6: mid -12.
    //  Black pushes a6 a5 g6 g5 h6 h5: a6 a5 attacked by Ra1 only: 4 safe, end -16.
    //  Totals: mid 144 + 60 - 56 - 28 - 12 = 108; end -25 + 288 + 32 - 112 - 32 - 16 = 135.
    term_case_t{"rook_files", "5r1k/p5pp/8/8/3R4/8/8/R2R2K1 w - -", {108, 135}},
    // Threats. White Kg1, pawns a2 b2 d4 e3; Black Kh8, Nc4 Ne5.
    //  White pawns, all passed: d4 r 3, t d5, d 4 and 4: kp 4, mid 10, end
    //      10 + 32 - 16 = 26; e3 r 2, t e4, d 4 and 3: kp 5, mid 4, end 4 + 16 - 6 = 14;
    //      a2 and b2 r 1, d 5 and 5: end 5 each; kp 5: end +20. Pawn term (14, 70).
    //  White pawns attack a3 b3 c3 c5 d4 e5 f4.
    //  Ne5: d7 f7 c6 g6 c4 g4 d3 f3: 8, (64, 32); f3 is in the g1 zone and a check
    //      square: n 1, w 2, C f3.  Nc4: b6 d6 a5 b2 d2 e3 (a3 e5 pawn-attacked): 6, (48, 24).
    //  White threats: stops a3 b3 attacked: end +32; e5 attacked undefended: end +16;
    //      d4 (defended by e3) attacks Ne5: (64, 64); the push b3 (attacked by a2) would
    //      attack Nc4: (16, 8). White (80, 120).
    //  Black threats: stop a3 attacked: end +16; b2 e3 attacked, no pawn defends them:
    //      end +32. Black (0, 48).
    //  Black king attack: f3 safe: count 2, multiplier 10, weight 2 + 8 = 10: mid -100.
    //  White pushes a3 a4 b3 b4 d5 e4 all safe (a3 also defended): end +24.
    //  Totals: mid 14 + 80 - 112 - 100 = -118; end 70 + 120 - 56 - 48 + 24 = 110.
    term_case_t{"threats", "7k/8/8/4n3/2nP4/4P3/PP6/6K1 w - -", {-118, 110}},
    // Kings in the threats. White Kc3, pawns e5 f5; Black Kg7, Nd4.
    //  e5: r 4, t e6, d 2 and 3: kp -1, passed: mid 40, end 40 + 32 - 24 = 48; f5: t f6,
    //      d 1 and 3: kp -5, passed: mid 40, end 40 + 16 - 24 = 32; kp 0. Pawn term (80, 80).
    //  Nd4: c2 e2 b3 f3 b5 f5 c6 (e6 pawn-attacked): 7, (56, 28); zone c2 b3, checks
    //      b5 e2: n 1, w 4.
    //  White threats: stops e6 f6 attacked: end +32; the king attacks the undefended
    //      Nd4: end +16; the pushes e6 f6 are attacked, and from f6 a pawn would attack
    //      the black king: (16, 8).
    //  Black threats: stops e6 (knight) f6 (king) attacked: end +32; f5 attacked: end +16.
    //  Black king attack: SC b5 e2, count 2, multiplier 10; weight 4 + 16 + 2 * 2 (c2 b3
    //      next to the white king) = 24: mid -240.
    //  White pushes e6 f6 both safe: end +8.
    //  Totals: mid 80 + 16 - 56 - 240 = -200; end 80 + 56 - 28 - 48 + 8 = 68.
    term_case_t{"kings_in_threats", "8/6k1/8/4PP2/3n4/2K5/8/8 w - -", {-200, 68}},
    // King attack. White Kg1, Qa8, Ng5; Black Kg8, pawns f7 g7 h7.
    //  Black pawns, all passed, t f6 g6 h6, d 5 and 2: end 8 each; kp 5: end +20; all
    //      three in the g8 zone: mid +24. Pawn term (-24, -44). They attack e6 f6 g6 h6.
    //  Qa8: b8..f8 g8 a7..a1 b7..h1: 20, (40, 160); zone f8 g8, checks b8 c8 d8 e8 f8:
    //      n 1, w 7.  Ng5: f7 h7 e4 f3 h3 (e6 pawn-attacked): 5, (40, 20); zone f7 h7: w 2.
    //  White threats: g8 f7 h7 attacked, not pawn-defended (the king counts): end +48.
    //  Black threats: stops f6 g6 h6 attacked: end +48; the push g6 or h6 would attack
    //      Ng5: (16, 8).
    //  White king attack: f8 is covered by the black king: SC b8 c8 d8 e8, count 3,
    //      multiplier 16; weight 9 + 32 + 2 * 3 (f8 f7 h7 next to the king, covered by
    //      its king only) = 47: mid +752.
    //  Black pushes f6 f5 g6 h6 h5 all safe: end -20.
    //  Totals: mid -24 + 80 + 752 - 16 = 792; end -44 + 180 + 48 - 56 - 20 = 108.
    term_case_t{"king_attack", "Q5k1/5ppp/8/6N1/8/8/8/6K1 w - -", {792, 108}},
    // Attacker count above 7. White Ka1, knights e8 e7 e5 e4 f5 g5 h5 h4; Black Kh8.
    //  Knight squares 4 + 6 + 8 + 8 + 8 + 6 + 4 + 4 = 48: (384, 192). Every knight
    //  reaches the h8 zone: n 8; zone/check squares per knight 2 3 4 1 2 3 2 2: w 19;
    //  C f7 g6, both safe: count 9, multiplier 22 (as for 7); weight 19 + 16 + 2 * 3
    //  (g8 g7 h7 covered by the king alone) = 41: mid +902. Totals (1286, 192).
    term_case_t{"attackers_above_7", "4N2k/4N3/8/4NNNN/4N2N/8/8/K7 w - -", {1286, 192}},
    // Safe pushes. White Kb1, pawns b2 e4 h4; Black Kh6, Nc6, pawns d7 g7.
    //  White: e4 (t e5, d 3 and 4, kp 1) and h4 (t h5, d 1 and 5, kp -7) blocked by d7
    //      and g7, isolated; b2 passed (t b3, d 5 and 2): end 10 - 2, isolated; kp 5:
    //      end +20; b2 in the b1 zone: mid +8. White (-40, -20).
    //  Black: d7 and g7 not passed, isolated; kp 5: end +20; g7 in the h6 zone: mid +8.
    //      Black (-24, -12). Pawn term (-16, -8).
    //  Nc6: b8 d8 a7 e7 a5 e5 b4 d4: 8, (64, 32).
    //  White pushes e5 (knight), h5 (king), b4 (knight) attacked and not defended;
    //      b3 safe: end +4. Black pushes d6 safe, d5 attacked by e4, g6 safe, g5
    //      attacked by h4 but defended by the king: 3 safe, end -12.
    //  Totals: mid -16 - 64 = -80; end -8 - 32 + 4 - 12 = -48.
    term_case_t{"safe_pushes", "8/3p2p1/2n4k/8/4P2P/8/1P6/1K6 w - -", {-80, -48}},
    // Pawns outside their ranks, only from set-up text. White pawn a1 on its own first
    //  rank: t a2, d(a2,e8) 5, d(a2,e1) 4: kp = 0 - (-1) * 4 = 4; passed: end +5 (there
    //  is no own-king part below the second rank); isolated -16/-16; kp: end +16;
    //  the push a2 is safe: end +4. Totals (-16, 9).
    term_case_t{"pawn_on_first_rank", "4k3/8/8/8/8/8/8/P3K3 w - -", {-16, 9}},
    //  White pawn a8 on its last rank has no stop square: only isolated, (-16, -16).
    term_case_t{"pawn_on_last_rank", "P3k3/8/8/8/8/8/8/4K3 w - -", {-16, -16}},
};
INSTANTIATE_TEST_SUITE_P(Eval, EvalTerms, testing::ValuesIn(TERM_CASES),
                         [](const testing::TestParamInfo<term_case_t> &info) { return std::string(info.param.name); });

TEST(Eval, InitialPositionIsTheSideToMoveBonus) {
    EXPECT_EQ(eval(set_up("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")), 10);
    EXPECT_EQ(eval(set_up("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -")), 10);
}

// The same position with colours exchanged scores the same for the side to move.
TEST(Eval, MirroredSetUpPositionsScoreTheSame) {
    const char *fens[] = {
        "7k/3P4/8/8/8/P7/P7/7K w - -",
        "5r1k/p5pp/8/8/3R4/8/8/R2R2K1 w - -",
        "7k/8/8/4n3/2nP4/4P3/PP6/6K1 w - -",
        "Q5k1/5ppp/8/6N1/8/8/8/6K1 b - -",
        "8/3p2p1/2n4k/8/4P2P/8/1P6/1K6 w - -",
        "4k3/8/8/8/8/8/8/P3K3 w - -",
        "P3k3/8/8/8/8/8/8/4K3 b - -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    };
    for (const char *fen : fens) {
        const std::string mirrored = mirror_fen(fen);
        EXPECT_EQ(eval(set_up(fen)), eval(set_up(mirrored.c_str()))) << fen << " / " << mirrored;
    }
}

// Between phase 0 (the middle-game total) and 128 (the end-game total) the two are
// blended by phase / 128, rounded toward minus infinity; from 128 on the end game alone.
TEST(Eval, PhaseBlendsTheTwoTotals) {
    // Black stands better here and the two totals (-428, -145) have an odd sum, so
    // the mean at phase 64 shows the rounding.
    position_t pos = set_up("7k/8/8/4n3/2nP4/4P3/PP6/6K1 w - -");
    pos.phase = 0;
    const int mid = eval(pos) - 10;
    pos.phase = 128;
    const int end = eval(pos) - 10;
    ASSERT_EQ(mid, -428);
    ASSERT_EQ(end, -145);
    pos.phase = 64;
    EXPECT_EQ(eval(pos), -287 + 10);  // (-428 - 145) / 2 = -286.5, rounded down
    for (int phase = 0; phase <= 255; phase++) {
        pos.phase = static_cast<uint8_t>(phase);
        const int blended = phase >= 128 ? end : (mid * (128 - phase) + end * phase) >> 7;
        EXPECT_EQ(eval(pos), blended + 10) << "phase " << phase;
    }
}

// Boxed bishops (each behind an own pawn) change nothing but the pair bonus: two earn 40
// in each phase, three the same 40.
TEST(Eval, BishopPairIsFortyOnce) {
    const totals_t one = terms(set_up("4k3/6P1/8/8/8/8/1P4P1/4K2B w - -"));
    const totals_t two = terms(set_up("4k3/6P1/8/8/8/8/1P4P1/B3K2B w - -"));
    const totals_t three = terms(set_up("4k2B/6P1/8/8/8/8/1P4P1/B3K2B w - -"));
    EXPECT_EQ(two.mid - one.mid, 40);
    EXPECT_EQ(two.end - one.end, 40);
    EXPECT_EQ(three, two);
}

pawn_hash_entry_t &entry_of(const position_t &pos) {
    return shared_phash[pos.phash_key & (PHASH_SIZE - 1)];
}
bool entry_valid(const pawn_hash_entry_t &e, uint64_t key) {
    return (e.lock ^ key) == (e.scores ^ e.passers);
}
uint64_t pack(int mid, int end) {
    return static_cast<uint16_t>(mid) | static_cast<uint64_t>(static_cast<uint16_t>(end)) << 16;
}

struct stored_case_t {
    const char *fen;
    int mid, end;  // the pawn term, from the hand computations above
    bitboard_t passers;
};

// A miss stores the pawn term as two signed 16-bit halves with the passers' stop squares;
// the second call, now a hit, returns the same score.
TEST(PawnHash, MissStoresTheTermAndHitReturnsTheSameScore) {
    const stored_case_t cases[] = {
        {"7k/3P4/8/8/8/P7/P7/7K w - -", 62, 193, bit(sq("d8")) | bit(sq("a4")) | bit(sq("a3"))},
        {"8/3p2p1/2n4k/8/4P2P/8/1P6/1K6 w - -", -16, -8, bit(sq("b3"))},
        {"5r1k/p5pp/8/8/3R4/8/8/R2R2K1 w - -", 0, -25, bit(sq("a6")) | bit(sq("g6")) | bit(sq("h6"))},
    };
    for (const stored_case_t &c : cases) {
        const position_t pos = set_up(c.fen);
        pawn_hash_entry_t &entry = entry_of(pos);
        std::memset(&entry, 0xa5, sizeof entry);
        ASSERT_FALSE(entry_valid(entry, pos.phash_key));
        const int first = eval(pos);
        EXPECT_TRUE(entry_valid(entry, pos.phash_key)) << c.fen;
        EXPECT_EQ(entry.scores, pack(c.mid, c.end)) << c.fen;
        EXPECT_EQ(entry.passers, c.passers) << c.fen;
        EXPECT_EQ(eval(pos), first) << c.fen;
    }
}

// A hit takes its term from the entry: forged negative halves show up in the score.
TEST(PawnHash, HitReadsSignedHalvesFromTheEntry) {
    position_t pos = set_up("7k/3P4/8/8/8/P7/P7/7K w - -");
    pos.phase = 0;
    const int mid = eval(pos);
    pos.phase = 128;
    const int end = eval(pos);
    pawn_hash_entry_t &entry = entry_of(pos);
    const uint64_t passers = entry.passers;
    entry.scores = pack(-300, -7);
    entry.lock = pos.phash_key ^ entry.scores ^ passers;
    pos.phase = 0;
    EXPECT_EQ(eval(pos), mid + (-300 - 62));
    pos.phase = 128;
    EXPECT_EQ(eval(pos), end + (-7 - 193));
    entry.lock = 0;  // leave no forged entry behind
}

// An entry whose words do not belong together fails the test and is recomputed.
TEST(PawnHash, TornEntryIsRecomputed) {
    const position_t pos = set_up("7k/3P4/8/8/8/P7/P7/7K w - -");
    const int score = eval(pos);
    pawn_hash_entry_t &entry = entry_of(pos);
    entry.scores = pack(-300, -7);  // a second writer's data word without its lock
    EXPECT_EQ(eval(pos), score);
    EXPECT_EQ(entry.scores, pack(62, 193));
    EXPECT_TRUE(entry_valid(entry, pos.phash_key));
}

}  // namespace
