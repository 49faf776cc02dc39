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
constexpr int TAG = 1;

enum message_kind_e : int32_t { MSG_ENTRIES = 1, MSG_END = 2 };

struct header_t {
    int32_t kind;
    int32_t count;  // entries that follow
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

message_t send_slots[SEND_SLOTS];
message_t end_message;
message_t received;
// SEND_SLOTS rows of ranks requests (one per rank, its own null), then the end's row.
MPI_Request *send_requests = nullptr;
bool slot_busy[SEND_SLOTS + 1];
MPI_Request receive_request = MPI_REQUEST_NULL;

uint64_t *rank_nodes = nullptr, *rank_tb_hits = nullptr;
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

void post_receive() {
    MPI_Irecv(&received, sizeof received, MPI_BYTE, MPI_ANY_SOURCE, TAG, comm, &receive_request);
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

void take(const message_t &m, int source, int bytes) {
    stats.messages_received++;
    stats.bytes_received += static_cast<uint64_t>(bytes);
    rank_nodes[source] = m.header.nodes;
    rank_tb_hits[source] = m.header.tb_hits;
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

// Takes every message that has arrived. The receive stays posted between searches: a rank
// that has begun the next search may already send, and its batch then counts for that one.
void receive_all() {
    for (;;) {
        int done = 0;
        MPI_Status status;
        MPI_Test(&receive_request, &done, &status);
        if (!done) return;
        int bytes = 0;
        MPI_Get_count(&status, MPI_BYTE, &bytes);
        take(received, status.MPI_SOURCE, bytes);
        post_receive();
    }
}

void local_counts(header_t &h) {
    const search_counts_t c = local_search_counts();
    h.nodes = c.nodes;
    h.tb_hits = c.tb_hits;
}

bool slot_free(int slot) {
    if (!slot_busy[slot]) return true;
    int done = 0;
    MPI_Testall(ranks, requests_of(slot), &done, MPI_STATUSES_IGNORE);
    if (done) slot_busy[slot] = false;
    return done != 0;
}

void send_to_others(int slot, const message_t &m, int bytes) {
    MPI_Request *req = requests_of(slot);
    for (int r = 0; r < ranks; r++) {
        req[r] = MPI_REQUEST_NULL;
        if (r == my_rank) continue;
        MPI_Isend(&m, bytes, MPI_BYTE, r, TAG, comm, &req[r]);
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

// Waits for a request of this rank's own with short sleeps rather than spinning.
void wait_for(int slot) {
    while (!slot_free(slot)) {
        receive_all();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace

void exchange_init(MPI_Comm c) {
    comm = c;
    MPI_Comm_rank(comm, &my_rank);
    MPI_Comm_size(comm, &ranks);
    send_requests = new MPI_Request[static_cast<size_t>(SEND_SLOTS + 1) * ranks];
    for (int i = 0; i < (SEND_SLOTS + 1) * ranks; i++) send_requests[i] = MPI_REQUEST_NULL;
    rank_nodes = new uint64_t[ranks]();
    rank_tb_hits = new uint64_t[ranks]();
    rank_ended = new bool[ranks]();
    rank_results = new rank_result_t[ranks]();
    post_receive();
}

void exchange_close() {
    for (int slot = 0; slot <= SEND_SLOTS; slot++) wait_for(slot);
    MPI_Cancel(&receive_request);
    MPI_Wait(&receive_request, MPI_STATUS_IGNORE);
    delete[] send_requests;
    delete[] rank_nodes;
    delete[] rank_tb_hits;
    delete[] rank_ended;
    delete[] rank_results;
}

void exchange_begin() {
    std::fill(rank_nodes, rank_nodes + ranks, 0);
    std::fill(rank_tb_hits, rank_tb_hits + ranks, 0);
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
        local_counts(m.header);
        send_to_others(slot, m, static_cast<int>(sizeof(header_t) + sizeof(share_entry_t) * n));
        stats.entries_sent += static_cast<uint64_t>(n);
        sent++;
        if (n < BATCH_ENTRIES) break;
    }
    sum_remote();
}

void exchange_send_end(const rank_result_t &result) {
    wait_for(SEND_SLOTS);
    end_message.header.kind = MSG_END;
    end_message.header.count = 0;
    local_counts(end_message.header);
    stats.nodes += end_message.header.nodes;
    end_message.result = result;
    send_to_others(SEND_SLOTS, end_message, static_cast<int>(sizeof(header_t) + sizeof(rank_result_t)));
}

void exchange_wait_ends() {
    while (ends_missing > 0) {
        receive_all();
        if (ends_missing > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    sum_remote();
    for (int slot = 0; slot <= SEND_SLOTS; slot++) wait_for(slot);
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

uint64_t exchange_remote_nodes() {
    return remote_nodes.load(std::memory_order_relaxed);
}

uint64_t exchange_remote_tb_hits() {
    return remote_tb_hits.load(std::memory_order_relaxed);
}

const exchange_stats_t &exchange_stats() {
    return stats;
}
