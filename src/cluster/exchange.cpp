#include "cluster/exchange.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "board/clock.h"
#include "cluster/cluster.h"
#include "search/shared_state.h"
#include "search/tt.h"

namespace {

// A batch stays below the shared-memory transport's eager limit (4 KiB), so that it is
// delivered without a handshake that would wait for the receiver's next poll.
constexpr int BATCH_ENTRIES = 240;
// Batches in flight at once; a slot is filled again once every receiver has it.
constexpr int SEND_SLOTS = 8;
// Ends in flight: a rank slow to take one does not hold up the ends of the searches after.
constexpr int END_SLOTS = 16;
constexpr int ALL_SLOTS = SEND_SLOTS + END_SLOTS;
// A search's tag is its number's low 15 bits (every MPI library offers tags up to 32767);
// two ranks are never thousands of searches apart, so the nearer reading is the right one.
constexpr int TAG_BITS = 15;
constexpr int TAG_MASK = (1 << TAG_BITS) - 1;

enum message_kind_e : int32_t { MSG_ENTRIES = 1, MSG_END = 2 };

struct header_t {
    int32_t kind;
    int32_t count;  // entries that follow
    uint32_t search;
    int32_t best_score;  // the sender's published result so far
    int32_t best_depth;
    int32_t unused;
    uint64_t nodes;
    uint64_t tb_hits;
};

struct message_t {
    header_t header;
    union {
        share_entry_t entries[BATCH_ENTRIES];
        rank_result_t result;
    };
};

MPI_Comm comm = MPI_COMM_NULL;
int my_rank = 0, ranks = 1;
uint64_t send_limit_ms = 0;
lost_rank_f on_lost = nullptr;

message_t send_slots[ALL_SLOTS];  // the batches, then the ends
message_t received;
// ALL_SLOTS rows of ranks requests (one per rank, its own null).
MPI_Request *send_requests = nullptr;
bool slot_busy[ALL_SLOTS];
int next_end_slot = SEND_SLOTS;

uint32_t current_search = 0;
bool in_search = false;
uint64_t *rank_nodes = nullptr, *rank_tb_hits = nullptr, *heard = nullptr, *end_heard = nullptr;
int32_t *rank_best_score = nullptr, *rank_best_depth = nullptr;
bool *rank_ended = nullptr;
rank_result_t *rank_results = nullptr;
int ends_missing = 0;
std::atomic<uint64_t> remote_nodes{0}, remote_tb_hits{0};
int next_ring = 0;
uint64_t search_started = 0;
exchange_stats_t stats;

MPI_Request *requests_of(int slot) {
    return send_requests + static_cast<size_t>(slot) * ranks;
}

int tag_of(uint32_t search) {
    return static_cast<int>(search & TAG_MASK);
}

// How far the search of a tag lies after the current one (before it when negative).
int tag_distance(int tag) {
    int d = (tag - tag_of(current_search)) & TAG_MASK;
    return d > TAG_MASK / 2 ? d - (TAG_MASK + 1) : d;
}

void sum_remote() {
    uint64_t nodes = 0, hits = 0;
    for (int r = 0; r < ranks; r++) {
        if (r == my_rank) continue;
        nodes += rank_nodes[r];
        hits += rank_tb_hits[r];
    }
    remote_nodes.store(nodes, std::memory_order_relaxed);
    remote_tb_hits.store(hits, std::memory_order_relaxed);
}

void take(const message_t &m, int source) {
    rank_nodes[source] = m.header.nodes;
    rank_tb_hits[source] = m.header.tb_hits;
    rank_best_score[source] = m.header.best_score;
    rank_best_depth[source] = m.header.best_depth;
    if (m.header.kind == MSG_ENTRIES) {
        const int n = std::clamp(m.header.count, 0, BATCH_ENTRIES);
        // Stamped with this rank's age: the ranks count their searches apart.
        for (int i = 0; i < n; i++) stats.entries_stored += hash_save_received(m.entries[i].key, m.entries[i].data);
        stats.entries_received += static_cast<uint64_t>(n);
    } else if (m.header.kind == MSG_END && !rank_ended[source]) {
        rank_ended[source] = true;
        rank_results[source] = m.result;
        ends_missing--;
    }
}

// Takes, from each rank in turn, every message that has arrived up to the first one of a
// later search: that one and all behind it (a rank's messages arrive in order) wait for
// this rank to begin their search. Messages of an earlier search are dropped.
void receive_all() {
    for (int r = 0; r < ranks; r++) {
        if (r == my_rank) continue;
        for (;;) {
            int arrived = 0;
            MPI_Status status;
            MPI_Iprobe(r, MPI_ANY_TAG, comm, &arrived, &status);
            if (!arrived || tag_distance(status.MPI_TAG) > 0) break;
            MPI_Recv(&received, sizeof received, MPI_BYTE, r, status.MPI_TAG, comm, &status);
            int bytes = 0;
            MPI_Get_count(&status, MPI_BYTE, &bytes);
            heard[r] = std::max<uint64_t>(now_ms(), 1);
            stats.messages_received++;
            stats.bytes_received += static_cast<uint64_t>(bytes);
            if (!in_search || received.header.search != current_search) {
                stats.stale_messages++;
                continue;
            }
            if (received.header.kind == MSG_END) end_heard[r] = heard[r];
            take(received, r);
        }
    }
}

void local_counts(header_t &h) {
    const search_counts_t c = local_search_counts();
    h.nodes = c.nodes;
    h.tb_hits = c.tb_hits;
    const search_info_t &si = shared_search_info;
    h.best_score = load_relaxed(si.best_score);
    h.best_depth = load_relaxed(si.best_depth);
}

bool slot_free(int slot) {
    if (!slot_busy[slot]) return true;
    int done = 0;
    MPI_Testall(ranks, requests_of(slot), &done, MPI_STATUSES_IGNORE);
    if (done) slot_busy[slot] = false;
    return done != 0;
}

// The first rank whose send from the slot is still under way.
int undelivered(int slot) {
    MPI_Request *req = requests_of(slot);
    for (int r = 0; r < ranks; r++) {
        int done = 1;
        if (req[r] != MPI_REQUEST_NULL) MPI_Test(&req[r], &done, MPI_STATUS_IGNORE);
        if (!done) return r;
    }
    return -1;
}

void send_to(int slot, const message_t &m, int bytes, int to_rank) {
    MPI_Request *req = requests_of(slot);
    for (int r = 0; r < ranks; r++) {
        req[r] = MPI_REQUEST_NULL;
        if (r == my_rank || (to_rank >= 0 && r != to_rank)) continue;
        MPI_Isend(&m, bytes, MPI_BYTE, r, tag_of(m.header.search), comm, &req[r]);
        stats.messages_sent++;
        stats.bytes_sent += static_cast<uint64_t>(bytes);
    }
    slot_busy[slot] = true;
}

// Moves up to BATCH_ENTRIES offered entries into m, taking from the threads' rings in turn.
int fill_batch(message_t &m) {
    const int threads = shared_search_info.max_threads;
    int n = 0;
    for (int k = 0; k < threads && n < BATCH_ENTRIES; k++) {
        share_ring_t &ring = share_rings[(next_ring + k) % threads];
        uint32_t tail = ring.tail.load(std::memory_order_relaxed);
        const uint32_t head = ring.head.load(std::memory_order_acquire);
        while (tail != head && n < BATCH_ENTRIES) m.entries[n++] = ring.entries[tail++ % SHARE_RING_SIZE];
        ring.tail.store(tail, std::memory_order_release);
    }
    next_ring = (next_ring + 1) % std::max(threads, 1);
    return n;
}

// Waits, with short sleeps and taking what arrives, for the slot's sends to be delivered;
// a rank that has not taken its message within the limit is lost.
void wait_for(int slot, const char *waiting_for) {
    const uint64_t deadline = now_ms() + send_limit_ms;
    while (!slot_free(slot)) {
        if (now_ms() >= deadline) on_lost(std::max(undelivered(slot), 0), waiting_for);
        receive_all();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace

void exchange_init(MPI_Comm c, uint64_t limit_ms, lost_rank_f lost) {
    comm = c;
    send_limit_ms = limit_ms;
    on_lost = lost;
    MPI_Comm_rank(comm, &my_rank);
    MPI_Comm_size(comm, &ranks);
    send_requests = new MPI_Request[static_cast<size_t>(ALL_SLOTS) * ranks];
    for (int i = 0; i < ALL_SLOTS * ranks; i++) send_requests[i] = MPI_REQUEST_NULL;
    rank_nodes = new uint64_t[ranks]();
    rank_tb_hits = new uint64_t[ranks]();
    heard = new uint64_t[ranks]();
    end_heard = new uint64_t[ranks]();
    rank_best_score = new int32_t[ranks]();
    rank_best_depth = new int32_t[ranks]();
    rank_ended = new bool[ranks]();
    rank_results = new rank_result_t[ranks]();
}

void exchange_close() {
    for (int slot = 0; slot < ALL_SLOTS; slot++) wait_for(slot, "the last messages of a search");
    delete[] send_requests;
    delete[] rank_nodes;
    delete[] rank_tb_hits;
    delete[] heard;
    delete[] end_heard;
    delete[] rank_best_score;
    delete[] rank_best_depth;
    delete[] rank_ended;
    delete[] rank_results;
}

void exchange_begin(uint32_t search) {
    current_search = search;
    in_search = true;
    std::fill(rank_nodes, rank_nodes + ranks, 0);
    std::fill(rank_tb_hits, rank_tb_hits + ranks, 0);
    std::fill(end_heard, end_heard + ranks, 0);
    std::fill(rank_best_score, rank_best_score + ranks, 0);
    std::fill(rank_best_depth, rank_best_depth + ranks, 0);
    std::fill(rank_ended, rank_ended + ranks, false);
    ends_missing = ranks - 1;
    remote_nodes.store(0, std::memory_order_relaxed);
    remote_tb_hits.store(0, std::memory_order_relaxed);
    search_started = now_ms();
}

void exchange_poll() {
    receive_all();
    // At least one message per poll carries the node count; more while entries wait.
    for (int slot = 0, sent = 0; slot < SEND_SLOTS; slot++) {
        if (!slot_free(slot)) continue;
        message_t &m = send_slots[slot];
        const int n = fill_batch(m);
        if (n == 0 && sent > 0) break;
        m.header.kind = MSG_ENTRIES;
        m.header.count = n;
        m.header.search = current_search;
        local_counts(m.header);
        send_to(slot, m, static_cast<int>(sizeof(header_t) + sizeof(share_entry_t) * n), -1);
        stats.entries_sent += static_cast<uint64_t>(n);
        sent++;
        if (n < BATCH_ENTRIES) break;
    }
    sum_remote();
}

void exchange_send_end(const rank_result_t &result) {
    // A free slot, else the oldest once it is delivered.
    int slot = next_end_slot;
    for (int k = 0; k < END_SLOTS && !slot_free(slot); k++) slot = SEND_SLOTS + (slot - SEND_SLOTS + 1) % END_SLOTS;
    if (!slot_free(slot)) wait_for(slot = next_end_slot, "the end of an earlier search");
    next_end_slot = SEND_SLOTS + (slot - SEND_SLOTS + 1) % END_SLOTS;
    message_t &m = send_slots[slot];
    m.header.kind = MSG_END;
    m.header.count = 0;
    m.header.search = current_search;
    local_counts(m.header);
    stats.nodes += m.header.nodes;
    m.result = result;
    send_to(slot, m, static_cast<int>(sizeof(header_t) + sizeof(rank_result_t)), my_rank == 0 ? -1 : 0);
}

bool exchange_wait_ends(uint64_t until_ms) {
    for (;;) {
        receive_all();
        if (ends_missing <= 0 || now_ms() >= until_ms) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    sum_remote();
    return ends_missing <= 0;
}

void exchange_end() {
    in_search = false;
    // Whatever the threads offered after the last batch belongs to no search any more.
    for (int t = 0; t < MAX_THREADS; t++)
        share_rings[t].tail.store(share_rings[t].head.load(std::memory_order_acquire), std::memory_order_release);
    stats.search_ms += now_ms() - search_started;
}

bool exchange_ended_by(int rank) {
    return rank_ended[rank];
}

const rank_result_t &exchange_result(int rank) {
    return rank_results[rank];
}

int exchange_best_score(int rank) {
    return rank_best_score[rank];
}

int exchange_best_depth(int rank) {
    return rank_best_depth[rank];
}

uint64_t exchange_end_heard(int rank) {
    return end_heard[rank];
}

uint64_t exchange_heard_from(int rank) {
    return heard[rank];
}

uint64_t exchange_remote_nodes() {
    return remote_nodes.load(std::memory_order_relaxed);
}

uint64_t exchange_remote_tb_hits() {
    return remote_tb_hits.load(std::memory_order_relaxed);
}

const exchange_stats_t &exchange_stats() {
    return stats;
}
