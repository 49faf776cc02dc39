// The node limit of go nodes, tested inside the search so that a one-thread search stops
// on the same node every time.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr uint64_t NO_NODE_CHECK = UINT64_MAX;

// The first count at which a thread tests the limit (NO_NODE_CHECK without one).
uint64_t first_node_check(uint64_t node_limit, int threads);

// Called when sd's count reaches sd->node_check: once all threads together have searched
// node_limit nodes and a move has been published, raises done. Otherwise sets the next
// test, closer as the sum nears the limit, so that the search ends within a few nodes per
// thread of it. True when the search is to unwind.
bool check_node_limit(search_data_t *sd);
