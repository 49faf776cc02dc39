#include "uci/go.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "board/clock.h"
#include "board/fen.h"
#include "board/pins.h"
#include "search/search_thread.h"
#include "search/shared_state.h"
#include "search/tt.h"
#include "search/uci_info.h"
#include "uci/print.h"

namespace {

std::array<std::thread, MAX_THREADS> threads;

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

// The decimal number a value token starts with, clamped to the int range; 0 (not given)
// when it starts with no number or is negative.
int token_value(const token_t &t) {
    char buffer[32];
    int n = t.len < 31 ? t.len : 31;
    std::memcpy(buffer, t.text, n);
    buffer[n] = 0;
    char *end;
    errno = 0;
    long long v = std::strtoll(buffer, &end, 10);
    if (end == buffer || v < 0) return 0;
    if (errno == ERANGE || v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

void prepare_record(search_data_t &sd, int id, const search_data_t &game) {
    sd.thread_id = id;
    copy_game_record(sd, game);
    std::memset(sd.history, 0, sizeof sd.history);
    std::memset(sd.bad_history, 0, sizeof sd.bad_history);
    std::memset(sd.killer_moves, 0, sizeof sd.killer_moves);
    std::memset(sd.counter_moves, 0, sizeof sd.counter_moves);
}

// Starts thread 0 .. max_threads - 1 and returns how many started.
int start_threads(const search_data_t &game) {
    const int n = shared_search_info.max_threads;
    // Thread 0 sums every record's counter as soon as it publishes, before the later
    // records are prepared: none may show the last search's count.
    for (int i = 0; i < n; i++) store_nodes(threads_search_data[i], 0);
    for (int i = 0; i < n; i++) {
        search_data_t &sd = threads_search_data[i];
        prepare_record(sd, i, game);
        try {
            threads[i] = std::thread(search_thread, &sd);
        } catch (const std::system_error &) {
            return i;
        }
    }
    return n;
}

// Sets done once the hard limit has passed and a best move of depth 4 or more exists. The
// limit is tested every 2 ms; a search that ends on its own wakes the wait at once.
void poll_hard_limit() {
    search_info_t &si = shared_search_info;
    std::unique_lock<std::mutex> lock(mutex);
    while (!search_done()) {
        if (now_ms() - si.time_start >= si.max_time && load_relaxed(si.best_depth) > 3) {
            set_done();
            break;
        }
        search_end.wait_for(lock, std::chrono::milliseconds(2));
    }
}

bool side_not_to_move_in_check(const position_t &pos) {
    position_t other = pos;
    other.side ^= 1;
    set_pins_and_checks(other);
    return other.in_check;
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

void search_position(search_data_t *game, const go_request_t &go) {
    search_info_t &si = shared_search_info;
    const int max_threads = si.max_threads;
    std::memset(static_cast<void *>(&si), 0, sizeof si);
    si.max_threads = max_threads;
    si.go_time = go.time;
    si.go_inc = go.inc;
    si.go_movestogo = go.movestogo;
    si.go_depth = go.depth;
    si.go_movetime = go.movetime;
    const time_budget_t budget = compute_time_budget(go);
    si.max_depth = budget.max_depth;
    si.max_time = budget.max_time;
    std::memcpy(si.time_checkpoints, budget.time_checkpoints, sizeof si.time_checkpoints);

    hash_store.age++;
    hash_store.clean = false;
    si.time_start = now_ms();
    compute_scores(*game->pos);

    const int started = start_threads(*game);
    if (started == 0) {
        // Not even one thread: a depth-1 search on this thread still gives a legal move.
        print("info string cannot start a search thread; searching depth 1 on the command thread\n");
        si.max_depth = 1;
        search_thread(&threads_search_data[0]);
        return;
    }
    if (started < max_threads)
        print("info string started %d of %d search threads; searching with %d\n", started, max_threads, started);
    poll_hard_limit();
    for (int i = 0; i < started; i++) threads[i].join();
}

void go_command(search_data_t *game, const char *args) {
    const position_t &pos = *game->pos;
    if (pos.k_sq[WHITE] == NO_SQUARE || pos.k_sq[BLACK] == NO_SQUARE || side_not_to_move_in_check(pos)) {
        print("info string go needs both kings on the board and the side not to move out of check\n");
        print("bestmove (none)\n");
        return;
    }
    search_position(game, parse_go(args, pos.side));
    uci_info();
    print("bestmove %s\n", move_to_str(shared_search_info.best_move));
}
