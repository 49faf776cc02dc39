#include "cluster/cluster.h"

#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "board/castling.h"
#include "board/clock.h"
#include "board/zobrist.h"
#include "cluster/exchange.h"
#include "movegen/position_moves.h"
#include "search/root_moves.h"
#include "search/shared_state.h"
#include "search/tt.h"
#include "uci/go.h"
#include "uci/go_line.h"
#include "uci/input.h"
#include "uci/time_budget.h"
#include "uci/uci.h"

share_ring_t *share_rings = nullptr;
int cluster_share_depth = INT_MAX;

namespace {

// Entries of this depth or more are sent to the other ranks.
constexpr int SHARE_DEPTH = 6;

bool joined = false;  // MPI was started
int my_rank = 0, ranks = 1;
MPI_Comm command_comm = MPI_COMM_NULL, search_comm = MPI_COMM_NULL;
bool searching = false;  // a search of several ranks runs (rank 0) or is followed (others)
bool end_sent = false;
bool remote_counted = false;  // rank 0's progress lines count the other ranks' nodes
const search_data_t *search_game = nullptr;
uint32_t search_number = 0;  // rank 0 numbers the searches of all ranks from 1
uint64_t search_began = 0;   // rank 0: when the go was handed on
uint64_t followed_node_limit = 0;  // another rank in a search of go nodes: the whole limit
int go_mate = 0;                   // rank 0: the n of go mate n in the search, else 0
uint64_t end_sent_at = 0;           // rank 0: when its end of the search went out
uint64_t handoffs = 0, handoff_us = 0;  // rank 0: the gos handed on, and the time it took

constexpr int READY_TAG = 1;  // a rank's answer to isready, with the number of that isready
constexpr int BYE_TAG = 2;    // a rank's answer to quit

// How long a rank may stay silent while it owes rank 0 a message (an answer, or the
// traffic of a search), and how long a send to it may stay undelivered, before the job
// ends: MARLET_CLUSTER_TIMEOUT milliseconds, 5000 by default.
constexpr uint64_t DEFAULT_LIMIT_MS = 5000;
uint64_t limit_ms = DEFAULT_LIMIT_MS;
// What rank 0 waits at most, beyond the slowest round trip it has measured, for the other
// ranks' answers to isready and their results once its own search has stopped; a rank
// later than that is left out of that answer.
constexpr uint64_t ANSWER_WAIT_MS = 40;
uint64_t round_trip_ms = 0;
int32_t ready_number = 0;
uint64_t *command_heard = nullptr;  // rank 0: when each rank last answered a command

void sleep_us(int us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// A rank that does not answer in time ends the job as a rank that dies does: the line says
// which and why, and the launcher ends every rank and exits with the status.
[[noreturn]] void lose_rank(int rank, const char *waiting_for) {
    std::fprintf(stderr,
                 "marlet-mpi: rank %d gave no sign of life for %llu ms (rank %d waited for %s); ending the job\n",
                 rank, static_cast<unsigned long long>(limit_ms), my_rank, waiting_for);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 3);
    std::_Exit(3);
}

uint64_t answer_deadline() {
    return now_ms() + std::min(limit_ms, ANSWER_WAIT_MS + round_trip_ms);
}

uint64_t limit_from_environment() {
    const char *text = std::getenv("MARLET_CLUSTER_TIMEOUT");
    if (!text) return DEFAULT_LIMIT_MS;
    const long long ms = std::atoll(text);
    return ms > 0 ? static_cast<uint64_t>(ms) : DEFAULT_LIMIT_MS;
}

enum command_kind_e : int32_t { COMMAND_LINE = 1, COMMAND_GO = 2, COMMAND_QUIT = 3 };

// What a search needs of rank 0's game beyond the go line: the keys in force (every rank
// must hash alike to share entries), the castling layout, the root and its key history.
struct go_state_t {
    uint32_t search;
    z_keys_t keys;
    castling_t castling;
    position_t pos;
    uint64_t hash_key;
    int32_t hash_keys_top;
    int32_t fen_halfmoves;
    uint64_t hash_keys[HASH_KEYS_SIZE];
};

// A go, and the buffer every command is received into; the other commands are lines alone.
struct command_t {
    int32_t kind;
    int32_t number;  // of an isready: the answer carries it
    go_state_t state;
    char text[LINE_BUFFER_SIZE + 16];
};
struct line_command_t {
    int32_t kind;
    int32_t number;
    char text[LINE_BUFFER_SIZE + 16];
};

command_t command;       // rank 0's go to send, or the command a rank received
line_command_t line_command;  // rank 0's line to send

// Rank 0's commands in flight: a buffer is filled again once every rank has its message.
constexpr int COMMAND_SLOTS = 64;
command_t command_slots[COMMAND_SLOTS];
MPI_Request *command_requests = nullptr;  // COMMAND_SLOTS rows of ranks requests
int next_command_slot = 0;

bool in_job() {
    return ranks > 1;
}

// One rank's share of n, rounded up, so that the shares add up to n at least.
uint64_t rank_share(uint64_t n) {
    return n / ranks + (n % ranks != 0);
}

// The ranks were started by a launcher when it left its marks in the environment.
bool started_by_launcher() {
    for (const char *name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name)) return true;
    return false;
}

// Lines that concern rank 0 alone: searches (sent with their position at go), its own
// output and the development commands that rank 0 runs by itself, its log (the lines it
// takes in and prints), and quit (sent last).
bool for_rank_0_alone(const char *line) {
    for (const char *word : {"go", "quit", "uci\n", "perft", "divide", "test", "bench", "print", "eval", "nnue",
                             "setoption name Debug Log File"})
        if (begins_with(line, word)) return true;
    return false;
}

// Waits for the sends of a command buffer, within the limit.
void free_command_slot(int slot) {
    MPI_Request *req = command_requests + static_cast<size_t>(slot) * ranks;
    const uint64_t deadline = now_ms() + limit_ms;
    for (int r = 1; r < ranks; r++) {
        for (int done = 0; MPI_Test(&req[r], &done, MPI_STATUS_IGNORE), !done;) {
            if (now_ms() >= deadline) lose_rank(r, "a command to be taken");
            sleep_us(100);
        }
    }
}

// Hands a command to every other rank without waiting for its delivery; gives the buffer.
int send_command(const void *message, int bytes) {
    const int slot = next_command_slot;
    next_command_slot = (next_command_slot + 1) % COMMAND_SLOTS;
    free_command_slot(slot);
    std::memcpy(&command_slots[slot], message, static_cast<size_t>(bytes));
    MPI_Request *req = command_requests + static_cast<size_t>(slot) * ranks;
    for (int r = 1; r < ranks; r++) MPI_Isend(&command_slots[slot], bytes, MPI_BYTE, r, 0, command_comm, &req[r]);
    return slot;
}

// Copies text into a command's text field (room for a whole input line) and gives its
// length with the terminator.
size_t put_text(char *field, size_t room, const char *text) {
    const size_t n = std::min(std::strlen(text), room - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
    return n + 1;
}

void send_line(command_kind_e kind, const char *text, int32_t number = 0) {
    line_command.kind = kind;
    line_command.number = number;
    const size_t n = put_text(line_command.text, sizeof line_command.text, text);
    send_command(&line_command, static_cast<int>(offsetof(line_command_t, text) + n));
}

// Waits, sleeping between looks, for rank 0's next command: every 0.1 ms for a while after
// the last one (commands come in bursts, a go right behind its position), then every
// millisecond, which costs an idle rank little.
void receive_command() {
    MPI_Request request;
    MPI_Irecv(&command, sizeof command, MPI_BYTE, 0, 0, command_comm, &request);
    const uint64_t since = now_ms();
    for (;;) {
        int done = 0;
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        sleep_us(now_ms() - since < 50 ? 100 : 1000);
    }
}

rank_result_t own_result() {
    const search_info_t &si = shared_search_info;
    rank_result_t r{};
    r.move = static_cast<int32_t>(si.best_move);
    r.score = si.best_score;
    r.depth = si.best_depth;
    r.line_len = std::clamp(si.best_line_len, 0, MAX_PLY);
    std::copy(si.best_line, si.best_line + r.line_len, r.line);
    return r;
}

// Whether m may be played at the root of the search: a legal move, and one of the root's
// moves where those are narrowed.
bool playable(const position_t &root, move_t m) {
    return (m & MOVE_SQUARES) && position_move_allowed(root, m) && root_may_play(m);
}

bool mate_within(int score, int depth, int n) {
    return n > 0 && depth >= 1 && score > WINNING_MATE && (30001 - score) / 2 <= n;
}

// The answer is the deepest result of all ranks, rank 0's among equals; under go mate n, a
// mate in at most n moves before any other. Several lines (MultiPV) are rank 0's own, as it
// printed them.
void choose_answer() {
    search_info_t &si = shared_search_info;
    if (shared_multipv.wanted > 1) return;
    int best = 0, depth = si.best_depth;
    bool mate = mate_within(si.best_score, si.best_depth, go_mate);
    for (int r = 1; r < ranks; r++) {
        if (!exchange_ended_by(r)) continue;  // late: left out of this answer
        const rank_result_t &res = exchange_result(r);
        const bool res_mate = mate_within(res.score, res.depth, go_mate);
        if ((res_mate > mate || (res_mate == mate && res.depth > depth)) &&
            playable(*search_game->pos, static_cast<move_t>(res.move))) {
            best = r;
            depth = res.depth;
            mate = res_mate;
        }
    }
    if (best == 0) return;
    const rank_result_t &res = exchange_result(best);
    si.best_move = static_cast<move_t>(res.move);
    si.best_score = res.score;
    si.best_depth = res.depth;
    si.best_line_len = res.line_len;
    std::copy(res.line, res.line + res.line_len, si.best_line);
}

// The ranks' part of a search of several: the search threads offer their deeper entries,
// and the traffic starts afresh.
void begin_shared_search(uint32_t number) {
    searching = true;
    cluster_share_depth = SHARE_DEPTH;
    exchange_begin(number);
}

// Once this rank has sent its end (and rank 0 has the others' or waited for them): the
// offers are closed.
void end_shared_search() {
    exchange_end();
    cluster_share_depth = INT_MAX;
    searching = false;
}

// A search of rank 0's: the same root and keys, no time limit of its own (rank 0 ends it),
// and an equal share of a node limit, so that the ranks together stop close to it.
void follow_go(const go_state_t &state, const char *args) {
    shared_z_keys = state.keys;
    restore_castling(state.castling);
    game.pos = &game.pos_stack[0];
    game.pos_stack[0] = state.pos;
    game.hash_key = state.hash_key;
    game.hash_keys_top = std::clamp(state.hash_keys_top, 0, HASH_KEYS_SIZE - 1);
    std::memcpy(game.hash_keys, state.hash_keys, sizeof(uint64_t) * (game.hash_keys_top + 1));
    game.fen_halfmoves = state.fen_halfmoves;

    static go_request_t go;
    const position_t &pos = *game.pos;
    go = parse_go(args, pos.side);
    parse_analysis_words(args, pos, go);
    go.multipv = multipv_option;
    go.infinite = true;
    go.ponder = false;
    followed_node_limit = go.nodes;
    if (go.nodes) go.nodes = rank_share(go.nodes);

    begin_shared_search(state.search);
    search_position(&game, go);
    exchange_send_end(own_result());
    end_shared_search();
    followed_node_limit = 0;
}

void print_statistics() {
    if (!std::getenv("MARLET_CLUSTER_STATS")) return;
    const exchange_stats_t &s = exchange_stats();
    const double seconds = static_cast<double>(std::max<uint64_t>(s.search_ms, 1)) / 1000.0;
    std::fprintf(stderr,
                 "cluster rank %d of %d: searched %.1f s, %llu nodes (%.0f nps), sent %llu bytes in %llu messages "
                 "(%.0f bytes/s), received %llu bytes in %llu messages (%.0f bytes/s), entries sent %llu, received "
                 "%llu, stored %llu, messages of searches left dropped %llu\n",
                 my_rank, ranks, seconds, static_cast<unsigned long long>(s.nodes),
                 static_cast<double>(s.nodes) / seconds, static_cast<unsigned long long>(s.bytes_sent),
                 static_cast<unsigned long long>(s.messages_sent), static_cast<double>(s.bytes_sent) / seconds,
                 static_cast<unsigned long long>(s.bytes_received),
                 static_cast<unsigned long long>(s.messages_received), static_cast<double>(s.bytes_received) / seconds,
                 static_cast<unsigned long long>(s.entries_sent), static_cast<unsigned long long>(s.entries_received),
                 static_cast<unsigned long long>(s.entries_stored),
                 static_cast<unsigned long long>(s.stale_messages));
    if (my_rank == 0 && handoffs)
        std::fprintf(stderr, "cluster rank 0: %llu searches handed on in %.3f ms each; last round trip %llu ms\n",
                     static_cast<unsigned long long>(handoffs),
                     static_cast<double>(handoff_us) / 1000.0 / static_cast<double>(handoffs),
                     static_cast<unsigned long long>(round_trip_ms));
}

}  // namespace

void cluster_start(int *argc, char ***argv) {
    if (!started_by_launcher()) return;
    int provided = 0;
    // Only the command thread of a rank calls MPI.
    MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    joined = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &my_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    if (!in_job()) return;
    MPI_Comm_dup(MPI_COMM_WORLD, &command_comm);
    MPI_Comm_dup(MPI_COMM_WORLD, &search_comm);
    limit_ms = limit_from_environment();
    share_rings = new share_ring_t[MAX_THREADS]();
    command_requests = new MPI_Request[static_cast<size_t>(COMMAND_SLOTS) * ranks];
    std::fill(command_requests, command_requests + static_cast<size_t>(COMMAND_SLOTS) * ranks, MPI_REQUEST_NULL);
    command_heard = new uint64_t[ranks]();
    exchange_init(search_comm, limit_ms, lose_rank);
    if (my_rank > 0) {
        // Rank 0 alone speaks to the front end.
        const int nowhere = open("/dev/null", O_WRONLY);
        if (nowhere >= 0) {
            dup2(nowhere, 1);
            close(nowhere);
        }
    }
}

void cluster_finish() {
    if (!joined) return;
    if (in_job()) {
        if (my_rank == 0) {
            // Every rank answers quit before the job ends together; one that cannot be
            // reached ends it.
            send_line(COMMAND_QUIT, "");
            const uint64_t deadline = now_ms() + limit_ms;
            for (int r = 1; r < ranks; r++) {
                int32_t bye = 0;
                MPI_Request request;
                MPI_Irecv(&bye, 1, MPI_INT32_T, r, BYE_TAG, command_comm, &request);
                for (int done = 0; MPI_Test(&request, &done, MPI_STATUS_IGNORE), !done;) {
                    if (now_ms() >= deadline) lose_rank(r, "its answer to quit");
                    sleep_us(100);
                }
            }
            for (int slot = 0; slot < COMMAND_SLOTS; slot++) free_command_slot(slot);
        }
        exchange_close();
        if (my_rank > 0) {
            const int32_t bye = 1;
            MPI_Request request;
            MPI_Isend(&bye, 1, MPI_INT32_T, 0, BYE_TAG, command_comm, &request);
            const uint64_t deadline = now_ms() + limit_ms;
            for (int done = 0; MPI_Test(&request, &done, MPI_STATUS_IGNORE), !done;) {
                if (now_ms() >= deadline) lose_rank(0, "its answer to quit to be taken");
                sleep_us(100);
            }
        }
        MPI_Comm_free(&command_comm);
        MPI_Comm_free(&search_comm);
        print_statistics();
    }
    MPI_Finalize();
    joined = false;
}

bool cluster_worker() {
    return in_job() && my_rank > 0;
}

void cluster_forward(const char *line) {
    if (!in_job() || my_rank != 0 || for_rank_0_alone(line)) return;
    if (!begins_with(line, "isready")) return send_line(COMMAND_LINE, line);
    // Ready means every rank: each answers once its tables are ready too, with the number
    // of the isready it answers. One later than the answer's wait is left out of it.
    const int32_t number = ++ready_number;
    const uint64_t sent = now_ms(), deadline = answer_deadline();
    send_line(COMMAND_LINE, line, number);
    uint64_t slowest = 0;
    int missing = ranks - 1;
    while (missing > 0) {
        int arrived = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, READY_TAG, command_comm, &arrived, &status);
        if (arrived) {
            int32_t answered = 0;
            MPI_Recv(&answered, 1, MPI_INT32_T, status.MPI_SOURCE, READY_TAG, command_comm, MPI_STATUS_IGNORE);
            command_heard[status.MPI_SOURCE] = now_ms();
            if (answered != number) continue;  // a late answer to an earlier isready
            missing--;
            slowest = std::max(slowest, now_ms() - sent);
            continue;
        }
        if (now_ms() >= deadline) return;
        sleep_us(100);
    }
    round_trip_ms = slowest;
}

void cluster_follow_commands() {
    if (!cluster_worker()) return;
    for (;;) {
        receive_command();
        switch (command.kind) {
            case COMMAND_QUIT: return;
            case COMMAND_LINE: {
                const char *line = reinterpret_cast<const char *>(&command) + offsetof(line_command_t, text);
                uci_command(line);
                if (begins_with(line, "isready")) {
                    static int32_t answer = 0;
                    static MPI_Request request = MPI_REQUEST_NULL;
                    const uint64_t deadline = now_ms() + limit_ms;
                    for (int done = 0; MPI_Test(&request, &done, MPI_STATUS_IGNORE), !done;) {
                        if (now_ms() >= deadline) lose_rank(0, "an answer to isready to be taken");
                        sleep_us(100);
                    }
                    answer = command.number;
                    MPI_Isend(&answer, 1, MPI_INT32_T, 0, READY_TAG, command_comm, &request);
                }
                break;
            }
            case COMMAND_GO: follow_go(command.state, command.text); break;
            default: break;
        }
    }
}

void cluster_start_search(const search_data_t &g, const char *args, bool with_all_ranks) {
    remote_counted = false;
    if (!in_job() || my_rank != 0 || !with_all_ranks) return;
    search_began = now_ms();
    const auto handoff_start = std::chrono::steady_clock::now();
    go_state_t &s = command.state;
    s.search = ++search_number;
    s.keys = shared_z_keys;
    s.castling = castling;
    s.pos = *g.pos;
    s.hash_key = g.hash_key;
    s.hash_keys_top = g.hash_keys_top;
    s.fen_halfmoves = g.fen_halfmoves;
    std::memcpy(s.hash_keys, g.hash_keys, sizeof(uint64_t) * (g.hash_keys_top + 1));
    command.kind = COMMAND_GO;
    const size_t n = put_text(command.text, sizeof command.text, args);
    static go_request_t words;  // large (its move list): one, not one per go
    words = parse_go(args, g.pos->side);
    go_mate = words.mate;
    const int slot = send_command(&command, static_cast<int>(offsetof(command_t, text) + n));
    // The library moves a large message on only while it is called: the go is helped on its
    // way for a moment (a rank that does not take it then gets the rest at rank 0's polls),
    // so that the other ranks start with rank 0.
    MPI_Request *req = command_requests + static_cast<size_t>(slot) * ranks;
    for (int done = 0; MPI_Testall(ranks, req, &done, MPI_STATUSES_IGNORE), !done && now_ms() < search_began + 3;)
        sleep_us(20);
    handoffs++;
    handoff_us += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - handoff_start).count());
    search_game = &g;
    end_sent = false;
    begin_shared_search(search_number);
    remote_counted = true;
}

bool cluster_mate_found(int n) {
    if (!searching || my_rank != 0) return false;
    for (int r = 1; r < ranks; r++)
        if (mate_within(exchange_best_score(r), exchange_best_depth(r), n)) return true;
    return false;
}

uint64_t cluster_clock_start(uint64_t now) {
    return remote_counted ? search_began : now;
}

bool cluster_follow_search() {
    if (!searching || my_rank == 0) return false;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        lock.unlock();
        exchange_poll();
        lock.lock();
        if (exchange_ended_by(0)) {
            if (!search_done()) set_done();
            return true;
        }
        // Under go nodes the counts just received are held against the limit at once.
        const search_info_t &si = shared_search_info;
        if (followed_node_limit && !search_done() && load_relaxed(si.best_depth) >= 1 &&
            cluster_limit_count(local_search_counts().nodes, si.node_limit) >= si.node_limit)
            set_done();
        search_end.wait_for(lock, std::chrono::microseconds(500));
    }
}

void cluster_poll() {
    if (!searching || my_rank != 0) return;
    exchange_poll();
    // Under a node limit the counts are taken every half millisecond (the command thread
    // comes by every two), and held against the limit at once, not only when a search
    // thread next tests it (which may be far off when it was scheduled from older counts):
    // the ranks stop closer to it.
    search_info_t &si = shared_search_info;
    for (int k = 0; k < 3 && si.node_limit && !search_done(); k++) {
        if (load_relaxed(si.best_depth) >= 1 &&
            cluster_limit_count(local_search_counts().nodes, si.node_limit) >= si.node_limit) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!search_done()) set_done();
            break;
        }
        sleep_us(500);
        exchange_poll();
    }
    // Every rank sends at every poll of its own while it searches: one silent for the limit
    // is gone.
    const uint64_t now = now_ms();
    for (int r = 1; r < ranks; r++)
        if (!exchange_ended_by(r) && now - std::max({exchange_heard_from(r), command_heard[r], search_began}) > limit_ms)
            lose_rank(r, "its traffic during a search");
}

void cluster_stop_search() {
    if (!searching || my_rank != 0 || end_sent) return;
    exchange_send_end(rank_result_t{});
    end_sent = true;
    end_sent_at = now_ms();
}

void cluster_finish_search() {
    if (!searching || my_rank != 0) return;
    cluster_stop_search();
    const uint64_t now = now_ms();
    // On a clock the wait ends at the search's hard limit at the latest: the answer is owed
    // by then, and it is made of what the others reported before. A clock down to its reserve
    // (a hard limit of a millisecond) takes no wait at all.
    const search_info_t &si = shared_search_info;
    const uint64_t wait_until = answer_deadline();
    const uint64_t until = si.max_time < NEVER ? std::min(wait_until, std::max(si.time_start + si.max_time, now)) : wait_until;
    if (exchange_wait_ends(until)) {
        // The round trip, from rank 0's end to the slowest rank's: the next answer's wait.
        uint64_t slowest = 0;
        for (int r = 1; r < ranks; r++) slowest = std::max(slowest, exchange_end_heard(r) - std::min(end_sent_at, exchange_end_heard(r)));
        round_trip_ms = slowest;
    } else {
        // A rank too late that was heard from in the last 100 ms is slow, not gone: the wait
        // grows (up to half a second beyond its base) until its ends come in time.
        for (int r = 1; r < ranks && until == wait_until; r++)
            if (!exchange_ended_by(r) && exchange_heard_from(r) + 100 >= now) {
                round_trip_ms = std::min<uint64_t>(2 * round_trip_ms + 20, 500);
                break;
            }
    }
    end_shared_search();
    choose_answer();
}

uint64_t cluster_remote_nodes() {
    return remote_counted ? exchange_remote_nodes() : 0;
}

uint64_t cluster_limit_count(uint64_t own, uint64_t limit) {
    if (followed_node_limit) {
        // Another rank stops at its share, or as soon as all ranks together have the whole,
        // without waiting for rank 0's end to come: limit is its share.
        const uint64_t others = exchange_remote_nodes();
        if (own >= limit || own + others >= followed_node_limit) return std::max(own, limit);
        const uint64_t lacking = followed_node_limit - own - others;
        const uint64_t ahead = std::max<uint64_t>(std::min(limit - own, rank_share(lacking)), 1);
        return limit - std::min(ahead, limit);
    }
    if (!remote_counted) return own;
    const uint64_t share = rank_share(limit);
    const uint64_t others = exchange_remote_nodes();
    if (own >= share && own + others >= limit) return own + others;
    // Short of the stop, the count stands below the limit by what rank 0 itself has still to
    // search at least: the rest of its share, or its part of what all ranks still lack.
    const uint64_t to_share = share > own ? share - own : 0;
    const uint64_t lacking = limit > own + others ? limit - own - others : 0;
    const uint64_t ahead = std::max<uint64_t>({to_share, rank_share(lacking), 1});
    return limit - std::min(ahead, limit);
}

uint64_t cluster_remote_tb_hits() {
    return remote_counted ? exchange_remote_tb_hits() : 0;
}
