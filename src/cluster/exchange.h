// The traffic of searches between the ranks, on a communicator of its own: batches of
// table entries, each with the sender's node count, and at the end of a search each rank's
// final count and result for rank 0, and rank 0's end for every other rank. Every rank sends
// to every other directly, so an entry reaches each other rank once and never comes back to
// its sender. Every message carries the number of its search, in its tag and its header: a
// rank takes the messages of the search it is in, drops those of searches it has left, and
// leaves those of a search it has not begun yet where they are (the library keeps them in
// order) until it begins that one. Only the command thread of a rank calls these. Every
// buffer is allocated by exchange_init; no wait is without a limit.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "board/types.h"

// What a rank's search found: the published best move, its score and depth, its line.
struct rank_result_t {
    int32_t move;
    int32_t score;
    int32_t depth;
    int32_t line_len;
    move_t line[MAX_PLY];
};

// Bytes and messages a rank has sent and received, for the statistics at the end.
struct exchange_stats_t {
    uint64_t bytes_sent, bytes_received, messages_sent, messages_received;
    uint64_t entries_sent, entries_received, entries_stored;
    uint64_t stale_messages;    // of a search this rank had left: dropped
    uint64_t search_ms, nodes;  // searching: the time, and this rank's own nodes
};

// Called when a send to a rank has not been delivered by its deadline; it does not return.
using lost_rank_f = void (*)(int rank, const char *waiting_for);

// limit_ms: how long a send to another rank may stay undelivered.
void exchange_init(MPI_Comm comm, uint64_t limit_ms, lost_rank_f lost);
// Gives back what exchange_init took, once every send has been delivered; no search may
// be running.
void exchange_close();

// At the start of search number search: no rank has reported or ended in it yet.
void exchange_begin(uint32_t search);
// Sends what the search threads offered (at least the node count), takes everything of this
// search that has arrived and stores its entries in the table.
void exchange_poll();
// This rank's last message of the search: rank 0's to every other rank, the others' to rank 0.
void exchange_send_end(const rank_result_t &result);
// Rank 0: takes messages until every other rank's end has arrived or the clock reaches
// until_ms; true when all arrived.
bool exchange_wait_ends(uint64_t until_ms);
// The search is over for this rank: what the threads offered since the last batch is dropped.
void exchange_end();

bool exchange_ended_by(int rank);
const rank_result_t &exchange_result(int rank);
// The score and depth of rank's result so far in this search, as last reported.
int exchange_best_score(int rank);
int exchange_best_depth(int rank);
// When rank's end of this search came; 0 while it has not.
uint64_t exchange_end_heard(int rank);
// When a message (of any search) last came from rank, on the engine's clock; 0 for never.
uint64_t exchange_heard_from(int rank);

// The other ranks' nodes and tablebase hits as last reported; read by search threads.
uint64_t exchange_remote_nodes();
uint64_t exchange_remote_tb_hits();

const exchange_stats_t &exchange_stats();
