// The traffic of one search between the ranks, on a communicator of its own: batches of
// table entries, each with the sender's node count, and at the end one message per rank
// with its final count and result. Every rank sends to every other directly, so an entry
// reaches each other rank once and never comes back to its sender. Only the command thread
// of a rank calls these. Every buffer is allocated by exchange_init.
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
    uint64_t search_ms, nodes;  // searching: the time, and this rank's own nodes
};

void exchange_init(MPI_Comm comm);
// Gives back what exchange_init took; no search may be running.
void exchange_close();

// At the start of a search: no rank has reported or ended yet.
void exchange_begin();
// Sends what the search threads offered (at least the node count), takes everything that
// has arrived and stores its entries in the table.
void exchange_poll();
// This rank's last message of the search, to every other rank.
void exchange_send_end(const rank_result_t &result);
// Takes messages until every other rank's end has arrived and this rank's messages have
// all been delivered.
void exchange_wait_ends();

bool exchange_ended_by(int rank);
const rank_result_t &exchange_result(int rank);

// The other ranks' nodes and tablebase hits as last reported; read by search threads.
uint64_t exchange_remote_nodes();
uint64_t exchange_remote_tb_hits();

const exchange_stats_t &exchange_stats();
