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

constexpr int READY_TAG = 1;

void sleep_us(int us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

enum command_kind_e : int32_t { COMMAND_LINE = 1, COMMAND_GO = 2, COMMAND_QUIT = 3 };

// What a search needs of rank 0's game beyond the go line: the keys in force (every rank
// must hash alike to share entries), the castling layout, the root and its key history.
struct go_state_t {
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
    go_state_t state;
    char text[LINE_BUFFER_SIZE + 16];
};
struct line_command_t {
    int32_t kind;
    char text[LINE_BUFFER_SIZE + 16];
};

command_t command;       // rank 0's go to send, or the command a rank received
line_command_t line_command;  // rank 0's line to send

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

void send_command(const void *message, int bytes) {
    static MPI_Request requests[1024];
    for (int r = 1; r < ranks; r += 1024) {
        const int n = std::min(ranks - r, 1024);
        for (int i = 0; i < n; i++) MPI_Isend(message, bytes, MPI_BYTE, r + i, 0, command_comm, &requests[i]);
        MPI_Waitall(n, requests, MPI_STATUSES_IGNORE);
    }
}

// Copies text into a command's text field (room for a whole input line) and gives its
// length with the terminator.
size_t put_text(char *field, size_t room, const char *text) {
    const size_t n = std::min(std::strlen(text), room - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
    return n + 1;
}

void send_line(command_kind_e kind, const char *text) {
    line_command.kind = kind;
    const size_t n = put_text(line_command.text, sizeof line_command.text, text);
    send_command(&line_command, static_cast<int>(offsetof(line_command_t, text) + n));
}

// Waits, sleeping between looks, for rank 0's next command.
void receive_command() {
    MPI_Request request;
    MPI_Irecv(&command, sizeof command, MPI_BYTE, 0, 0, command_comm, &request);
    for (;;) {
        int done = 0;
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        sleep_ms(1);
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

// The answer is the deepest result of all ranks, rank 0's among equals. Several lines
// (MultiPV) are rank 0's own, as it printed them.
void choose_answer() {
    search_info_t &si = shared_search_info;
    if (shared_multipv.wanted > 1) return;
    int best = 0, depth = si.best_depth;
    for (int r = 1; r < ranks; r++) {
        const rank_result_t &res = exchange_result(r);
        if (res.depth > depth && playable(*search_game->pos, static_cast<move_t>(res.move))) {
            best = r;
            depth = res.depth;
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
void begin_shared_search() {
    searching = true;
    cluster_share_depth = SHARE_DEPTH;
    exchange_begin();
}

// Once this rank has sent its end: every other rank's end taken, the offers closed.
void end_shared_search() {
    exchange_wait_ends();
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
    if (go.nodes) go.nodes = rank_share(go.nodes);

    begin_shared_search();
    search_position(&game, go);
    exchange_send_end(own_result());
    end_shared_search();
}

void print_statistics() {
    if (!std::getenv("MARLET_CLUSTER_STATS")) return;
    const exchange_stats_t &s = exchange_stats();
    const double seconds = static_cast<double>(std::max<uint64_t>(s.search_ms, 1)) / 1000.0;
    std::fprintf(stderr,
                 "cluster rank %d of %d: searched %.1f s, %llu nodes (%.0f nps), sent %llu bytes in %llu messages "
                 "(%.0f bytes/s), received %llu bytes in %llu messages (%.0f bytes/s), entries sent %llu, received "
                 "%llu, stored %llu\n",
                 my_rank, ranks, seconds, static_cast<unsigned long long>(s.nodes),
                 static_cast<double>(s.nodes) / seconds, static_cast<unsigned long long>(s.bytes_sent),
                 static_cast<unsigned long long>(s.messages_sent), static_cast<double>(s.bytes_sent) / seconds,
                 static_cast<unsigned long long>(s.bytes_received),
                 static_cast<unsigned long long>(s.messages_received), static_cast<double>(s.bytes_received) / seconds,
                 static_cast<unsigned long long>(s.entries_sent), static_cast<unsigned long long>(s.entries_received),
                 static_cast<unsigned long long>(s.entries_stored));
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
    share_rings = new share_ring_t[MAX_THREADS]();
    exchange_init(search_comm);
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
        if (my_rank == 0) send_line(COMMAND_QUIT, "");
        exchange_close();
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
    send_line(COMMAND_LINE, line);
    // Ready means every rank: each answers once its tables are ready too.
    if (begins_with(line, "isready")) {
        for (int answers = 1; answers < ranks; answers++) {
            MPI_Request request;
            int32_t ready = 0;
            MPI_Irecv(&ready, 1, MPI_INT32_T, MPI_ANY_SOURCE, READY_TAG, command_comm, &request);
            for (int done = 0; MPI_Test(&request, &done, MPI_STATUS_IGNORE), !done;) sleep_us(100);
        }
    }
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
                    const int32_t ready = 1;
                    MPI_Send(&ready, 1, MPI_INT32_T, 0, READY_TAG, command_comm);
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
    go_state_t &s = command.state;
    s.keys = shared_z_keys;
    s.castling = castling;
    s.pos = *g.pos;
    s.hash_key = g.hash_key;
    s.hash_keys_top = g.hash_keys_top;
    s.fen_halfmoves = g.fen_halfmoves;
    std::memcpy(s.hash_keys, g.hash_keys, sizeof(uint64_t) * (g.hash_keys_top + 1));
    command.kind = COMMAND_GO;
    const size_t n = put_text(command.text, sizeof command.text, args);
    send_command(&command, static_cast<int>(offsetof(command_t, text) + n));
    search_game = &g;
    end_sent = false;
    begin_shared_search();
    remote_counted = true;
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
        search_end.wait_for(lock, std::chrono::milliseconds(1));
    }
}

void cluster_poll() {
    if (searching && my_rank == 0) exchange_poll();
}

void cluster_stop_search() {
    if (!searching || my_rank != 0 || end_sent) return;
    exchange_send_end(rank_result_t{});
    end_sent = true;
}

void cluster_finish_search() {
    if (!searching || my_rank != 0) return;
    cluster_stop_search();
    end_shared_search();
    choose_answer();
}

uint64_t cluster_remote_nodes() {
    return remote_counted ? exchange_remote_nodes() : 0;
}

uint64_t cluster_limit_count(uint64_t own, uint64_t limit) {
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
