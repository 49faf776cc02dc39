// Positions for the evaluation tests: set-up from text and colour mirroring.
#pragma once

#include <cctype>
#include <sstream>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/zobrist.h"

namespace eval_fixtures {

inline position_t set_up(const char *fen) {
    static search_data_t sd;
    read_fen(&sd, fen, 0);
    return *sd.pos;
}

// The colour-mirrored FEN: ranks in reverse order, colours and side to move exchanged,
// castling rights and the en-passant square mirrored.
inline std::string mirror_fen(const std::string &fen) {
    std::istringstream in(fen);
    std::string placement, side, castling = "-", ep = "-";
    in >> placement >> side >> castling >> ep;
    std::string ranks[8], mirrored;
    std::istringstream rows(placement);
    for (int r = 0; r < 8; r++) std::getline(rows, ranks[r], '/');
    for (int r = 7; r >= 0; r--) {
        for (char ch : ranks[r])
            mirrored += std::isalpha(static_cast<unsigned char>(ch))
                            ? static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch)
                                                                                             : std::toupper(ch))
                            : ch;
        if (r) mirrored += '/';
    }
    std::string rights;
    for (char ch : castling)
        rights += ch == '-' ? ch
                            : static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch)
                                                                                             : std::toupper(ch));
    if (ep != "-") ep[1] = static_cast<char>('9' - (ep[1] - '0'));
    return mirrored + (side == "w" ? " b " : " w ") + rights + " " + ep;
}

// The colour-mirrored position record: every field a move may have changed is carried
// over (the phase unchanged, the scores negated), the pawn key rebuilt from the board.
inline position_t mirror_position(const position_t &p) {
    position_t m = p;
    m.side = static_cast<uint8_t>(p.side ^ 1);
    m.ep_sq = p.ep_sq == NO_SQUARE ? p.ep_sq : static_cast<uint8_t>(p.ep_sq ^ 56);
    m.c_flag = static_cast<uint8_t>((p.c_flag & 3) << 2 | (p.c_flag >> 2));
    for (int c = 0; c < 2; c++) {
        m.k_sq[c] = p.k_sq[c ^ 1] == NO_SQUARE ? NO_SQUARE : static_cast<uint8_t>(p.k_sq[c ^ 1] ^ 56);
        m.occ[c] = __builtin_bswap64(p.occ[c ^ 1]);
    }
    for (int t = 0; t < 5; t++) m.piece_occ[t] = __builtin_bswap64(p.piece_occ[t]);
    m.pinned = __builtin_bswap64(p.pinned);
    m.score_mid = static_cast<int16_t>(-p.score_mid);
    m.score_end = static_cast<int16_t>(-p.score_end);
    for (int s = 0; s < 64; s++) {
        int code = p.board[s];
        m.board[s ^ 56] = static_cast<uint8_t>(code == EMPTY ? EMPTY : code ^ 8);
    }
    m.phash_key = position_phash_key(m);
    return m;
}

}  // namespace eval_fixtures
