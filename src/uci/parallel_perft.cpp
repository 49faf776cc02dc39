#include "uci/parallel_perft.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <system_error>
#include <thread>

#include "board/make_move.h"
#include "movegen/move_list.h"
#include "movegen/perft.h"
#include "movegen/position_moves.h"
#include "search/shared_state.h"

namespace {

// One piece of work: the tree below root move `root`, or below its reply `reply`.
struct perft_task_t {
    int root;
    move_t reply;  // 0: the root move's whole tree
    uint64_t leaves;
};

// Fixed room for every reply to every root move, so that counting allocates nothing.
std::array<perft_task_t, MAX_MOVES * MAX_MOVES> tasks;
int task_count;
std::atomic<int> next_task;
std::array<std::thread, MAX_THREADS> workers;

// Fewer root moves than this per thread leave too few pieces to keep every thread busy
// to the end, so the work is cut one ply deeper.
constexpr int ROOT_MOVES_PER_THREAD = 8;

void plan_tasks(search_data_t *game, int depth, int threads, const move_t *moves, int n) {
    task_count = 0;
    const bool by_reply = depth >= 3 && n < ROOT_MOVES_PER_THREAD * threads;
    for (int i = 0; i < n; i++) {
        move_t replies[MAX_MOVES];
        int r = 0;
        if (by_reply) {
            make_move(game, moves[i]);
            r = legal_moves(*game->pos, replies);
            undo_move(game);
        }
        if (r == 0) tasks[task_count++] = {i, 0, 0};
        for (int j = 0; j < r; j++) tasks[task_count++] = {i, replies[j], 0};
    }
    if (!by_reply || depth < 4) return;
    // The biggest pieces go first, so that no thread is left with a big one at the end. The
    // replies' own move counts stand in for their sizes; the field is reset before counting.
    for (int t = 0; t < task_count; t++) {
        if (!tasks[t].reply) continue;  // a root move without replies: nothing below it
        make_move(game, moves[tasks[t].root]);
        make_move(game, tasks[t].reply);
        tasks[t].leaves = perft(game, 1, 0);
        undo_move(game);
        undo_move(game);
    }
    std::stable_sort(tasks.begin(), tasks.begin() + task_count,
                     [](const perft_task_t &a, const perft_task_t &b) { return a.leaves > b.leaves; });
    for (int t = 0; t < task_count; t++) tasks[t].leaves = 0;
}

void work(search_data_t *sd, int depth, const move_t *moves) {
    for (;;) {
        const int t = next_task.fetch_add(1, std::memory_order_relaxed);
        if (t >= task_count) return;
        perft_task_t &task = tasks[t];
        make_move(sd, moves[task.root]);
        if (task.reply) {
            make_move(sd, task.reply);
            task.leaves = perft(sd, depth - 2, 0);
            undo_move(sd);
        } else {
            task.leaves = perft(sd, depth - 1, 0);
        }
        undo_move(sd);
    }
}

}  // namespace

int root_move_counts(search_data_t *game, int depth, int threads, move_t *moves, uint64_t *counts) {
    const int n = legal_moves(*game->pos, moves);
    if (threads <= 1) {
        for (int i = 0; i < n; i++) {
            make_move(game, moves[i]);
            counts[i] = perft(game, depth - 1, 0);
            undo_move(game);
        }
        return n;
    }
    plan_tasks(game, depth, threads, moves, n);
    next_task.store(0, std::memory_order_relaxed);
    // The calling thread works as well, so the count finishes even when no thread starts.
    int started = 1;
    for (; started < threads; started++) {
        search_data_t &sd = threads_search_data[started];
        copy_game_record(sd, *game);
        try {
            workers[started] = std::thread(work, &sd, depth, moves);
        } catch (const std::system_error &) {
            break;
        }
    }
    search_data_t &own = threads_search_data[0];
    copy_game_record(own, *game);
    work(&own, depth, moves);
    for (int i = 1; i < started; i++) workers[i].join();
    for (int i = 0; i < n; i++) counts[i] = 0;
    for (int t = 0; t < task_count; t++) counts[tasks[t].root] += tasks[t].leaves;
    return n;
}
