#include <cstring>

#include "board/print.h"
#include "cluster/cluster.h"
#include "search/shared_state.h"
#include "uci/bench.h"
#include "uci/datagen.h"
#include "uci/startup.h"
#include "uci/uci.h"

int main(int argc, char **argv) {
    cluster_start(&argc, &argv);
    if (!init_tables()) {
        print("info string cannot allocate the pawn hash table, exiting\n");
        return 1;
    }
    // "marlet bench" runs the bench and exits.
    if (argc == 2 && std::strcmp(argv[1], "bench") == 0) {
        if (!alloc_search_records(1)) return 1;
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
