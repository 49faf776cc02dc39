/*
 * Packs a position into a compact record and turns a record back into the placement and side
 * fields of a FEN. Occupied squares are bits counted from a1, and the pieces follow as 4-bit codes
 * in the same square order, so the nth code belongs to the nth set bit.
 */
#include "uci/datagen_record.h"

#include <bit>
#include <cstring>

datagen_record_t pack_record(const position_t &pos, int score) {
    datagen_record_t r{};
    int n = 0;
    // The board counts a8 = 0; the record counts a1 = 0, so rank order flips (sq ^ 56).
    for (int s = 0; s < 64; s++) {
        const int code = pos.board[s ^ 56];
        if (code == EMPTY) continue;
        r.occupancy |= uint64_t{1} << s;
        // Colour times 6 plus piece kind: code 11 is colour 1, kind 3, giving 9, the 'r' in
        // record_placement's string.
        const int nibble = (code >> 3) * 6 + (code & 7);
        r.pieces[n >> 1] |= static_cast<uint8_t>(nibble << ((n & 1) * 4));
        n++;
    }
    r.score = static_cast<int16_t>(score);
    r.flags = pos.side == BLACK ? RECORD_BLACK_TO_MOVE : 0;
    return r;
}

bool record_placement(const datagen_record_t &r, char *text) {
    if (std::popcount(r.occupancy) > 32) return false;
    char board[64];
    std::memset(board, 0, sizeof board);
    int n = 0;
    for (uint64_t occ = r.occupancy; occ; occ &= occ - 1) {
        const int nibble = (r.pieces[n >> 1] >> ((n & 1) * 4)) & 15;
        // Codes 12 to 15 name no piece; text is still unwritten here.
        if (nibble > 11) return false;
        board[std::countr_zero(occ)] = "PNBRQKpnbrqk"[nibble];
        n++;
    }
    char *out = text;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char c = board[rank * 8 + file];
            if (!c) {
                empty++;
                continue;
            }
            if (empty) *out++ = static_cast<char>('0' + empty);
            empty = 0;
            *out++ = c;
        }
        if (empty) *out++ = static_cast<char>('0' + empty);
        if (rank) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = r.flags & RECORD_BLACK_TO_MOVE ? 'b' : 'w';
    *out = 0;
    return true;
}
