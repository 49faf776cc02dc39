#include "search/node_limit.h"

#include <algorithm>
#include <mutex>

#include "cluster/cluster.h"
#include "search/shared_state.h"

namespace {

// With one thread the next test falls exactly on the limit; with more, each thread tests
// after half its share of what is left, so the tests come closer as the sum nears it.
uint64_t node_check_step(uint64_t left, int threads) {
    const uint64_t step = threads == 1 ? left : left / (2 * static_cast<uint64_t>(threads));
    return std::max<uint64_t>(step, 1);
}

}  // namespace

uint64_t first_node_check(uint64_t node_limit, int threads) {
    return node_limit ? node_check_step(node_limit - cluster_limit_count(0, node_limit), threads) : NO_NODE_CHECK;
}

bool check_node_limit(search_data_t *sd) {
    search_info_t &si = shared_search_info;
    if (si.node_limit == 0) {
        // A record that was never prepared for a limited search.
        sd->node_check = NO_NODE_CHECK;
        return search_done();
    }
    if (search_done()) return true;
    uint64_t sum = 0;
    for (int i = 0; i < si.max_threads; i++) sum += load_nodes(threads_search_data[i]);
    sum = cluster_limit_count(sum, si.node_limit);  // with several ranks, theirs too
    if (sum >= si.node_limit && load_relaxed(si.best_depth) >= 1) {
        std::lock_guard<std::mutex> lock(mutex);
        set_done();
        return true;
    }
    sd->node_check = sd->nodes + node_check_step(sum < si.node_limit ? si.node_limit - sum : 0, si.max_threads);
    return false;
}
