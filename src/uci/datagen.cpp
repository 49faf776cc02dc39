/*
 * Plays self-play games and appends their positions, with search score and final result, to one
 * file per worker. The options are parsed first, then the net, the search records and the
 * tablebases are set up, and only then do workers start, so that forked ones inherit that state. A
 * worker finds where its file stops, derives a seed from each game number, plays the game into a
 * vector of records and writes it once it is complete. Workers publish counters in a progress
 * array, which the parent polls for its report and for the number of a game that crashed.
 */
#include "uci/datagen.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "board/castling.h"
#include "board/chess960_start.h"
#include "board/clock.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/print.h"
#include "board/table_fill.h"
#include "board/zobrist.h"
#include "eval/nnue.h"
#include "eval/nnue_load.h"
#include "movegen/move_list.h"
#include "movegen/position_moves.h"
#include "search/shared_state.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "search/uci_info.h"
#include "uci/datagen_record.h"
#include "uci/go.h"
#include "uci/selfplay_rules.h"

#if (defined(__unix__) || defined(__APPLE__)) && !defined(__EMSCRIPTEN__)
// Selects one forked process per worker; without it datagen_command runs the workers one after
// another in this process.
#define DATAGEN_FORKS 1
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#endif

namespace {

struct datagen_options_t {
    std::string out = ".";
    uint64_t positions = 100000;
    int threads = 1;
    uint64_t nodes = 5000;
    // Part of the file names as well as of each game's seed, so runs with different seeds can
    // share a folder.
    uint64_t seed = 1;
    int hash_mb = 16;
    int plies = 8;
    int chess960 = 25;
    std::string syzygy;
    std::string net;  // empty: the designed evaluation; "internal" or a net file: the net
    int report = 10;
};

// The keys of every worker's table: a game's search never depends on the process.
constexpr unsigned DATAGEN_KEY_SEED = 20270103;
// An opening whose first search scores beyond this for either side is no game: dropped.
constexpr int OPENING_LIMIT = 600;

// What each worker has done, shared with the process that reports.
struct worker_progress_t {
    uint64_t positions;  // in its file
    uint64_t added;      // by this run
    uint64_t games;      // by this run
    uint64_t finished;
    // Zero until the first game starts; the parent takes the 1 off again to name the game that
    // crashed.
    uint64_t playing;  // the number of the game it plays, plus 1
};

// A game whose search brought its worker down is listed in the worker's .crashed file, one
// number a line, and left out when the worker plays again (the next run included), so that
// a run still repeats.
std::string crashed_path(const datagen_options_t &o, int w) {
    return o.out + "/seed" + std::to_string(o.seed) + "-" + std::to_string(w) + ".crashed";
}

// A missing file gives an empty list, and reading stops at the first word that is no number.
std::vector<uint32_t> crashed_games(const datagen_options_t &o, int w) {
    std::vector<uint32_t> games;
    if (FILE *f = std::fopen(crashed_path(o, w).c_str(), "r")) {
        unsigned long k;
        while (std::fscanf(f, "%lu", &k) == 1) games.push_back(static_cast<uint32_t>(k));
        std::fclose(f);
    }
    return games;
}

// The splitmix64 step: arithmetic wraps modulo 2^64 and each operation can be inverted, so
// different inputs give different outputs.
uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

struct game_rng_t {
    uint64_t state;
    // Draws a number from 0 to n - 1; n must be positive. The state is its own output, so adding,
    // removing or reordering draws changes the games that follow from a seed.
    int below(int n) {
        state = mix(state);
        return static_cast<int>(state % static_cast<uint64_t>(n));
    }
};

bool read_number(const char *text, uint64_t lo, uint64_t hi, uint64_t &out) {
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // strtoull stops at the first character it cannot use, so "12x" leaves *end at 'x' and is
    // refused. It would also accept a minus sign and wrap the value, hence the test for '-'. On
    // failure out keeps its old value.
    if (!*text || *end || v < lo || v > hi || *text == '-') return false;
    out = v;
    return true;
}

bool parse_options(int argc, char **argv, datagen_options_t &o) {
    // The int options pass through 64-bit copies so that one table serves all numbers; starting
    // from the defaults keeps the options that are not named.
    uint64_t threads = o.threads, hash = o.hash_mb, plies = o.plies, chess960 = o.chess960, report = o.report;
    const struct {
        const char *name;
        uint64_t lo, hi;
        uint64_t *value;
    } numbers[] = {
        {"positions", 1, UINT32_MAX * 64ULL, &o.positions}, {"threads", 1, 256, &threads},
        {"nodes", 1, UINT32_MAX, &o.nodes},                  {"seed", 0, UINT64_MAX, &o.seed},
        {"hash", 1, 4096, &hash},                            {"plies", 0, 40, &plies},
        {"chess960", 0, 100, &chess960},                     {"report", 1, 86400, &report},
    };
    // Words come in pairs of name and value; when a name is repeated, the later value wins.
    for (int i = 0; i < argc; i += 2) {
        const char *key = argv[i];
        if (i + 1 >= argc) {
            print("datagen: %s needs a value\n", key);
            return false;
        }
        const char *value = argv[i + 1];
        if (!std::strcmp(key, "out")) {
            o.out = value;
            continue;
        }
        if (!std::strcmp(key, "syzygy")) {
            o.syzygy = value;
            continue;
        }
        if (!std::strcmp(key, "net")) {
            o.net = value;
            continue;
        }
        bool known = false;
        for (const auto &n : numbers) {
            if (std::strcmp(key, n.name)) continue;
            known = true;
            if (!read_number(value, n.lo, n.hi, *n.value)) {
                print("datagen: bad value %s for %s\n", value, key);
                return false;
            }
        }
        if (!known) {
            print("datagen: unknown option %s\n", key);
            return false;
        }
    }
    // The upper bounds in the table keep these values within int.
    o.threads = static_cast<int>(threads);
    o.hash_mb = static_cast<int>(hash);
    o.plies = static_cast<int>(plies);
    o.chess960 = static_cast<int>(chess960);
    o.report = static_cast<int>(report);
    return true;
}

std::string worker_path(const datagen_options_t &o, int w) {
    return o.out + "/seed" + std::to_string(o.seed) + "-" + std::to_string(w) + ".bin";
}

// Drops what follows the last whole game of a worker's file; the number of positions kept
// and the number of the game to play next.
bool resume_file(const std::string &path, uint64_t &positions, uint32_t &next_game) {
    positions = 0;
    next_game = 0;
    std::error_code ec;
    // A worker without a file starts at game 0 with no positions.
    if (!std::filesystem::exists(path, ec)) return true;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint64_t keep = 0;
    datagen_record_t r;
    // The division leaves out a partly written record at the end. With 10 whole records and the
    // last end flag at i = 6, keep becomes 7 and the other three are cut off below.
    for (uint64_t i = 0; i < size / sizeof r; i++) {
        if (std::fread(&r, sizeof r, 1, f) != 1) break;
        if (r.flags & RECORD_GAME_END) {
            keep = i + 1;
            // Games dropped after this one left no trace in the file; they are played again on
            // resuming and, with the same seed and options, dropped again.
            next_game = r.game + 1;
        }
    }
    std::fclose(f);
    if (keep * sizeof r != size) std::filesystem::resize_file(path, keep * sizeof r, ec);
    positions = keep;
    return !ec;
}

void play(search_data_t &game, move_t m) {
    if (game.hash_keys_top + 1 >= GAME_KEYS_LIMIT) {
        // Moves the newest KEEP_GAME_KEYS keys to the front, the current top included. If the top
        // were 9 and 4 keys were kept, keys 6 to 9 would move to 0 to 3 and the top would become
        // 3. The two ranges may overlap, hence memmove.
        const int first = game.hash_keys_top + 1 - KEEP_GAME_KEYS;
        std::memmove(game.hash_keys, game.hash_keys + first, sizeof(uint64_t) * KEEP_GAME_KEYS);
        game.hash_keys_top = KEEP_GAME_KEYS - 1;
    }
    make_move(&game, m);
    // Copies the new position to the bottom of the stack, so a long game does not climb it and
    // each search starts from slot 0. References to *game.pos therefore show the new position
    // after this call.
    game.pos_stack[0] = *game.pos;
    game.pos = &game.pos_stack[0];
}

// The start of a game: the standard position or a Chess960 one, then plies or plies + 1
// random legal moves. False when the random moves ended the game.
bool set_start(search_data_t &game, game_rng_t &rng, const datagen_options_t &o) {
    char fen[96];
    // Draws run from 0 to 99, so 0 percent never picks Chess960 and 100 always does. The castling
    // mode is global and outlives a game, so both branches must set it.
    if (rng.below(100) < o.chess960) {
        castling.chess960 = true;
        chess960_start_fen(rng.below(960), fen);
    } else {
        castling.chess960 = false;
        std::snprintf(fen, sizeof fen, "%s", initial_fen);
    }
    read_fen(&game, fen, 0);
    move_t list[MAX_MOVES];
    // The extra 0 or 1 ply varies the side that moves first after the opening: from a start with
    // White to move, 8 plies leave White to move and 9 leave Black.
    const int plies = o.plies + rng.below(2);
    for (int i = 0; i < plies; i++) {
        const int n = legal_moves(*game.pos, list);
        // Mate or stalemate inside the opening; this also keeps below() from dividing by zero.
        if (n == 0) return false;
        play(game, list[rng.below(n)]);
    }
    return rules_result(game, legal_moves(*game.pos, list)) == GAME_GOES_ON;
}

// The result the tables give the current position, or GAME_GOES_ON.
int tablebase_result(const position_t &pos) {
    const int men = std::popcount(pos.occ[WHITE] | pos.occ[BLACK]);
    // Positions with castling rights or a running fifty-move count are not probed, so a result
    // comes only right after a move that resets the count.
    if (tb_root_men == 0 || men > tb_root_men || pos.c_flag || pos.fifty_cnt) return GAME_GOES_ON;
    int score = 0;
    if (!syzygy_probe_wdl(pos, 0, score)) return GAME_GOES_ON;
    if (score == 0) return RESULT_DRAW;
    // The score is from the side to move's view: a positive one with Black to move compares true
    // with false and gives a Black win.
    return (score > 0) == (pos.side == WHITE) ? RESULT_WHITE_WINS : RESULT_BLACK_WINS;
}

// Plays game k of the worker into records (result and flags set); false when the game is
// dropped (its opening ended it or was too one-sided).
bool play_game(search_data_t &game, uint64_t game_seed, const datagen_options_t &o,
               std::vector<datagen_record_t> &records) {
    records.clear();
    game_rng_t rng{game_seed};
    if (!set_start(game, rng, o)) return false;
    // Entries left from the game before would make this game depend on what the worker played
    // earlier, and a resumed run would then differ from an uninterrupted one.
    clear_hash_table();
    static go_request_t go;
    go = go_request_t{};
    go.nodes = o.nodes;
    adjudication_t adj;
    int result = GAME_GOES_ON;
    move_t list[MAX_MOVES];
    for (int ply = 0; result == GAME_GOES_ON; ply++) {
        // The order matters: the rules decide first, then the tables, then the length limit, and a
        // search runs only when none of them ends the game.
        const int n = legal_moves(*game.pos, list);
        result = rules_result(game, n);
        if (result == GAME_GOES_ON) result = tablebase_result(*game.pos);
        if (result == GAME_GOES_ON && ply >= MAX_GAME_PLIES) result = RESULT_DRAW;
        if (result != GAME_GOES_ON) break;
        search_position(&game, go);
        const int score = shared_search_info.best_score;
        const move_t best = shared_search_info.best_move;
        // Only the first search is tested: 600 is still played, 601 is dropped, whichever side it
        // favours.
        if (ply == 0 && (score > OPENING_LIMIT || score < -OPENING_LIMIT)) return false;
        move_t played = 0;
        for (int i = 0; i < n; i++)
            if ((list[i] & MOVE_TEXT_BITS) == (best & MOVE_TEXT_BITS)) played = list[i];
        if (!played) {
            char board[96], move[8];
            record_placement(pack_record(*game.pos, 0), board);
            write_move_text(best, move);
            print("datagen: the search answered %s, no legal move of %s (castling %d, en passant %d, %s); game "
                  "dropped\n",
                  move, board, game.pos->c_flag, game.pos->ep_sq, castling.chess960 ? "Chess960" : "standard");
            return false;
        }
        // This refers to the slot that play() overwrites, so the record and the adjudication must
        // be done before the move is made.
        const position_t &pos = *game.pos;
        // Scores in the tablebase win or loss range and beyond are not recorded, though the game
        // itself goes on.
        if (keeps_position(pos, played) && score < TB_WIN_MIN && score > -TB_WIN_MIN)
            records.push_back(pack_record(pos, score));
        // Adjudication takes White's view: a score of 150 with Black to move is passed as -150.
        // adj lives for the whole game and carries its state from ply to ply.
        result = adjudicate(adj, pos.side == WHITE ? score : -score, ply);
        play(game, played);
    }
    // The result is known only now, so it is filled into all the records afterwards. The end flag
    // on the last one is what resume_file looks for; a game without records has no place for it
    // and counts as dropped.
    for (datagen_record_t &r : records) r.result = static_cast<uint8_t>(result);
    if (!records.empty()) records.back().flags |= RECORD_GAME_END;
    return !records.empty();
}

void print_progress(const datagen_options_t &o, const worker_progress_t *progress, uint64_t start_ms) {
    uint64_t positions = 0, added = 0, games = 0;
    for (int w = 0; w < o.threads; w++) {
        positions += load_relaxed(progress[w].positions);
        added += load_relaxed(progress[w].added);
        games += load_relaxed(progress[w].games);
    }
    // The added 1 keeps the division below from dividing by zero at the very start.
    const uint64_t ms = now_ms() - start_ms + 1;
    // Uses this run's positions only, since those found in the files took no time now. With 5000
    // added in 2500 ms the rate is 2000 a second, and 1000000 left would take 500 seconds, shown
    // as 0:08:20.
    const uint64_t rate = added * 1000 / ms;
    const uint64_t left = positions >= o.positions ? 0 : o.positions - positions;
    const uint64_t seconds = rate ? left / rate : 0;
    print("datagen positions %" PRIu64 " of %" PRIu64 " pos/s %" PRIu64 " games %" PRIu64
          " time left %" PRIu64 ":%02" PRIu64 ":%02" PRIu64 "\n",
          positions, o.positions, rate, games, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// One worker: plays games until its file holds its share of the positions. With report set
// it prints the progress line itself (the workers run in this process one after another).
int run_worker(const datagen_options_t &o, int w, worker_progress_t *progress, bool report, uint64_t start_ms) {
    const std::string path = worker_path(o, w);
    uint64_t positions = 0;
    uint32_t next_game = 0;
    if (!resume_file(path, positions, next_game)) {
        print("datagen: cannot read %s\n", path.c_str());
        return 1;
    }
    store_relaxed(progress[w].positions, positions);
    // The remainder goes to the first workers, one each: 10 positions for 4 workers make shares of
    // 3, 3, 2 and 2.
    const uint64_t share = o.positions / o.threads + (static_cast<uint64_t>(w) < o.positions % o.threads);
    // A worker whose share is already there opens no file and maps no table, and the game loop
    // below does not run.
    FILE *f = positions < share ? std::fopen(path.c_str(), "ab") : nullptr;
    if (positions < share && !f) {
        print("datagen: cannot write %s\n", path.c_str());
        return 1;
    }
    const uint64_t bytes = static_cast<uint64_t>(o.hash_mb) << 20;
    hash_entry_t *table = f ? alloc_hash_memory(bytes) : nullptr;
    if (f && !table) {
        print("datagen: cannot allocate the %d MB table\n", o.hash_mb);
        std::fclose(f);
        return 1;
    }
    // Points this process's global store at the worker's own table. At 16 MB and 16 bytes a slot
    // that is 1048576 entries and a mask of 1048575.
    if (table) hash_store = hash_store_t{table, bytes, bytes / sizeof(hash_entry_t) - 1, 0, true};
    static search_data_t game;
    reset_hash_key_seeded(&game, DATAGEN_KEY_SEED);
    std::vector<datagen_record_t> records;
    records.reserve(1024);
    const std::vector<uint32_t> crashed = crashed_games(o, w);
    uint64_t last_report = now_ms();
    int status = 0;
    // The share is checked between games only, so a file may end above it: at 990 of 1000
    // positions, a game of 40 leaves 1030.
    for (uint32_t k = next_game; positions < share; k++) {
        if (std::find(crashed.begin(), crashed.end(), k) != crashed.end()) continue;
        // Published before the search starts, so the parent can read the number even if this
        // process dies in the game.
        store_relaxed(progress[w].playing, uint64_t{k} + 1);
        // Worker and game fill separate halves of one word, so no two pairs coincide: worker 2,
        // game 5 gives 0x200000005 before mixing.
        const uint64_t game_seed = mix(mix(o.seed) ^ mix(static_cast<uint64_t>(w) << 32 | k));
        // A dropped game still uses up its number; records it left behind are cleared by the next
        // play_game.
        if (!play_game(game, game_seed, o, records)) continue;
        for (datagen_record_t &r : records) r.game = k;
        // Flushing after each game hands it to the system, so a later crash of this process loses
        // only the game being played.
        if (std::fwrite(records.data(), sizeof(datagen_record_t), records.size(), f) != records.size() ||
            std::fflush(f) != 0) {
            print("datagen: cannot write %s\n", path.c_str());
            status = 1;
            break;
        }
        positions += records.size();
        store_relaxed(progress[w].positions, positions);
        // A separate load and store is enough, because only this worker writes its slot while it
        // runs. A restarted worker goes on counting from the values its predecessor left.
        store_relaxed(progress[w].added, load_relaxed(progress[w].added) + records.size());
        store_relaxed(progress[w].games, load_relaxed(progress[w].games) + 1);
        if (report && now_ms() - last_report >= static_cast<uint64_t>(o.report) * 1000) {
            print_progress(o, progress, start_ms);
            last_report = now_ms();
        }
    }
    if (f) std::fclose(f);
    if (table) free_hash_memory(table, bytes);
    store_relaxed(progress[w].finished, uint64_t{1});
    return status;
}

}  // namespace

int datagen_command(int argc, char **argv) {
    datagen_options_t o;
    // Exit code 2 stands for bad options, 1 for a failure later on.
    if (!parse_options(argc, argv, o)) return 2;
    if (!o.net.empty()) {
        // The games are searched with a net instead of the designed evaluation: the embedded
        // one ("internal") or a net file, which must load.
        const bool loaded = o.net == "internal" ? nnue_ready() : nnue_set_eval_file(o.net.c_str());
        if (!loaded || !nnue_reserve(1)) {
            print("datagen: cannot use the net %s\n", o.net.c_str());
            return 1;
        }
        nnue_option = true;
        print("datagen net %s checksum %08x\n", nnue_net_name(), nnue_net.checksum);
    }
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec) {
        print("datagen: cannot make the folder %s\n", o.out.c_str());
        return 1;
    }
    if (!alloc_search_records(1)) return 1;
    progress_output = false;
    if (!o.syzygy.empty()) syzygy_set_path(o.syzygy.c_str());
    print("datagen out %s positions %" PRIu64 " threads %d nodes %" PRIu64 " seed %" PRIu64
          " hash %d plies %d chess960 %d\n",
          o.out.c_str(), o.positions, o.threads, o.nodes, o.seed, o.hash_mb, o.plies, o.chess960);
    const uint64_t start = now_ms();
    int status = 0;
#ifdef DATAGEN_FORKS
    const size_t bytes = sizeof(worker_progress_t) * o.threads;
    // The mapping is shared so that the workers' counters reach the parent; ordinary memory would
    // become a private copy in each process after fork.
    void *shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        print("datagen: cannot map the progress memory\n");
        return 1;
    }
    auto *progress = static_cast<worker_progress_t *>(shared);
    std::memset(shared, 0, bytes);
    // A helper thread of the start-up (the pawn table's) must not hold the fills' lock
    // while a worker is forked: the worker would inherit it locked, with no thread to free it.
    wait_for_table_fills();
    // Process ids by worker number, with 0 for a worker that could not be started.
    std::vector<pid_t> pids(o.threads, 0);
    auto start_worker = [&](int w) {
        const pid_t pid = fork();
        if (pid == 0) {
#if defined(__linux__)
            // Asks the kernel to end the worker when its parent dies, so no worker plays on alone.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
            // Leaves without exit handlers or a flush of output buffers copied from the parent;
            // run_worker has closed its own file by then.
            std::_Exit(run_worker(o, w, progress, false, start));
        }
        if (pid < 0) print("datagen: cannot start worker %d\n", w);
        pids[w] = pid > 0 ? pid : 0;
        return pid > 0;
    };
    size_t running = 0;
    for (int w = 0; w < o.threads; w++) {
        // No further workers are started after a failure, but those already running are still
        // waited for.
        if (!start_worker(w)) {
            status = 1;
            break;
        }
        running++;
    }
    uint64_t last_report = now_ms();
    int restarts = 0;
    while (running > 0) {
        int child_status = 0;
        // Does not block: 0 means that no worker has ended, and the loop goes on to sleep and
        // report.
        const pid_t done = waitpid(-1, &child_status, WNOHANG);
        if (done > 0) {
            running--;
            const int w = static_cast<int>(std::find(pids.begin(), pids.end(), done) - pids.begin());
            // Signals that commonly stop a process on request do not count as crashes. The limit
            // of 100 restarts is for all workers together.
            if (w < o.threads && WIFSIGNALED(child_status) && WTERMSIG(child_status) != SIGTERM &&
                WTERMSIG(child_status) != SIGINT && WTERMSIG(child_status) != SIGKILL && restarts < 100) {
                // A crash in the search: the game is left out and the worker starts again.
                const uint64_t k = load_relaxed(progress[w].playing) - 1;
                print("datagen: worker %d crashed (signal %d) in game %" PRIu64 "; the game is left out\n", w,
                      WTERMSIG(child_status), k);
                FILE *f = std::fopen(crashed_path(o, w).c_str(), "a");
                if (f) std::fprintf(f, "%" PRIu64 "\n", k);
                // Restarts only once the number is in the file, since the new worker reads the
                // list at its start and would otherwise run into the same game. Closing first also
                // keeps the fork from copying unwritten text.
                if (f && std::fclose(f) == 0 && start_worker(w)) {
                    running++;
                    restarts++;
                    continue;
                }
            }
            // Reached by each worker that is not restarted; one failure makes the whole command
            // fail, while the others play on.
            if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) status = 1;
            continue;
        }
        usleep(100000);
        if (now_ms() - last_report >= static_cast<uint64_t>(o.report) * 1000) {
            print_progress(o, progress, start);
            last_report = now_ms();
        }
    }
    print_progress(o, progress, start);
    munmap(shared, bytes);
#else
    std::vector<worker_progress_t> progress(o.threads);
    for (int w = 0; w < o.threads && status == 0; w++) status = run_worker(o, w, progress.data(), true, start);
    print_progress(o, progress.data(), start);
#endif
    return status;
}
