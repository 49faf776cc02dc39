#include "uci/go_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/fen.h"
#include "movegen/position_moves.h"
#include "uci/decimal.h"

namespace {

// One blank-separated token of a go line; the line feed stays on the last one.
struct token_t {
    const char *text;
    int len;
};

bool next_token(const char *&cursor, token_t &t) {
    while (*cursor == ' ') cursor++;
    if (!*cursor) return false;
    t.text = cursor;
    while (*cursor && *cursor != ' ') cursor++;
    t.len = static_cast<int>(cursor - t.text);
    return true;
}

bool token_is(const token_t &t, const char *word) {
    return t.len == static_cast<int>(std::strlen(word)) && std::strncmp(t.text, word, t.len) == 0;
}

// The decimal number a token starts with, read whole: false when it starts with none or is
// negative.
bool token_number(const token_t &t, long long &value) {
    long long v;
    if (!read_decimal(t.text, static_cast<size_t>(t.len), v) || v < 0) return false;
    value = v;
    return true;
}

// A value token clamped to the int range; 0 (not given) when it is no number.
int token_value(const token_t &t) {
    long long v;
    if (!token_number(t, v)) return 0;
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The analysis words are read without the line's end: "go infinite" ends in "infinite\n".
token_t trimmed(token_t t) {
    while (t.len > 0 && (t.text[t.len - 1] == '\n' || t.text[t.len - 1] == '\r')) t.len--;
    return t;
}

bool is_go_word(const token_t &t) {
    for (const char *word : {"wtime", "btime", "winc", "binc", "movestogo", "depth", "movetime", "infinite", "ponder",
                             "nodes", "mate", "searchmoves"})
        if (token_is(t, word)) return true;
    return false;
}

void add_root_move(const token_t &t, const position_t &pos, go_request_t &go) {
    const move_t m = parse_move_text(t.text, t.len);
    if (!m || !position_move_allowed(pos, m)) return;
    for (int i = 0; i < go.searchmoves_count; i++)
        if (go.searchmoves[i] == m) return;
    go.searchmoves[go.searchmoves_count++] = m;
}

}  // namespace

go_request_t parse_go(const char *args, int side) {
    go_request_t go{};
    const char *cursor = args;
    token_t t, v;
    while (next_token(cursor, t)) {
        // The clock's value token becomes the current token: it is tested as a keyword too.
        if (token_is(t, side == WHITE ? "wtime" : "btime")) {
            if (!next_token(cursor, t)) break;
            long long value;
            go.time_given = token_number(t, value);
            go.time = token_value(t);
        }
        int *field = nullptr;
        if (token_is(t, side == WHITE ? "winc" : "binc"))
            field = &go.inc;
        else if (token_is(t, "movestogo"))
            field = &go.movestogo;
        else if (token_is(t, "depth"))
            field = &go.depth;
        else if (token_is(t, "movetime"))
            field = &go.movetime;
        if (field) {
            if (!next_token(cursor, v)) break;
            *field = token_value(v);
        }
    }
    return go;
}

void parse_analysis_words(const char *args, const position_t &pos, go_request_t &go) {
    const char *cursor = args;
    token_t t;
    bool moves = false;  // reading the list after searchmoves
    while (next_token(cursor, t)) {
        t = trimmed(t);
        if (moves && !is_go_word(t)) {
            add_root_move(t, pos, go);
            continue;
        }
        moves = false;
        long long value;
        if (token_is(t, "infinite")) {
            go.infinite = true;
        } else if (token_is(t, "ponder")) {
            go.ponder = true;
        } else if (token_is(t, "searchmoves")) {
            moves = true;
        } else if (token_is(t, "nodes") || token_is(t, "mate")) {
            const bool nodes = t.text[0] == 'n';
            token_t v;
            if (!next_token(cursor, v)) break;
            v = trimmed(v);
            if (!token_number(v, value) || value == 0) continue;
            if (nodes)
                go.nodes = static_cast<uint64_t>(value);
            else
                go.mate = value > INT_MAX ? INT_MAX : static_cast<int>(value);
        }
    }
}

bool is_analysis(const go_request_t &go) {
    return go.infinite || go.ponder || go.nodes || go.mate || go.searchmoves_count;
}
