/*
 * Checks the precomputed move and mask tables against squares worked out by hand, then checks the
 * magic slider lookups against attack sets found by walking the rays. No test fills the tables
 * itself, so they have to be filled before the first one runs. The tests only read them and can
 * run in any order. Two small helpers turn square names into indices and bitboards, which keeps
 * the expected values readable.
 */
#include "board/bitboard.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Square from its name, "e4" -> 36.
constexpr int sq(const char *name) {
    // Index 0 is a8 and 63 is h1: ranks count down from 8, so a1 is 0 + 7 * 8 = 56.
    return (name[0] - 'a') + ('8' - name[1]) * 8;
}

bitboard_t squares(std::initializer_list<const char *> names) {
    bitboard_t b = 0;
    for (const char *n : names) b |= bit(sq(n));
    return b;
}

TEST(Bitboard, Popcnt) {
    EXPECT_EQ(popcnt(~0ULL), 64);
    EXPECT_EQ(popcnt(0), 0);
    EXPECT_EQ(popcnt(0x8000000000000001ULL), 2);
    EXPECT_EQ(popcnt(0x00F0F0F0F0F0F000ULL), 24);
}

// Pawn rows hold capture squares only, never pushes. Edge files must not wrap round the board, and
// a pawn on its last rank attacks nothing.
TEST(Bitboard, PawnAreas) {
    EXPECT_EQ(_b_piece_area[WHITE * 8 + PAWN][sq("e2")], squares({"d3", "f3"}));
    EXPECT_EQ(_b_piece_area[BLACK * 8 + PAWN][sq("e7")], squares({"d6", "f6"}));
    EXPECT_EQ(_b_piece_area[WHITE * 8 + PAWN][sq("e8")], 0u);
    EXPECT_EQ(_b_piece_area[BLACK * 8 + PAWN][sq("e1")], 0u);
    EXPECT_EQ(_b_piece_area[WHITE * 8 + PAWN][sq("a4")], squares({"b5"}));
    EXPECT_EQ(_b_piece_area[BLACK * 8 + PAWN][sq("h4")], squares({"g3"}));
    // The last two rows of each colour's block of eight must stay zero, so that a lookup with such
    // a code attacks nothing.
    for (int row : {6, 7, 14, 15})
        for (int s = 0; s < 64; s++) EXPECT_EQ(_b_piece_area[row][s], 0u);
}

TEST(Bitboard, LeaperAreas) {
    EXPECT_EQ(_b_piece_area[KNIGHT][sq("a8")], squares({"b6", "c7"}));
    EXPECT_EQ(_b_piece_area[KING][sq("h1")], squares({"g1", "g2", "h2"}));
    EXPECT_EQ(popcnt(_b_piece_area[KNIGHT][sq("d4")]), 8);
    EXPECT_EQ(_b_piece_area[8 + KNIGHT][sq("d4")], _b_piece_area[KNIGHT][sq("d4")]);
}

TEST(Bitboard, Line) {
    // A line holds the squares strictly between its two ends. Neighbours and squares that share no
    // line both give 0.
    EXPECT_EQ(_b_line[sq("a1")][sq("h8")], squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(_b_line[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(_b_line[sq("e4")][sq("e5")], 0u);
    EXPECT_EQ(_b_line[sq("e1")][sq("e8")], squares({"e2", "e3", "e4", "e5", "e6", "e7"}));
    EXPECT_EQ(_b_line[sq("h1")][sq("a1")], squares({"b1", "c1", "d1", "e1", "f1", "g1"}));
    for (int a = 0; a < 64; a++) {
        EXPECT_EQ(_b_line[a][a], 0u);
        for (int b = 0; b < 64; b++) EXPECT_EQ(_b_line[a][b], _b_line[b][a]);
    }
}

TEST(Bitboard, Distance) {
    // The larger of the file and rank gaps would be 7 here, but the table must read 5. The nearer
    // pairs below do match that larger gap.
    EXPECT_EQ(distance[sq("a1")][sq("h8")], 5);
    EXPECT_EQ(distance[sq("e4")][sq("e4")], 0);
    EXPECT_EQ(distance[sq("e4")][sq("g5")], 2);
    EXPECT_EQ(distance[sq("a1")][sq("e1")], 4);
}

// On the first and last rank the zone moves inward to stay a full 3 by 3 block, and in the corners
// it moves along the files too. At a4 it is merely cut off at the edge, which leaves six squares.
TEST(Bitboard, KingZone) {
    EXPECT_EQ(_b_king_zone[sq("a8")], squares({"a8", "b8", "c8", "a7", "b7", "c7", "a6", "b6", "c6"}));
    EXPECT_EQ(_b_king_zone[sq("e1")], squares({"d1", "e1", "f1", "d2", "e2", "f2", "d3", "e3", "f3"}));
    EXPECT_EQ(_b_king_zone[sq("a4")], squares({"a5", "b5", "a4", "b4", "a3", "b3"}));
    EXPECT_EQ(_b_king_zone[sq("h1")], squares({"f1", "g1", "h1", "f2", "g2", "h2", "f3", "g3", "h3"}));
    EXPECT_EQ(_b_king_zone[sq("e5")], squares({"d6", "e6", "f6", "d5", "e5", "f5", "d4", "e4", "f4"}));
}

TEST(Bitboard, PawnStructureAreas) {
    EXPECT_EQ(_b_passer_area[WHITE][sq("e4")],
              squares({"d5", "e5", "f5", "d6", "e6", "f6", "d7", "e7", "f7", "d8", "e8", "f8"}));
    EXPECT_EQ(_b_doubled_pawn_area[WHITE][sq("e4")], squares({"e5", "e6", "e7", "e8"}));
    EXPECT_EQ(_b_passer_area[BLACK][sq("a3")], squares({"a2", "b2", "a1", "b1"}));
    EXPECT_EQ(_b_passer_area[WHITE][sq("c8")], 0u);
    EXPECT_EQ(_b_doubled_pawn_area[BLACK][sq("c1")], 0u);
    // Bit 0 is a8 and each rank is one byte, so the a file is the lowest bit of every byte.
    EXPECT_EQ(_b_file[0], 0x0101010101010101ULL);
    EXPECT_EQ(_b_file[7], 0x8080808080808080ULL);
    // The mask includes the pawn's own file: 0x03 in each byte is files a and b.
    EXPECT_EQ(_b_isolated_pawn_area[0], 0x0303030303030303ULL);
    EXPECT_EQ(_b_isolated_pawn_area[1], 0x0707070707070707ULL);
    EXPECT_EQ(_b_isolated_pawn_area[7], 0xc0c0c0c0c0c0c0c0ULL);
}

TEST(Bitboard, CastlingMasks) {
    for (int s = 0; s < 64; s++) {
        // Each corner clears one right: a8 clears 4, h8 clears 8, a1 clears 1 and h1 clears 2. The
        // king squares keep 15, so this table alone does not drop rights when a king moves.
        int expected = s == 0 ? 11 : s == 7 ? 7 : s == 56 ? 14 : s == 63 ? 13 : 15;
        EXPECT_EQ(rook_c_flag_mask[s], expected) << s;
    }
}

TEST(Magic, MasksShiftsAndTableSizes) {
    EXPECT_EQ(popcnt(bishop_attack_lookup[sq("a8")].mask), 6);
    EXPECT_EQ(bishop_attack_lookup[sq("a8")].shift, 58);
    EXPECT_EQ(popcnt(bishop_attack_lookup[sq("d5")].mask), 9);
    EXPECT_EQ(bishop_attack_lookup[sq("d5")].shift, 55);
    // The mask leaves out h8 and a1, since a piece on the last square of a ray cannot shorten it.
    // That leaves 12 relevant squares and a shift of 64 - 12 = 52.
    EXPECT_EQ(rook_attack_lookup[sq("a8")].mask,
              squares({"b8", "c8", "d8", "e8", "f8", "g8", "a7", "a6", "a5", "a4", "a3", "a2"}));
    EXPECT_EQ(rook_attack_lookup[sq("a8")].shift, 52);
    EXPECT_EQ(popcnt(rook_attack_lookup[sq("d5")].mask), 10);
    EXPECT_EQ(rook_attack_lookup[sq("d5")].shift, 54);

    // Slices follow each other densely and fill both tables exactly.
    const bitboard_t *b = bishop_attacks_table, *r = rook_attacks_table;
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(bishop_attack_lookup[s].attacks, b);
        EXPECT_EQ(rook_attack_lookup[s].attacks, r);
        EXPECT_EQ(bishop_attack_lookup[s].shift, 64 - popcnt(bishop_attack_lookup[s].mask));
        EXPECT_EQ(bishop_attack_lookup[s].magic, magic[s]);
        EXPECT_EQ(rook_attack_lookup[s].magic, magic[64 + s]);
        // A square needs one entry for each subset of its mask: 6 bits on a8 take 64 entries, so
        // b8's bishop slice starts at 64.
        b += 1ULL << popcnt(bishop_attack_lookup[s].mask);
        r += 1ULL << popcnt(rook_attack_lookup[s].mask);
    }
    EXPECT_EQ(b - bishop_attacks_table, BISHOP_TABLE_SIZE);
    EXPECT_EQ(r - rook_attacks_table, ROOK_TABLE_SIZE);
    EXPECT_EQ(BISHOP_TABLE_SIZE, 5248);
    EXPECT_EQ(ROOK_TABLE_SIZE, 102400);
}

TEST(Magic, RookAttackExamples) {
    EXPECT_EQ(rook_attack(sq("a8"), 0),
              squares({"b8", "c8", "d8", "e8", "f8", "g8", "h8", "a7", "a6", "a5", "a4", "a3", "a2", "a1"}));
    // The first blocker on each ray belongs to the attack set, whatever its colour; the caller
    // removes its own pieces.
    EXPECT_EQ(rook_attack(sq("a8"), squares({"a2", "c8"})), squares({"b8", "c8", "a7", "a6", "a5", "a4", "a3", "a2"}));
}

// Every square, with a few thousand random occupancies of varying density, looks up the
// same attack set as walking the rays.
TEST(Magic, LookupsEqualRayWalking) {
    std::mt19937_64 random(20261222);
    for (int s = 0; s < 64; s++) {
        for (int i = 0; i < 3000; i++) {
            bitboard_t occ = random();
            // Full random words set about 32 squares; one extra AND halves that to 16, two leave
            // about 8, so long open rays are covered as well.
            if (i % 3 == 1) occ &= random();
            if (i % 3 == 2) occ &= random() & random();
            ASSERT_EQ(rook_attack(s, occ), slider_ray_attacks(ROOK, s, occ)) << s << " " << occ;
            ASSERT_EQ(bishop_attack(s, occ), slider_ray_attacks(BISHOP, s, occ)) << s << " " << occ;
        }
        EXPECT_EQ(rook_attack(s, 0), _b_piece_area[ROOK][s]);
        EXPECT_EQ(bishop_attack(s, 0), _b_piece_area[BISHOP][s]);
        EXPECT_EQ(_b_piece_area[QUEEN][s], _b_piece_area[ROOK][s] | _b_piece_area[BISHOP][s]);
    }
}

}  // namespace
