/*
 * Turns table names and positions into the same per-side counts of men, which two tests then use.
 * One compares a file's header, nibble by nibble, with the men its name promises; the other asks
 * whether captures and promotions can lead from one material to another. The folder scan in
 * syzygy.cpp keeps the material of a table that fails the first, and the second holds probes back
 * from it.
 */
#include "search/tb_header.h"

#include <algorithm>
#include <cstring>

#include "board/bitboard.h"

namespace {

// A letter's index here is its column in count, and piece_code adds 1 to that column, so the order
// must stay.
constexpr const char *PIECE_LETTERS = "PNBRQK";

// The library's piece codes: 1 to 6 for the name's first side, 9 to 14 for its second.
int piece_code(int side, int type) {
    return side * 8 + type + 1;
}

}  // namespace

tb_material_t tb_material_of_name(const std::string &name) {
    tb_material_t m{};
    int side = 0;
    for (char c : name) {
        if (c == 'v') {
            side = 1;
            continue;
        }
        const char *at = std::strchr(PIECE_LETTERS, c);
        // strchr also finds the terminating zero, at index 6, past the last column, so a zero
        // character is kept out.
        if (at && c) m.count[side][at - PIECE_LETTERS]++;
    }
    return m;
}

tb_material_t tb_material_of_position(const position_t &pos) {
    tb_material_t m{};
    const uint64_t types[5] = {pos.piece_occ[PAWN], pos.piece_occ[KNIGHT], pos.piece_occ[BISHOP],
                               pos.piece_occ[ROOK], pos.piece_occ[QUEEN]};
    for (int side = 0; side < 2; side++) {
        const int colour = side == 0 ? WHITE : BLACK;
        for (int t = 0; t < 5; t++) m.count[side][t] = popcnt(pos.occ[colour] & types[t]);
        m.count[side][5] = pos.k_sq[colour] != NO_SQUARE;
    }
    return m;
}

bool tb_header_matches(const unsigned char *head, size_t size, const std::string &name, bool wdl) {
    const tb_material_t m = tb_material_of_name(name);
    int men = 0, codes[16] = {};
    for (int side = 0; side < 2; side++)
        for (int t = 0; t < 6; t++) {
            men += m.count[side][t];
            codes[piece_code(side, t)] += m.count[side][t];
        }
    // The leading pawns: those of the side with fewer, when both have pawns.
    int lead = m.count[0][0], other = m.count[1][0], lead_code = piece_code(0, 0), other_code = piece_code(1, 0);
    // KPPvKP starts with lead 2 and other 1 and swaps: the second side's single pawn, code 9,
    // leads. Equal numbers leave the first side leading.
    if (other && (!lead || lead > other)) std::swap(lead, other), std::swap(lead_code, other_code);
    const bool pawns = lead > 0;
    const int parts = pawns ? 4 : 1;
    const bool split = wdl && size > 4 && (head[4] & 1);
    const size_t part_bytes = static_cast<size_t>(men) + 1 + (other > 0);
    // Keeps the reads below inside head and pieces: 7 men with pawns on both sides need 5 + 4 * 9
    // = 41 bytes.
    if (men < 2 || men > 7 || size < 5 + parts * part_bytes) return false;
    // Without pawns the two kings, or a king and a lone piece, lead when exactly two kinds of
    // man stand alone; otherwise three men do.
    int alone = 0;
    for (int c : codes) alone += c == 1;
    const int first_group = pawns ? lead : alone == 2 ? 2 : 3;
    for (int part = 0; part < parts; part++) {
        const unsigned char *p = head + 5 + part * part_bytes;
        for (const int shift : {0, 4}) {
            if (shift == 4 && !split) break;
            int pieces[8] = {}, seen[16] = {};
            for (int i = 0; i < men; i++) {
                pieces[i] = (p[i + 1 + (other > 0)] >> shift) & 0x0f;
                seen[pieces[i]]++;
            }
            // Compares counts, not order; a nibble that is no piece code, such as 0 or 7, fails
            // because codes holds 0 for it.
            if (!std::equal(seen, seen + 16, codes)) return false;
            for (int i = 0; i < lead; i++)
                if (pieces[i] != lead_code) return false;
            for (int i = lead; i < lead + other; i++)
                if (pieces[i] != other_code) return false;
            // The groups the order bytes count: the leading men, the other pawns, then each
            // run of equal men.
            int groups = 1 + (other > 0);
            // KRPvKB has one leading pawn and four single men after it: 5 groups, so order values
            // 0 to 4 pass.
            for (int i = first_group + other; i < men; groups++) {
                const int at = i;
                while (i < men && pieces[i] == pieces[at]) i++;
            }
            if (((p[0] >> shift) & 0x0f) >= groups) return false;
            if (other > 0 && ((p[1] >> shift) & 0x0f) >= groups) return false;
        }
    }
    return true;
}

namespace {

bool reaches_as_coloured(const tb_material_t &from, const tb_material_t &to) {
    for (int side = 0; side < 2; side++) {
        const int pawns = from.count[side][0] - to.count[side][0];
        if (pawns < 0) return false;
        int promoted = 0;
        // Each type's surplus counts by itself, so a lost rook does not pay for a new queen: KRvK
        // cannot reach KQvK, but KPvK can.
        for (int t = 1; t < 6; t++) promoted += std::max(0, to.count[side][t] - from.count[side][t]);
        if (promoted > pawns) return false;
    }
    return true;
}

}  // namespace

bool tb_material_reaches(const tb_material_t &from, const tb_material_t &to) {
    tb_material_t swapped;
    for (int t = 0; t < 6; t++) {
        swapped.count[0][t] = to.count[1][t];
        swapped.count[1][t] = to.count[0][t];
    }
    return reaches_as_coloured(from, to) || reaches_as_coloured(from, swapped);
}
