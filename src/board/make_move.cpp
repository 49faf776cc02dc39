#include "board/make_move.h"

#include "board/bitboard.h"
#include "board/castling.h"
#include "board/pins.h"
#include "board/zobrist.h"
#include "eval/pst.h"

namespace {

// A king move drops both castling rights of its side (only the low byte is applied).
constexpr int32_t king_c_flag_mask[2] = {-4, -13};

constexpr bool is_pawn_or_king(int code) {
    return (code & 7) == PAWN || (code & 7) == KING;
}

// Sets square q to code n, keeping both keys (the key of EMPTY included) in step.
inline void set_square(position_t &p, uint64_t &key, int q, int n) {
    const auto &z = shared_z_keys.z_sq[q];
    int o = p.board[q];
    key ^= z[o] ^ z[n];
    if (is_pawn_or_king(o)) p.phash_key ^= z[o];
    if (is_pawn_or_king(n)) p.phash_key ^= z[n];
    p.board[q] = static_cast<uint8_t>(n);
}

// Chess960 castling, written as the king taking its own rook: both leave their squares,
// then the king goes to the g- or c-file and the rook to the f- or d-file (either may stay
// where it was). The castling bonus replaces the rook's piece-square change, as in the
// standard castling.
void make_chess960_castling(search_data_t *sd, const position_t &p, position_t &n, move_t m) {
    n = p;
    const auto &zk = shared_z_keys;
    uint64_t key = sd->hash_key ^ zk.z_side;
    n.move = m;
    const int s = p.side, from = move_from(m), to = move_to(m);
    const int right = castling_right_of(s, to);
    const int kt = castled_king_square(right), rt = castled_rook_square(right);
    const int king = s * 8 + KING, rook = s * 8 + ROOK;

    n.fifty_cnt++;
    if (n.c_flag) key ^= zk.z_c_flag[n.c_flag];
    if (n.ep_sq != NO_SQUARE) key ^= zk.z_sq[n.ep_sq][Z_EP];
    n.ep_sq = NO_SQUARE;
    set_square(n, key, from, EMPTY);
    set_square(n, key, to, EMPTY);
    set_square(n, key, kt, king);
    set_square(n, key, rt, rook);
    n.occ[s] = (n.occ[s] & ~bit(from) & ~bit(to)) | bit(kt) | bit(rt);
    n.piece_occ[ROOK] = (n.piece_occ[ROOK] & ~bit(to)) | bit(rt);
    n.k_sq[s] = static_cast<uint8_t>(kt);
    n.c_flag &= king_c_flag_mask[s];
    if (n.c_flag) key ^= zk.z_c_flag[n.c_flag];

    const int dm = pst_mid[king][kt] - pst_mid[king][from] + 20, de = pst_end[king][kt] - pst_end[king][from];
    n.score_mid = static_cast<int16_t>(s == WHITE ? n.score_mid + dm : n.score_mid - dm);
    n.score_end = static_cast<int16_t>(s == WHITE ? n.score_end + de : n.score_end - de);

    sd->hash_key = key;
    sd->hash_keys[++sd->hash_keys_top] = key;
    n.side ^= 1;
    set_pins_and_checks(n);
}

}  // namespace

void make_move(search_data_t *sd, move_t m) {
    store_nodes(*sd, sd->nodes + 1);
    const position_t &p = *sd->pos;
    position_t &n = *++sd->pos;
    n = p;
    const auto &zk = shared_z_keys;
    uint64_t key = sd->hash_key ^ zk.z_side;
    n.move = m;

    int s = p.side;
    int from = move_from(m), to = move_to(m);
    int piece = p.board[from], captured = p.board[to];
    int t = piece & 7;
    int dm = pst_mid[piece][to] - pst_mid[piece][from];
    int de = pst_end[piece][to] - pst_end[piece][from];

    n.fifty_cnt++;
    if (n.c_flag) key ^= zk.z_c_flag[n.c_flag];
    key ^= zk.z_sq[from][piece] ^ zk.z_sq[to][piece];
    if (t == PAWN || t == KING) n.phash_key ^= zk.z_sq[from][piece] ^ zk.z_sq[to][piece];
    if (n.ep_sq != NO_SQUARE) key ^= zk.z_sq[n.ep_sq][Z_EP];
    n.ep_sq = NO_SQUARE;

    n.board[from] = EMPTY;
    n.board[to] = static_cast<uint8_t>(piece);
    n.c_flag &= rook_c_flag_mask[from];
    n.occ[s] ^= bit(from) | bit(to);

    if (captured != EMPTY) {
        // Only a Chess960 castling puts a piece onto one of its own side.
        if ((captured >> 3) == s) [[unlikely]]
            return make_chess960_castling(sd, p, n, m);
        int ct = captured & 7;
        n.fifty_cnt = 0;
        n.occ[s ^ 1] &= ~bit(to);
        key ^= zk.z_sq[to][captured];
        dm += pst_mid[captured][to];
        de += pst_end[captured][to];
        if (ct < KING) {
            n.piece_occ[ct] &= ~bit(to);
            n.phase += piece_phase[ct];
            if (ct == PAWN) n.phash_key ^= zk.z_sq[to][captured];
        } else {
            // Only a set-up position lets a king be taken: that side has no king from now on.
            n.phash_key ^= zk.z_sq[to][captured];
            n.k_sq[s ^ 1] = NO_SQUARE;
        }
        n.c_flag &= rook_c_flag_mask[to];
    }

    if (t == KING) {
        n.k_sq[s] = static_cast<uint8_t>(to);
        n.c_flag &= king_c_flag_mask[s];
        if (to - from == 2 || to - from == -2) {
            int rf = castling_rook_square(from, to);
            int rt = (from + to) / 2;
            int rook = s * 8 + ROOK;
            set_square(n, key, rf, EMPTY);
            set_square(n, key, rt, rook);
            n.occ[s] ^= bit(rf) | bit(rt);
            n.piece_occ[ROOK] ^= bit(rf) | bit(rt);
            dm += 20;  // castling bonus instead of the rook's piece-square change
        }
    } else {
        n.piece_occ[t] ^= bit(from) | bit(to);
    }

    if (n.c_flag) key ^= zk.z_c_flag[n.c_flag];

    if (t == PAWN) {
        n.fifty_cnt = 0;
        int promo = move_promo(m);
        int d = to - from;
        if (promo) {
            int code = s * 8 + promo;
            set_square(n, key, to, code);
            n.piece_occ[PAWN] &= ~bit(to);
            n.piece_occ[promo] |= bit(to);
            dm += pst_mid[code][to] - pst_mid[s * 8][to];
            de += pst_end[code][to] - pst_end[s * 8][to];
        } else if (d == 16 || d == -16) {
            n.ep_sq = static_cast<uint8_t>(to ^ 8);
            key ^= zk.z_sq[to ^ 8][Z_EP];
        } else if (d != 8 && d != -8 && captured == EMPTY) {
            int e = to ^ 8;  // en passant: the taken pawn stands behind the target
            int taken = (s ^ 1) * 8 + PAWN;
            dm += pst_mid[taken][e];
            de += pst_end[taken][e];
            set_square(n, key, e, EMPTY);
            n.occ[s ^ 1] &= ~bit(e);
            n.piece_occ[PAWN] &= ~bit(e);
        }
    }

    if (s == WHITE) {
        n.score_mid = static_cast<int16_t>(n.score_mid + dm);
        n.score_end = static_cast<int16_t>(n.score_end + de);
    } else {
        n.score_mid = static_cast<int16_t>(n.score_mid - dm);
        n.score_end = static_cast<int16_t>(n.score_end - de);
    }

    sd->hash_key = key;
    sd->hash_keys[++sd->hash_keys_top] = key;
    n.side ^= 1;
    set_pins_and_checks(n);
}

void make_null_move(search_data_t *sd) {
    const position_t &p = *sd->pos;
    position_t &n = *++sd->pos;
    n = p;
    uint64_t key = sd->hash_key;
    if (n.ep_sq != NO_SQUARE) key ^= shared_z_keys.z_sq[n.ep_sq][Z_EP];
    n.ep_sq = NO_SQUARE;
    n.side ^= 1;
    n.move = 0;
    key ^= shared_z_keys.z_side;
    sd->hash_key = key;
    sd->hash_keys[++sd->hash_keys_top] = key;
    set_pins_and_checks(n);
}
