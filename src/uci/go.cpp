#include "uci/go.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <thread>

#include "board/clock.h"
#include "board/fen.h"
#include "board/pins.h"
#include "board/print.h"
#include "board/table_fill.h"
#include "cluster/cluster.h"
#include "eval/nnue.h"
#include "search/multipv.h"
#include "search/node_limit.h"
#include "search/root_moves.h"
#include "search/search_thread.h"
#include "search/shared_state.h"
#include "search/strength.h"
#include "search/tt.h"
#include "search/uci_info.h"
#include "search/wdl.h"
#include "uci/input.h"
#include "uci/search_control.h"

bool ponder_option = false;
int multipv_option = 1;

namespace {

std::array<std::thread, MAX_THREADS> threads;

void prepare_record(search_data_t &sd, int id, const search_data_t &game) {
    sd.thread_id = id;
    copy_game_record(sd, game);
    sd.node_check = first_node_check(shared_search_info.node_limit, shared_search_info.max_threads);
    std::memset(sd.history, 0, sizeof sd.history);
    std::memset(sd.bad_history, 0, sizeof sd.bad_history);
    std::memset(sd.killer_moves, 0, sizeof sd.killer_moves);
    std::memset(sd.counter_moves, 0, sizeof sd.counter_moves);
}

// Starts thread 0 .. max_threads - 1 and returns how many started.
int start_threads(const search_data_t &game) {
    const int n = shared_search_info.max_threads;
    // The net's accumulator stacks are made here, before any search thread runs.
    if (nnue_option && !nnue_reserve(n)) print("info string not enough memory for the net's accumulators\n");
    // Thread 0 sums every record's counter as soon as it publishes, before the later
    // records are prepared: none may show the last search's count.
    for (int i = 0; i < n; i++) {
        store_nodes(threads_search_data[i], 0);
        store_relaxed(threads_search_data[i].tb_hits, uint64_t{0});
    }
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

bool side_not_to_move_in_check(const position_t &pos) {
    position_t other = pos;
    other.side ^= 1;
    set_pins_and_checks(other);
    return other.in_check;
}

// The limits a search starts with: a ponder search has no time limit until its ponderhit,
// and only a depth given ends its iterations.
time_budget_t starting_limits(const go_request_t &go) {
    time_budget_t b = search_limits(go);
    if (go.ponder) {
        b.max_depth = go.depth > 0 ? std::min(go.depth, 99) : 99;
        b.max_time = NEVER;
        b.hard_limit_depth = 4;
        for (uint64_t &c : b.time_checkpoints) c = 0;
    }
    return b;
}

// A limited strength answers with a line drawn among the best it found, which then stands
// first. A search stopped within its first depth draws among the lines that depth found.
void draw_answer(multipv_t &mp, const strength_level_t &level, uint64_t seed) {
    if (mp.finished == 0 && mp.found > 0) {
        std::copy(mp.current, mp.current + mp.found, mp.last);
        mp.finished = mp.found;
    }
    const int n = std::min(mp.finished, level.lines);
    if (n == 0) return;
    const int i = pick_line(mp.last, n, level.spread, seed);
    std::rotate(mp.last, mp.last + i, mp.last + i + 1);
}

}  // namespace

bool search_position(search_data_t *game, const go_request_t &go, bool listen) {
    search_info_t &si = shared_search_info;
    const int max_threads = si.max_threads;
    std::memset(static_cast<void *>(&si), 0, sizeof si);
    si.max_threads = max_threads;
    si.go_time = go.time;
    si.go_inc = go.inc;
    si.go_movestogo = go.movestogo;
    si.go_depth = go.depth;
    si.go_movetime = go.movetime;
    const time_budget_t budget = starting_limits(go);
    si.max_depth = budget.max_depth;
    si.max_time = budget.max_time;
    std::memcpy(si.time_checkpoints, budget.time_checkpoints, sizeof si.time_checkpoints);
    si.node_limit = go.node_cap && (!go.nodes || go.node_cap < go.nodes) ? go.node_cap : go.nodes;
    si.whole_line = is_analysis(go);
    set_root_moves(*game, go.searchmoves, go.searchmoves_count);
    start_multipv(go.multipv);
    search_control_t control = start_control(go, listen, budget);
    si.wake_on_publish = budget.hard_limit_depth < 4;

    si.time_start = cluster_clock_start(now_ms());
    // A clear of the table may still be running (a go right after ucinewgame); its time is
    // counted against the search's.
    wait_for_table_clears();
    hash_store.age++;
    hash_store.clean = false;
    compute_scores(*game->pos);

    const int started = start_threads(*game);
    if (started == 0) {
        // Not even one thread: a depth-1 search on this thread still gives a legal move.
        print("info string cannot start a search thread; searching depth 1 on the command thread\n");
        si.max_depth = 1;
        search_thread(&threads_search_data[0]);
        return false;
    }
    if (started < max_threads)
        print("info string started %d of %d search threads; searching with %d\n", started, max_threads, started);
    set_input_searching(true);
    if (!cluster_follow_search()) watch_search(control);
    cluster_stop_search();
    for (int i = 0; i < started; i++) threads[i].join();
    set_input_searching(false);
    return control.quit;
}

bool go_command(search_data_t *game, const char *args) {
    const position_t &pos = *game->pos;
    if (pos.k_sq[WHITE] == NO_SQUARE || pos.k_sq[BLACK] == NO_SQUARE || side_not_to_move_in_check(pos)) {
        print("info string go needs both kings on the board and the side not to move out of check\n");
        print("bestmove (none)\n");
        return true;
    }
    // The request is large (its move list): one, not one per call.
    static go_request_t go;
    go = parse_go(args, pos.side);
    parse_analysis_words(args, pos, go);
    take_move_overhead(go, move_overhead_option);
    go.multipv = multipv_option;
    wdl_root_material = material_of(pos);
    search_info_t &si = shared_search_info;
    const int threads = si.max_threads;
    const strength_level_t level =
        strength_option.limit ? strength_level(strength_option.elo) : strength_level(MAX_ELO);
    // The levels were measured with the designed evaluation: a limited search uses it
    // whatever Use NNUE says, so that a level keeps its rating.
    const bool net_in_use = nnue_option;
    if (level.nodes) {
        // A level plays the same on any number of threads: one searches.
        si.max_threads = 1;
        nnue_option = false;
        go.node_cap = level.nodes;
        go.hold_answer = true;
        go.multipv = std::max(go.multipv, level.lines);
    }
    shown_lines = multipv_option;
    cluster_start_search(*game, args, level.nodes == 0);
    const bool quit = search_position(game, go, input_reader_started());
    cluster_finish_search();
    multipv_t &mp = shared_multipv;
    if (level.nodes) draw_answer(mp, level, game->hash_key);
    // With several lines the answer is the first of the last finished set, which is shown
    // once more; the lines of a depth cut short are not shown.
    const move_t *line = si.best_line;
    int line_len = si.best_line_len;
    move_t best = si.best_move;
    if (mp.wanted > 1 && mp.finished > 0) {
        print_lines(mp.last, mp.finished);
        line = mp.last[0].moves;
        line_len = mp.last[0].len;
        best = line[0];
    } else {
        uci_info();
    }
    char best_text[8], reply[8];
    write_move_text(best, best_text);
    if (ponder_option && line_len >= 2) {
        write_move_text(line[1], reply);
        print("bestmove %s ponder %s\n", best_text, reply);
    } else {
        print("bestmove %s\n", best_text);
    }
    // The program ends: an "isready" that waited behind the search is answered first.
    if (quit)
        for (int n = isready_before_taken_quit(); n > 0; n--) print("readyok\n");
    si.max_threads = threads;
    nnue_option = net_in_use;
    return !quit;
}
