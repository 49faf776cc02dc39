/*
 * Both commands validate the depth first and stop on 0, since the refusal is already printed. They
 * then count leaves, either directly on game or per root move through root_move_counts, and print
 * the sum.
 */
#include "uci/perft_command.h"

#include <cinttypes>
#include <cstdlib>

#include "board/clock.h"
#include "board/print.h"
#include "movegen/move_list.h"
#include "movegen/perft.h"
#include "search/shared_state.h"
#include "search/uci_info.h"
#include "uci/parallel_perft.h"

namespace {

// The depth of a counting command, or 0 (with the refusal printed) when there is none
// or the position stack and key history cannot hold it.
int read_depth(const search_data_t &game, const char *args) {
    // Text without a leading number gives 0 and is refused like a negative depth; "5x" reads as 5.
    const long depth = std::strtol(args, nullptr, 10);
    if (depth <= 0) {
        print("specify depth\n");
        return 0;
    }
    const int limit = max_perft_depth(game);
    if (depth > limit) {
        print("info string perft depth %ld refused: the position stack and key history hold at most %d plies\n", depth,
              limit);
        return 0;
    }
    // The depth now lies between 1 and an int limit, so the cast loses nothing.
    return static_cast<int>(depth);
}

}  // namespace

void perft_command(search_data_t *game, const char *args) {
    const int depth = read_depth(*game, args);
    if (!depth) return;
    const int threads = shared_search_info.max_threads;
    const uint64_t start = now_ms();
    uint64_t n = 0;
    if (threads <= 1) {
        n = perft(game, depth, 0);
    } else {
        move_t moves[MAX_MOVES];
        uint64_t counts[MAX_MOVES];
        const int count = root_move_counts(game, depth, threads, moves, counts);
        for (int i = 0; i < count; i++) n += counts[i];
    }
    const uint64_t t = now_ms() - start;
    // The added 1 avoids dividing by zero when the count takes under a millisecond: 1000000 leaves
    // in 499 ms print as 2000000 nps.
    print("perft(%d)=%" PRIu64 ", time: %" PRIu64 "ms, nps: %" PRIu64 " (no hashing, bulk counting)\n", depth, n, t,
          n * 1000 / (t + 1));
}

void divide_command(search_data_t *game, const char *args) {
    const int depth = read_depth(*game, args);
    if (!depth) return;
    move_t moves[MAX_MOVES];
    uint64_t counts[MAX_MOVES];
    // moves[i] and counts[i] belong together; without legal moves only the zero total is printed.
    const int count = root_move_counts(game, depth, shared_search_info.max_threads, moves, counts);
    uint64_t total = 0;
    for (int i = 0; i < count; i++) {
        print("%s %" PRIu64 "\n", move_to_str(moves[i]), counts[i]);
        total += counts[i];
    }
    print("\ntotal %" PRIu64 "\n", total);
}
