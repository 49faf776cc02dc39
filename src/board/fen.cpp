#include "board/fen.h"

#include <cstring>

#include "board/bitboard.h"
#include "board/castling.h"
#include "board/make_move.h"
#include "board/pins.h"
#include "board/print.h"
#include "board/zobrist.h"
#include "eval/pst.h"
#include "movegen/position_moves.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Next blank-separated field of text starting at *cursor; its length, 0 at the end.
int next_field(const char *&cursor, const char *&field) {
    while (*cursor && is_blank(*cursor)) cursor++;
    field = cursor;
    while (*cursor && !is_blank(*cursor)) cursor++;
    return static_cast<int>(cursor - field);
}

int piece_type_of_letter(char folded) {
    switch (folded) {
        case 'p': return PAWN;
        case 'n': return KNIGHT;
        case 'b': return BISHOP;
        case 'r': return ROOK;
        case 'q': return QUEEN;
        case 'k': return KING;
        default: return -1;
    }
}

// Whether one more piece of this type fits the material of a real game beside what a
// side has: a king and at most 15 more, at most 8 pawns, and no more pieces beyond the
// initial set (a second queen, a third rook, ...) than pawns missing. Move lists are sized
// for such positions; a board full of queens could overflow them.
bool fits_game_material(const int (&count)[6], int type) {
    int c[6];
    for (int t = 0; t < 6; t++) c[t] = count[t];
    c[type]++;
    const int initial[6] = {8, 2, 2, 2, 1, 1};
    int promoted = 0, total = 0;
    for (int t = KNIGHT; t <= QUEEN; t++) promoted += c[t] > initial[t] ? c[t] - initial[t] : 0;
    for (int t = PAWN; t <= QUEEN; t++) total += c[t];
    return total <= 15 && c[PAWN] + promoted <= 8;
}

// Returns the number of pieces left off the board.
int read_placement(position_t &pos, const char *field, int len) {
    int q = 0, dropped = 0;
    int count[2][6] = {};
    for (int i = 0; i < len && q < 64; i++) {
        char ch = field[i];
        if (ch == '/') continue;
        if (ch >= '0' && ch <= '9') {
            q += ch - '0';
            continue;
        }
        int type = piece_type_of_letter(static_cast<char>(ch | 0x60));
        if (type >= 0) {
            int colour = ch >= 'b' ? BLACK : WHITE;
            // A second king of one colour takes its square and places nothing: every
            // king-square invariant assumes one king a side.
            if (type == KING ? pos.k_sq[colour] == NO_SQUARE : fits_game_material(count[colour], type)) {
                count[colour][type]++;
                pos.board[q] = static_cast<uint8_t>(colour * 8 + type);
                pos.occ[colour] |= bit(q);
                if (type == KING)
                    pos.k_sq[colour] = static_cast<uint8_t>(q);
                else
                    pos.piece_occ[type] |= bit(q);
            } else if (type != KING) {
                dropped++;
            }
        }
        q++;
    }
    return dropped;
}

// A castling right stays only while its king and rook stand on their initial squares.
int sound_castling_rights(const position_t &pos, int rights) {
    constexpr struct {
        int flag, king_sq, rook_sq, code;
    } corners[4] = {
        {CASTLE_WQ, 60, 56, WHITE * 8},
        {CASTLE_WK, 60, 63, WHITE * 8},
        {CASTLE_BQ, 4, 0, BLACK * 8},
        {CASTLE_BK, 4, 7, BLACK * 8},
    };
    for (const auto &c : corners) {
        if (pos.board[c.king_sq] != c.code + KING || pos.board[c.rook_sq] != c.code + ROOK) rights &= ~c.flag;
    }
    return rights;
}

// The castling field of a Chess960 position, in either notation: Shredder-FEN names each
// castling rook by its file (HAha), X-FEN writes K/Q (k/q) for the outermost rook on that
// side of the king and a file letter for an inner one. A right whose king is not on its
// first rank, or whose rook is not where the field says, is dropped. Sets the layout the
// rights belong to and returns them.
int read_chess960_rights(const position_t &pos, const char *field, int len) {
    int king_sq[2] = {60, 4}, rook_sq[4] = {56, 63, 0, 7};
    int rights = 0;
    for (int i = 0; i < len && field[i] != '-'; i++) {
        const char c = field[i];
        const bool white = c >= 'A' && c <= 'Z';
        const char letter = white ? static_cast<char>(c - 'A' + 'a') : c;
        if (letter != 'k' && letter != 'q' && (letter < 'a' || letter > 'h')) continue;
        const int side = white ? WHITE : BLACK, first_rank = white ? 56 : 0, code = side * 8 + ROOK;
        const int k = pos.k_sq[side];
        if (k == NO_SQUARE || (k & ~7) != first_rank) continue;
        int rook = -1;
        if (letter == 'k') {
            for (int f = 7; f > (k & 7) && rook < 0; f--)
                if (pos.board[first_rank + f] == code) rook = first_rank + f;
        } else if (letter == 'q') {
            for (int f = 0; f < (k & 7) && rook < 0; f++)
                if (pos.board[first_rank + f] == code) rook = first_rank + f;
        } else if (letter - 'a' != (k & 7) && pos.board[first_rank + (letter - 'a')] == code) {
            rook = first_rank + (letter - 'a');
        }
        if (rook < 0) continue;
        const int right = side * 2 + ((rook & 7) > (k & 7) ? 1 : 0);
        rights |= 1 << right;
        rook_sq[right] = rook;
        king_sq[side] = k;
    }
    set_chess960_castling(king_sq, rook_sq);
    return rights;
}

// An en-passant square is kept only where a pawn of the other side can just have
// double-pushed over it: the square and the pawn's origin empty, the pawn behind it.
int sound_ep_square(const position_t &pos, int sq) {
    if (sq < 0 || sq >= 64) return NO_SQUARE;
    int them = pos.side ^ 1;
    int rank = sq >> 3;
    if (rank != (pos.side == WHITE ? 2 : 5)) return NO_SQUARE;
    int pawn_sq = sq ^ 8, origin = them == BLACK ? sq - 8 : sq + 8;
    if (pos.board[sq] != EMPTY || pos.board[origin] != EMPTY || pos.board[pawn_sq] != them * 8 + PAWN) return NO_SQUARE;
    return sq;
}

// Square of a name such as "e3"; -1 when the two characters name no square.
int square_from_text(const char *text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
    return (text[0] - 'a') + ('8' - text[1]) * 8;
}

void refuse_move(const char *text, int len) {
    print("info string move %.*s%s refused: not a legal move here; the moves before it stay\n", len > 12 ? 12 : len,
          text, len > 12 ? "..." : "");
}

}  // namespace

void compute_scores(position_t &pos) {
    int mid[2] = {0, 0}, end[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++) {
        int code = pos.board[sq];
        if (code == EMPTY) continue;
        mid[code >> 3] += pst_mid[code][sq];
        end[code >> 3] += pst_end[code][sq];
    }
    pos.score_mid = static_cast<int16_t>(mid[WHITE] - mid[BLACK]);
    pos.score_end = static_cast<int16_t>(end[WHITE] - end[BLACK]);
}

move_t parse_move_text(const char *text, int len) {
    if (len != 4 && len != 5) return 0;
    int from = square_from_text(text), to = square_from_text(text + 2);
    if (from < 0 || to < 0) return 0;
    move_t m = make_move_word(from, to);
    if (len == 5) {
        // Lower-case letters promote; an upper-case letter names no promotion.
        switch (text[4]) {
            case 'n': m |= 1 << 13; break;
            case 'b': m |= 2 << 13; break;
            case 'r': m |= 3 << 13; break;
            case 'q': m |= 4 << 13; break;
            case 'N':
            case 'B':
            case 'R':
            case 'Q': break;
            default: return 0;
        }
    }
    return m;
}

void apply_move_list(search_data_t *sd, const char *text) {
    const char *cursor = std::strstr(text, "moves");
    if (!cursor) return;
    cursor += 5;
    const char *field;
    while (int len = next_field(cursor, field)) {
        move_t m = parse_move_text(field, len);
        if (!m || !position_move_allowed(*sd->pos, m)) {
            refuse_move(field, len);
            return;
        }
        if (sd->hash_keys_top + 1 >= GAME_KEYS_LIMIT) {
            // Keep the newest keys: enough for repetitions over any fifty-move span.
            int first = sd->hash_keys_top + 1 - KEEP_GAME_KEYS;
            std::memmove(sd->hash_keys, sd->hash_keys + first, sizeof(uint64_t) * KEEP_GAME_KEYS);
            sd->hash_keys_top = KEEP_GAME_KEYS - 1;
        }
        make_move(sd, m);
        sd->pos_stack[0] = *sd->pos;
        sd->pos = &sd->pos_stack[0];
    }
}

namespace {

// The fifty-move counter that may follow the four fields: 0 when there is none.
int read_halfmove_counter(const char *cursor) {
    const char *field;
    const int len = next_field(cursor, field);
    if (len == 0 || len > 3) return 0;
    int n = 0;
    for (int i = 0; i < len; i++) {
        if (field[i] < '0' || field[i] > '9') return 0;
        n = n * 10 + (field[i] - '0');
    }
    return n;
}

}  // namespace

namespace {

// An empty board: no piece, no king square, no en passant square.
void clear_board(position_t &pos) {
    std::memset(static_cast<void *>(&pos), 0, sizeof pos);
    std::memset(pos.board, EMPTY, sizeof pos.board);
    pos.k_sq[WHITE] = pos.k_sq[BLACK] = NO_SQUARE;
    pos.ep_sq = NO_SQUARE;
}

}  // namespace

position_t position_of_placement(const char *placement, int side) {
    position_t pos;
    clear_board(pos);
    read_placement(pos, placement, static_cast<int>(std::strlen(placement)));
    pos.side = static_cast<uint8_t>(side);
    compute_scores(pos);
    set_pins_and_checks(pos);
    return pos;
}

void read_fen(search_data_t *sd, const char *text, int reset) {
    std::memset(static_cast<void *>(sd), 0, sizeof *sd);
    if (reset) reset_hash_key(sd);
    position_t &pos = sd->pos_stack[0];
    clear_board(pos);

    const char *cursor = text, *field;
    const char *fields[4] = {};
    int lens[4] = {};
    for (int i = 0; i < 4; i++) {
        const char *before = cursor;
        lens[i] = next_field(cursor, field);
        if (lens[i] == 0 || (lens[i] == 5 && std::strncmp(field, "moves", 5) == 0)) {
            cursor = before;
            lens[i] = 0;
            break;
        }
        fields[i] = field;
    }

    if (int dropped = read_placement(pos, fields[0], lens[0]))
        print("info string %d pieces beyond the material of a game not placed\n", dropped);
    pos.side = (lens[1] == 0 || fields[1][0] == 'w') ? WHITE : BLACK;
    if (castling.chess960) {
        pos.c_flag = static_cast<uint8_t>(read_chess960_rights(pos, fields[2], lens[2]));
    } else {
        int rights = 0;
        for (int i = 0; i < lens[2] && fields[2][i] != '-'; i++) {
            switch (fields[2][i]) {
                case 'K': rights |= CASTLE_WK; break;
                case 'Q': rights |= CASTLE_WQ; break;
                case 'k': rights |= CASTLE_BK; break;
                case 'q': rights |= CASTLE_BQ; break;
                default: break;
            }
        }
        set_standard_castling();
        pos.c_flag = static_cast<uint8_t>(sound_castling_rights(pos, rights));
    }
    if (lens[3] >= 2) pos.ep_sq = static_cast<uint8_t>(sound_ep_square(pos, square_from_text(fields[3])));
    if (lens[3] > 0) sd->fen_halfmoves = read_halfmove_counter(cursor);

    compute_scores(pos);
    set_pins_and_checks(pos);
    sd->pos = &pos;
    set_root_keys(sd);
    apply_move_list(sd, cursor);
}

void print_board(const position_t &pos) {
    char text[64 * 2 + 8 + 32];
    char *out = text;
    *out++ = '\n';
    for (int sq = 0; sq < 64; sq++) {
        int code = pos.board[sq];
        *out++ = ' ';
        *out++ = code == EMPTY ? '.' : static_cast<char>("PNBRQK??"[code & 7] + (code >> 3) * 32);
        if ((sq & 7) == 7) *out++ = '\n';
    }
    *out = 0;
    print("%s\n a b c d e f g h \n\n", text);
}
