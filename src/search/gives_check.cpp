#include "search/gives_check.h"

#include "board/bitboard.h"

check_data_t make_check_data(const position_t &pos) {
    check_data_t cd;
    cd.k = pos.k_sq[pos.side ^ 1];
    const bitboard_t own = pos.occ[pos.side], all = pos.occ[WHITE] | pos.occ[BLACK];
    cd.b = bishop_attack(cd.k, all);
    cd.r = rook_attack(cd.k, all);
    // Own sliders that would see the king if the own pieces first hit from it were gone.
    bitboard_t sliders =
        own & (pos.piece_occ[BISHOP] | pos.piece_occ[QUEEN]) & (bishop_attack(cd.k, all ^ (cd.b & own)) ^ cd.b);
    sliders |= own & (pos.piece_occ[ROOK] | pos.piece_occ[QUEEN]) & (rook_attack(cd.k, all ^ (cd.r & own)) ^ cd.r);
    bitboard_t between = 0;
    for (; sliders; sliders &= sliders - 1) between |= _b_line[cd.k][lsb(sliders)];
    cd.blockers = own & between;
    return cd;
}

bool gives_check(const position_t &pos, const check_data_t &cd, move_t m) {
    const int from = move_from(m), to = move_to(m), p = pos.board[from], t = p & 7;
    const bitboard_t king = bit(cd.k);
    // A step next to the king by a piece that attacks it from there.
    if ((_b_piece_area[KING][cd.k] & bit(to)) && (_b_piece_area[p][to] & king)) return true;
    if (t == KNIGHT) return (cd.blockers & bit(from)) || (_b_piece_area[KNIGHT][to] & king);
    // A blocker that leaves its line to the king uncovers the slider behind it.
    if ((cd.blockers & bit(from)) && !(_b_line[cd.k][to] & bit(from)) && !(_b_line[cd.k][from] & bit(to))) return true;
    switch (t) {
        case BISHOP: return cd.b & bit(to);
        case ROOK: return cd.r & bit(to);
        case QUEEN: return (cd.b | cd.r) & bit(to);
        default: return false;
    }
}
