#include "movegen/perft.h"

#include "board/bitboard.h"
#include "board/castling.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/print.h"
#include "movegen/checks_and_material.h"
#include "movegen/legality.h"
#include "movegen/move_list.h"
#include "movegen/position_moves.h"
#include "movegen/quiet_moves.h"

namespace {

struct perft_test_t {
    const char *fen;
    int depth;
    uint64_t expected;
};

const perft_test_t tests[] = {
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", 5, 89941194},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5, 193690690},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 7, 178633661},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -", 6, 706045033},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -", 5, 164075551},
    {initial_fen, 6, 119060324},
};

bool en_passant_possible(const position_t &p) {
    return p.ep_sq != NO_SQUARE &&
           (p.occ[p.side] & p.piece_occ[PAWN] & _b_piece_area[(p.side ^ 1) * 8 + PAWN][p.ep_sq]);
}

bool has_move(const move_t *list, int count, move_t m) {
    for (int i = 0; i < count; i++) {
        if (((list[i] ^ m) & MOVE_SQUARES) == 0) return true;
    }
    return false;
}

// Every capture and promotion of the full list, and every legal quiet move that checks,
// must appear in the checks-and-captures list. Castling never does: that generator does
// not produce it, so a castling that checks is not held against it.
bool cross_check_ok(search_data_t *sd, move_t *list, int count) {
    const position_t &p = *sd->pos;
    move_t checks[MAX_MOVES];
    int n;
    checks_and_material_moves(p, checks, &n);
    mark_quiet_moves(p, list, count);
    bool ok = true;
    for (int i = 0; i < count && ok; i++) {
        move_t m = list[i];
        const int from = move_from(m), to = move_to(m), d = to - from;
        // Castling: the king's two steps, or in Chess960 the king taking its own rook.
        if ((p.board[from] & 7) == KING && (d == 2 || d == -2 || p.board[to] == p.side * 8 + ROOK)) continue;
        if (!(m & QUIET_MARK)) {
            ok = has_move(checks, n, m);
            continue;
        }
        if (!legal_move(p, m)) continue;
        make_move(sd, m);
        bool gives_check = sd->pos->in_check;
        undo_move(sd);
        if (gives_check) ok = has_move(checks, n, m);
    }
    // The quiet marks were only for this comparison.
    for (int i = 0; i < count; i++) list[i] &= ~QUIET_MARK;
    return ok;
}

// One side's knights, bishops, rooks and queens with their attack sets under one
// occupancy and the number of moves each has there. A node one ply above the last
// collects them for the side that replies; the bulk count after each of its moves then
// looks up again only the pieces whose attack set contains a square the move changed.
struct piece_moves_t {
    int count;
    uint64_t total;
    uint8_t square[64];
    uint8_t type[64];
    uint8_t moves[64];
    bitboard_t attacks[64];
};

inline bitboard_t piece_attacks(int type, int sq, bitboard_t occupancy) {
    switch (type) {
        case KNIGHT: return _b_piece_area[KNIGHT][sq];
        case BISHOP: return bishop_attack(sq, occupancy);
        case ROOK: return rook_attack(sq, occupancy);
        default: return bishop_attack(sq, occupancy) | rook_attack(sq, occupancy);
    }
}

void collect_piece_moves(const position_t &p, int side, piece_moves_t &pieces) {
    const bitboard_t own = p.occ[side], occupancy = own | p.occ[side ^ 1];
    int n = 0;
    uint64_t total = 0;
    for (int type = KNIGHT; type <= QUEEN; type++) {
        for (bitboard_t b = own & p.piece_occ[type]; b; n++) {
            int sq = pop_lsb(b);
            bitboard_t attacks = piece_attacks(type, sq, occupancy);
            int moves = popcnt(attacks & ~own);
            pieces.square[n] = static_cast<uint8_t>(sq);
            pieces.type[n] = static_cast<uint8_t>(type);
            pieces.moves[n] = static_cast<uint8_t>(moves);
            pieces.attacks[n] = attacks;
            total += moves;
        }
    }
    pieces.count = n;
    pieces.total = total;
}

// Pawn and king moves of a position without pin, check or possible en-passant capture:
// pawn moves counted from the push and capture sets, king moves generated and tested.
uint64_t pawn_and_king_count(const position_t &p) {
    const int s = p.side;
    const bitboard_t own = p.occ[s], enemy = p.occ[s ^ 1], empty = ~(own | enemy);

    // Each capture direction counts every capturing pawn once; the two seldom share a
    // square. A pawn that can push once stands in front of any pawn behind it, so single
    // and double pushes never share a square.
    const bitboard_t pawns = own & p.piece_occ[PAWN], last_rank = promotion_rank(s);
    const bitboard_t left = (s == WHITE ? pawns >> 9 : pawns << 7) & NOT_FILE_H & enemy;
    const bitboard_t right = (s == WHITE ? pawns >> 7 : pawns << 9) & NOT_FILE_A & enemy;
    const bitboard_t single = pawn_push(s, pawns) & empty;
    const bitboard_t twice = pawn_push(s, single & INNER_RANKS) & empty & double_push_rank(s);
    uint64_t n = popcnt(left | right) + popcnt(single | twice);
    if (left & right) n += popcnt(left & right);
    // A pawn move onto the last rank is four moves, one per promotion piece.
    if ((left | right | single) & last_rank)
        n += 3 *
             static_cast<uint64_t>(popcnt(left & last_rank) + popcnt(right & last_rank) + popcnt(single & last_rank));

    // The king's moves are the only ones that can still be illegal: each step is tested
    // with the king off its square, so that it cannot hide a slider's line behind it.
    const int k = p.k_sq[s];
    const bitboard_t without_king = (own | enemy) & ~bit(k);
    bitboard_t safe = 0;
    for (bitboard_t t = _b_piece_area[KING][k] & ~own; t;) {
        int to = pop_lsb(t);
        if (!square_attacked(p, to, enemy & ~bit(to), without_king | bit(to))) safe |= bit(to);
    }
    n += popcnt(safe);
    // Out of check, the square a castling king crosses is attacked with the king at home
    // exactly when it is attacked after a step onto it: a line through the king onto that
    // square would reach the king first.
    if (p.c_flag & (s == WHITE ? CASTLE_WK | CASTLE_WQ : CASTLE_BK | CASTLE_BQ)) {
        move_t castles[2];
        for (move_t *m = castles, *end = emit_castling(p, castles); m < end; m++) {
            int to = move_to(*m);
            if (castling.chess960)
                n += legal_move_full(p, *m);  // the king may cross several squares, the rook shield one
            else if ((safe & bit((k + to) / 2)) && !square_attacked(p, to, enemy, without_king | bit(to)))
                n++;
        }
    }
    return n;
}

// The bulk count of position c, reached by a move that changed the occupancy of the
// squares in changed, from the pieces of c's side to move collected before the move.
// A piece's attack set depends only on the squares in it, so a piece whose set misses
// every changed square keeps its count; a piece on a changed square was captured.
uint64_t bulk_count_after(const position_t &c, const piece_moves_t &pieces, bitboard_t changed) {
    const bitboard_t own = c.occ[c.side], occupancy = own | c.occ[c.side ^ 1];
    uint64_t n = pieces.total;
    for (int i = 0; i < pieces.count; i++) {
        if (!((pieces.attacks[i] | bit(pieces.square[i])) & changed)) continue;
        n -= pieces.moves[i];
        if (!(bit(pieces.square[i]) & changed))
            n += popcnt(piece_attacks(pieces.type[i], pieces.square[i], occupancy) & ~own);
    }
    return n + pawn_and_king_count(c);
}

// Squares whose occupancy move m changes in p: origin and destination, the castling
// rook's two squares, the square of a pawn taken en passant.
bitboard_t changed_squares(const position_t &p, move_t m) {
    const int from = move_from(m), to = move_to(m), type = p.board[from] & 7;
    bitboard_t changed = bit(from) | bit(to);
    if (type == KING && p.board[to] == p.side * 8 + ROOK) {
        const int right = castling_right_of(p.side, to);
        changed |= bit(castled_king_square(right)) | bit(castled_rook_square(right));
    } else if (type == KING && (to - from == 2 || to - from == -2)) {
        changed |= bit(castling_rook_square(from, to)) | bit((from + to) / 2);
    } else if (type == PAWN && to == p.ep_sq) {
        changed |= bit(to ^ 8);
    }
    return changed;
}

}  // namespace

uint64_t bulk_count(const position_t &p) {
    piece_moves_t pieces;
    collect_piece_moves(p, p.side, pieces);
    return pieces.total + pawn_and_king_count(p);
}

namespace {

// The full list of a node that is not counted in bulk: check evasions in check, else the
// material moves followed by the quiet moves, which the cross-check then verifies.
// Returns false when the cross-check fails.
bool node_moves(search_data_t *sd, move_t *list, int *count, int cross_check) {
    pseudo_legal_moves(*sd->pos, list, count);
    return !cross_check || sd->pos->in_check || cross_check_ok(sd, list, *count);
}

// Leaves one ply below the current position: its legal moves.
inline uint64_t last_ply_count(search_data_t *sd, int cross_check) {
    const position_t &p = *sd->pos;
    if (p.k_sq[p.side] == NO_SQUARE) return 0;
    if (!p.in_check && !p.pinned && !en_passant_possible(p)) return bulk_count(p);
    move_t list[MAX_MOVES];
    int count;
    if (!node_moves(sd, list, &count, cross_check)) return 0;
    uint64_t n = 0;
    for (int i = 0; i < count; i++) n += legal_move(p, list[i]);
    return n;
}

}  // namespace

uint64_t perft(search_data_t *sd, int depth, int cross_check) {
    if (depth <= 1) return depth == 1 ? last_ply_count(sd, cross_check) : 1;
    const position_t &p = *sd->pos;
    if (p.k_sq[p.side] == NO_SQUARE) return 0;
    move_t list[MAX_MOVES];
    int count;
    if (!node_moves(sd, list, &count, cross_check)) return 0;
    uint64_t n = 0;
    if (depth > 2) {
        for (int i = 0; i < count; i++) {
            if (!legal_move(p, list[i])) continue;
            make_move(sd, list[i]);
            n += perft(sd, depth - 1, cross_check);
            undo_move(sd);
        }
        return n;
    }
    // One ply above the last: the replies of every child are mostly the same pieces with
    // the same attack sets, so they are collected once here.
    piece_moves_t replies;
    collect_piece_moves(p, p.side ^ 1, replies);
    for (int i = 0; i < count; i++) {
        if (!legal_move(p, list[i])) continue;
        bitboard_t changed = changed_squares(p, list[i]);
        make_move(sd, list[i]);
        const position_t &c = *sd->pos;
        if (c.k_sq[c.side] != NO_SQUARE && !c.in_check && !c.pinned && !en_passant_possible(c))
            n += bulk_count_after(c, replies, changed);
        else
            n += last_ply_count(sd, cross_check);
        undo_move(sd);
    }
    return n;
}

int max_perft_depth(const search_data_t &sd) {
    // A count of depth d makes d - 1 moves on top of the current position.
    int stack_room = MAX_PLY - 1 - static_cast<int>(sd.pos - sd.pos_stack);
    int key_room = HASH_KEYS_SIZE - 1 - sd.hash_keys_top;
    return (stack_room < key_room ? stack_room : key_room) + 1;
}

void test_command(search_data_t *sd) {
    int errors = 0;
    for (const perft_test_t &row : tests) {
        read_fen(sd, row.fen, 1);
        bool ok = perft(sd, row.depth, 1) == row.expected;
        if (!ok) errors++;
        print("%s", ok ? "." : "E");
    }
    print("\nerrors: %d\n", errors);
}
