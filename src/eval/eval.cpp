#include "eval/eval.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "board/bitboard.h"
#include "eval/pawn_hash.h"

namespace {

constexpr int passer_bonus[8] = {0, 0, 4, 10, 40, 70, 90, 0};
constexpr int k_cnt_mul[8] = {0, 2, 10, 16, 18, 20, 21, 22};

constexpr int DOUBLED_OR_ISOLATED = 16;
constexpr int PAWN_COVER = 8;
constexpr int KING_PROXIMITY = 4;
constexpr int PASSER_STOP_ATTACKED = 16;
constexpr int UNDEFENDED_MAN_ATTACKED = 16;
constexpr int DEFENDED_PAWN_THREAT = 64;
constexpr int PUSH_THREAT_MID = 16, PUSH_THREAT_END = 8;
constexpr int BISHOP_PAIR = 40;
constexpr int SAFE_CHECK = 8;
constexpr int KING_SQUARE_ATTACKED = 2;
constexpr int SAFE_PUSH = 4;
constexpr int SIDE_TO_MOVE = 10;

constexpr bitboard_t BACK_RANK[2] = {RANK_1, RANK_8};

struct pawn_term_t {
    int mid, end;
    bitboard_t passers;
};

uint64_t load(const uint64_t &word) {
    return load_relaxed(word);
}
void store(uint64_t &word, uint64_t value) {
    store_relaxed(word, value);
}

// Pawn structure, passed pawns and the king's relation to them, White minus Black,
// narrowed to the signed 16-bit halves kept in the table.
pawn_term_t compute_pawn_term(const position_t &pos) {
    int mid = 0, end = 0;
    bitboard_t passers = 0;
    const bitboard_t pawns = pos.piece_occ[PAWN];
    for (int c = WHITE; c <= BLACK; c++) {
        const int o = c ^ 1, sign = c == WHITE ? 1 : -1;
        const int own_king = pos.k_sq[c], their_king = pos.k_sq[o];
        const bitboard_t own = pawns & pos.occ[c], theirs = pawns & pos.occ[o];
        int m = 0, e = 0, best_kp = 0;
        for (bitboard_t b = own; b;) {
            const int s = pop_lsb(b);
            const int r = c == WHITE ? (s >> 3) ^ 7 : s >> 3;
            // A pawn on its last rank (only from set-up text) has no stop square.
            if (r < 7) {
                const int t = c == WHITE ? s - 8 : s + 8;
                const int d_them = distance[t][their_king], d_own = distance[t][own_king];
                best_kp = std::max(best_kp, r * d_them - (r - 1) * d_own);
                if (!(theirs & _b_passer_area[c][s])) {
                    passers |= bit(t);
                    m += passer_bonus[r];
                    // A pawn on its first rank (only from set-up text) has no own-king part.
                    e += passer_bonus[r] + (d_them << r) - (r > 0 ? d_own << (r - 1) : 0);
                }
            }
            const bitboard_t others = own & ~bit(s);
            if ((others & _b_doubled_pawn_area[c][s]) || !(others & _b_isolated_pawn_area[s & 7])) {
                m -= DOUBLED_OR_ISOLATED;
                e -= DOUBLED_OR_ISOLATED;
            }
        }
        e += KING_PROXIMITY * best_kp;
        m += PAWN_COVER * popcnt(own & _b_king_zone[own_king]);
        mid += sign * m;
        end += sign * e;
    }
    return {static_cast<int16_t>(mid), static_cast<int16_t>(end), passers};
}

pawn_term_t pawn_term(const position_t &pos) {
    pawn_hash_entry_t &entry = shared_phash[pos.phash_key & (PHASH_SIZE - 1)];
    const uint64_t lock = load(entry.lock), scores = load(entry.scores), passers = load(entry.passers);
    if ((lock ^ pos.phash_key) == (scores ^ passers))
        return {static_cast<int16_t>(scores & 0xffff), static_cast<int16_t>((scores >> 16) & 0xffff), passers};

    const pawn_term_t p = compute_pawn_term(pos);
    const uint64_t packed = static_cast<uint16_t>(p.mid) | static_cast<uint64_t>(static_cast<uint16_t>(p.end)) << 16;
    store(entry.scores, packed);
    store(entry.passers, p.passers);
    store(entry.lock, pos.phash_key ^ packed ^ p.passers);
    return p;
}

// The sets both sides' terms are made of.
struct board_sets_t {
    bitboard_t occ_all, empty, pawns, nq_occ;
    bitboard_t own_pawns[2], pawn_att[2], push[2];
    bitboard_t passers;
};

// One side's mobility, rook files, threats and bishop pair (for that side, positive when
// good for it), and the sets the king attack and the safe pushes read.
struct side_terms_t {
    int mid, end;
    bitboard_t x;       // squares its pawns and pieces attack
    bitboard_t att;     // the same and its king's
    bitboard_t checks;  // check squares its pieces reach in their mobility area
    int attackers, weight;
};

template <int C>
side_terms_t side_terms(const position_t &pos, const board_sets_t &s) {
    constexpr int O = C ^ 1;
    const int k = pos.k_sq[O];
    const bitboard_t own = pos.occ[C];
    const bitboard_t area = ~(s.own_pawns[C] | s.pawn_att[O]);
    const bitboard_t zone = _b_king_zone[k];
    const bitboard_t n_chk = _b_piece_area[KNIGHT][k];
    const bitboard_t b_chk = bishop_attack(k, s.occ_all);
    const bitboard_t r_chk = rook_attack(k, s.occ_all);
    const bitboard_t rook_occ = s.nq_occ & ~(pos.piece_occ[ROOK] & own & ~BACK_RANK[C]);
    bitboard_t xc = s.pawn_att[C], cc = 0;
    int n = 0, w = 0, m = 0, e = 0;

    // One piece: mobility, attack set, and its share of the attack on the enemy king.
    auto piece = [&](bitboard_t att, bitboard_t chk, int mob_mid, int mob_end) {
        xc |= att;
        const bitboard_t reach = att & area;
        const int cnt = popcnt(reach);
        m += cnt * mob_mid;
        e += cnt * mob_end;
        const bitboard_t hits = reach & (zone | chk);
        n += hits != 0;
        // Most pieces reach neither: a count by table is only worth its look-ups for a hit.
        if (POPCNT_BY_TABLE && !hits) return;
        cc |= reach & chk;
        w += popcnt(reach & zone) + popcnt(reach & chk);
    };
    for (bitboard_t b = pos.piece_occ[KNIGHT] & own; b;) piece(_b_piece_area[KNIGHT][pop_lsb(b)], n_chk, 8, 4);
    for (bitboard_t b = pos.piece_occ[BISHOP] & own; b;) piece(bishop_attack(pop_lsb(b), s.nq_occ), b_chk, 8, 2);
    for (bitboard_t b = pos.piece_occ[QUEEN] & own; b;) {
        const int sq = pop_lsb(b);
        piece(bishop_attack(sq, s.nq_occ) | rook_attack(sq, s.nq_occ), b_chk | r_chk, 2, 8);
    }
    for (bitboard_t b = pos.piece_occ[ROOK] & own; b;) {
        const int sq = pop_lsb(b);
        piece(rook_attack(sq, rook_occ), r_chk, 4, 8);
        // Open and half-open files; the count includes the rook itself.
        const bitboard_t file = _b_file[sq & 7];
        if (!(s.own_pawns[C] & file)) m += (8 - popcnt(s.occ_all & file)) * (s.own_pawns[O] & file ? 2 : 4);
    }

    const bitboard_t att = xc | _b_piece_area[KING][pos.k_sq[C]];
    const bitboard_t their_men = pos.occ[O] & ~s.pawns;
    e += PASSER_STOP_ATTACKED * popcnt_sparse(s.passers & att);
    e += UNDEFENDED_MAN_ATTACKED * popcnt(pos.occ[O] & ~s.pawn_att[O] & att);
    const int defended_threats = popcnt_sparse(pawn_attacks(C, s.own_pawns[C] & att) & their_men);
    m += DEFENDED_PAWN_THREAT * defended_threats;
    e += DEFENDED_PAWN_THREAT * defended_threats;
    const int push_threats = popcnt(pawn_attacks(C, s.push[C] & att) & their_men);
    m += PUSH_THREAT_MID * push_threats;
    e += PUSH_THREAT_END * push_threats;
    if (more_than_one(pos.piece_occ[BISHOP] & own)) {
        m += BISHOP_PAIR;
        e += BISHOP_PAIR;
    }
    return {m, e, xc, att, cc, n, w};
}

// King attack of side a on the king of side d: the pieces that reach the king's zone or
// its check squares, the safe checks and the king's squares that only the king covers.
int king_attack(const side_terms_t &a, const side_terms_t &d, int defending_king) {
    const bitboard_t safe_checks = a.checks & ~d.att;
    const int count = a.attackers + (safe_checks != 0);
    int w = a.weight + SAFE_CHECK * popcnt_sparse(safe_checks);
    w += KING_SQUARE_ATTACKED * popcnt_sparse(_b_piece_area[KING][defending_king] & a.att & ~d.x);
    return w * k_cnt_mul[std::min(count, 7)];
}

}  // namespace

int eval(const position_t &pos) {
    assert(pos.k_sq[WHITE] < NO_SQUARE && pos.k_sq[BLACK] < NO_SQUARE);
    const pawn_term_t pawn = pawn_term(pos);

    board_sets_t s;
    s.occ_all = pos.occ[WHITE] | pos.occ[BLACK];
    s.empty = ~s.occ_all;
    s.pawns = pos.piece_occ[PAWN];
    s.nq_occ = s.occ_all & ~pos.piece_occ[QUEEN];
    s.passers = pawn.passers;
    for (int c = WHITE; c <= BLACK; c++) s.own_pawns[c] = s.pawns & pos.occ[c];
    s.pawn_att[WHITE] = pawn_attacks(WHITE, s.own_pawns[WHITE]);
    s.pawn_att[BLACK] = pawn_attacks(BLACK, s.own_pawns[BLACK]);
    const bitboard_t single_w = pawn_push(WHITE, s.own_pawns[WHITE]) & s.empty;
    const bitboard_t single_b = pawn_push(BLACK, s.own_pawns[BLACK]) & s.empty;
    s.push[WHITE] = single_w | (pawn_push(WHITE, single_w) & s.empty & double_push_rank(WHITE));
    s.push[BLACK] = single_b | (pawn_push(BLACK, single_b) & s.empty & double_push_rank(BLACK));

    const side_terms_t w = side_terms<WHITE>(pos, s);
    const side_terms_t b = side_terms<BLACK>(pos, s);
    int mid = pos.score_mid + pawn.mid + w.mid - b.mid;
    int end = pos.score_end + pawn.end + w.end - b.end;
    mid += king_attack(w, b, pos.k_sq[BLACK]) - king_attack(b, w, pos.k_sq[WHITE]);
    end += SAFE_PUSH * (popcnt(s.push[WHITE] & (w.att | ~b.att)) - popcnt(s.push[BLACK] & (b.att | ~w.att)));

    // For Black to move both totals change sign: x ^ -1 is -x - 1, and minus -1 adds the 1.
    const int flip = -static_cast<int>(pos.side);
    mid = (mid ^ flip) - flip;
    end = (end ^ flip) - flip;
    const int phase = pos.phase;
    const int score = phase >= 128 ? end : (mid * (128 - phase) + end * phase) >> 7;
    return score + SIDE_TO_MOVE;
}
