#include <cstdlib>
#include <cstring>
#include <exception>

#include "board/platform.h"
#include "board/print.h"
#include "cluster/cluster.h"
#include "eval/nnue.h"
#include "eval/nnue_load.h"
#include "search/shared_state.h"
#include "uci/bench.h"
#include "uci/datagen.h"
#include "uci/startup.h"
#include "uci/uci.h"

namespace {

// A failure nothing else handles still says why before the program ends: a front end
// shows the engine's last lines.
[[noreturn]] void say_why_and_end() {
    const char *why = "unknown error";
    try {
        if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::exception &e) {
        why = e.what();
    } catch (...) {
    }
    print("info string fatal error: %s\n", why);
    std::abort();
}

}  // namespace

int main(int argc, char **argv) {
    use_one_heap();
    std::set_terminate(say_why_and_end);
    cluster_start(&argc, &argv);
    if (!init_tables()) {
        print("info string cannot allocate the pawn hash table, exiting\n");
        return 1;
    }
    // "marlet bench" runs the bench and exits; "marlet bench nnue" runs it with the
    // embedded net as the evaluation.
    const bool nnue_bench = argc == 3 && std::strcmp(argv[1], "bench") == 0 && std::strcmp(argv[2], "nnue") == 0;
    if ((argc == 2 && std::strcmp(argv[1], "bench") == 0) || nnue_bench) {
        if (!alloc_search_records(1)) return 1;
        if (nnue_bench && !(nnue_option = nnue_ready())) return 1;
        if (cluster_worker())
            cluster_follow_commands();
        else
            bench_command();
        cluster_finish();
        return 0;
    }
    // "marlet datagen ..." plays the self-play games of training data and exits (on the
    // first process of a cluster alone: the others have nothing to do).
    if (argc >= 2 && std::strcmp(argv[1], "datagen") == 0) {
        const int status = cluster_worker() ? 0 : datagen_command(argc - 2, argv + 2);
        cluster_finish();
        return status;
    }
    uci();
    cluster_finish();
    return 0;
}
