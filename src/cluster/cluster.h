// The search across processes: the MPI build (make mpi, built with MARLET_MPI) started by
// mpirun with several ranks, one per machine. Rank 0 reads the commands, hands each to
// the other ranks and alone prints; at go every rank searches the same root on its own
// threads and table, the ranks send each other their deeper table entries and node
// counts while they search, rank 0 decides when the search ends, and the answer is the
// deepest result of all ranks. One rank (no mpirun, or mpirun -np 1) is the plain engine.
//
// The rest of the engine calls the hooks below; outside the MPI build they are empty
// inlines, and with one rank they do nothing.
#pragma once

#include <cstdint>

#include "board/types.h"

#if MARLET_MPI

#include <atomic>

// Joins the job when the program was started by mpirun (else stays a single process); a
// rank other than 0 sends its standard output nowhere.
void cluster_start(int *argc, char ***argv);
// Rank 0 tells the others to end; every rank leaves the job.
void cluster_finish();
// True in a rank other than 0 of a job of several ranks.
bool cluster_worker();

// Rank 0, for each command line before it is carried out: the others get every line that
// is no search and no command of rank 0 alone.
void cluster_forward(const char *line);
// A rank other than 0: carries out rank 0's commands and searches until told to end.
void cluster_follow_commands();

// Rank 0's go, right before its search: with all ranks, every rank searches the game's
// position with the words of the go line; else (a limited strength) rank 0 plays alone.
// The other ranks' counts stay in the progress lines until the next go.
void cluster_start_search(const search_data_t &game, const char *args, bool with_all_ranks);
// The time a search's clock starts from, given the time now: on rank 0 of a search of all
// ranks, the time its go began to be handed on, which the clock is charged with.
uint64_t cluster_clock_start(uint64_t now);
// A rank other than 0 in a search of rank 0's: exchanges entries until rank 0 ends the
// search, then raises done and returns true. False (and nothing done) in any other search.
bool cluster_follow_search();
// While the search runs, on the command thread: sends and takes table entries and counts.
void cluster_poll();
// Rank 0 once its search has stopped: the others stop too.
void cluster_stop_search();
// After the search threads have been joined: each rank's final count and result reach
// rank 0, which answers with the deepest result of all.
void cluster_finish_search();

// Rank 0 in a search of all ranks: whether another rank has reported a mate in at most n
// moves (go mate ends on any rank's mate).
bool cluster_mate_found(int n);

// Nodes and tablebase hits of the other ranks in rank 0's last search of all ranks, as last
// reported (0 in any other search, and in the other ranks).
uint64_t cluster_remote_nodes();
uint64_t cluster_remote_tb_hits();

// The count that a node limit is held against, given the rank's own count. The other ranks
// stop at their equal shares of the limit by themselves; rank 0 stops once it has searched
// its share and all ranks together, as last reported, the limit. Short of that the count
// stands below the limit by as many nodes as rank 0 has still to search at least, so that
// its threads test the limit ever more often as the stop nears.
uint64_t cluster_limit_count(uint64_t own, uint64_t limit);

// The entries a search thread offers the other ranks: stores of at least share depth,
// into one ring per thread that the command thread empties.
struct share_entry_t {
    uint64_t key;
    uint64_t data;
};
constexpr uint32_t SHARE_RING_SIZE = 1024;
struct share_ring_t {
    alignas(64) std::atomic<uint32_t> head;  // written by its search thread
    alignas(64) std::atomic<uint32_t> tail;  // written by the command thread
    share_entry_t entries[SHARE_RING_SIZE];
};
extern share_ring_t *share_rings;
// The least depth of an entry worth sending; beyond any depth while no search of several
// ranks runs. Set between searches.
extern int cluster_share_depth;

// Called by the table's store of a search result with the key and the data word written.
// A full ring drops the entry.
inline void cluster_offer(const search_data_t *sd, uint64_t key, uint64_t data, int depth) {
    if (depth < cluster_share_depth) return;
    share_ring_t &r = share_rings[sd->thread_id];
    const uint32_t head = r.head.load(std::memory_order_relaxed);
    if (head - r.tail.load(std::memory_order_acquire) >= SHARE_RING_SIZE) return;
    r.entries[head % SHARE_RING_SIZE] = share_entry_t{key, data};
    r.head.store(head + 1, std::memory_order_release);
}

#else

inline void cluster_start(int *, char ***) {}
inline void cluster_finish() {}
inline bool cluster_worker() {
    return false;
}
inline void cluster_forward(const char *) {}
inline void cluster_follow_commands() {}
inline void cluster_start_search(const search_data_t &, const char *, bool) {}
inline bool cluster_follow_search() {
    return false;
}
inline uint64_t cluster_clock_start(uint64_t now) {
    return now;
}
inline void cluster_poll() {}
inline void cluster_stop_search() {}
inline void cluster_finish_search() {}
inline bool cluster_mate_found(int) {
    return false;
}
inline uint64_t cluster_remote_nodes() {
    return 0;
}
inline uint64_t cluster_remote_tb_hits() {
    return 0;
}
inline uint64_t cluster_limit_count(uint64_t own, uint64_t) {
    return own;
}
inline void cluster_offer(const search_data_t *, uint64_t, uint64_t, int) {}

#endif
