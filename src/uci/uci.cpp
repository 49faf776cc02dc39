#include "uci/uci.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/castling.h"
#include "board/clock.h"
#include "board/fen.h"
#include "board/print.h"
#include "board/table_fill.h"
#include "board/zobrist.h"
#include "cluster/cluster.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "eval/nnue_load.h"
#include "movegen/perft.h"
#include "search/multipv.h"
#include "search/shared_state.h"
#include "search/syzygy.h"
#include "search/strength.h"
#include "search/tt.h"
#include "search/wdl.h"
#include "uci/bench.h"
#include "uci/debug_log.h"
#include "uci/decimal.h"
#include "uci/go.h"
#include "uci/input.h"
#include "uci/perft_command.h"

search_data_t game;

namespace {

constexpr int DEFAULT_HASH_MB = 128;
constexpr int MAX_MOVE_OVERHEAD = 5000;
constexpr int MAX_KEY_SEED = 2147483647;

void cmd_uci() {
    print("id name %s %s\n", ENGINE_NAME, BUILD_TAG);
    print("id author %s\n", ENGINE_AUTHOR);
    print("option name Hash type spin default %d min 1 max %d\n", DEFAULT_HASH_MB, OFFERED_HASH_MB);
    print("option name Threads type spin default 1 min 1 max %d\n", MAX_THREADS);
    print("option name Ponder type check default false\n");
    print("option name Clear Hash type button\n");
    print("option name MultiPV type spin default 1 min 1 max %d\n", MAX_MULTIPV);
    print("option name UCI_Chess960 type check default false\n");
    print("option name SyzygyPath type string default <empty>\n");
    print("option name SyzygyProbeDepth type spin default 1 min 1 max 100\n");
    print("option name Syzygy50MoveRule type check default true\n");
    print("option name SyzygyProbeLimit type spin default 7 min 0 max 7\n");
    print("option name Move Overhead type spin default 0 min 0 max %d\n", MAX_MOVE_OVERHEAD);
    print("option name UCI_LimitStrength type check default false\n");
    print("option name UCI_Elo type spin default %d min %d max %d\n", MIN_ELO, MIN_ELO, MAX_ELO);
    print("option name UCI_ShowWDL type check default false\n");
    print("option name Use NNUE type check default false\n");
    print("option name EvalFile type string default %s\n", marlet_embedded_net_name);
    print("option name Debug Log File type string default <empty>\n");
    print("option name Key Seed type spin default 0 min 0 max %d\n", MAX_KEY_SEED);
    print("uciok\n");
}

// The start position with new keys and, as always with new keys, a cleared table.
void new_game() {
    clear_hash_table();
    read_fen(&game, initial_fen, 1);
}

void cmd_position_startpos(const char *args) {
    read_fen(&game, initial_fen, 0);
    apply_move_list(&game, args);
}

// Prints the static evaluation of the game position for the side to move, with its scores
// refreshed from the board as a search would start from; the game record is not changed.
void cmd_eval() {
    position_t pos = *game.pos;
    if (pos.k_sq[WHITE] == NO_SQUARE || pos.k_sq[BLACK] == NO_SQUARE) {
        print("info string eval needs both kings on the board\n");
        return;
    }
    compute_scores(pos);
    print("eval %d\n", nnue_option ? nnue_fresh(pos).eval : eval(pos));
}

// The net's output for the game position, whether or not the search uses it: the integer
// sum of its output layer and that in centipawns for the side to move.
void cmd_nnue() {
    if (!nnue_ready()) return;
    const nnue_output_t out = nnue_fresh(*game.pos);
    print("nnue raw %lld eval %d\n", static_cast<long long>(out.raw), out.eval);
}

// Every size of at least 1 MB is tried, as large as the int range reaches; one the machine
// cannot hold is refused by set_hash_size.
void cmd_setoption_hash(const char *value) {
    const int mb = read_int(value);
    if (mb >= 1) set_hash_size(&game, mb);
}

// A string option's value: the rest of the line without the blanks around it.
const char *string_value(const char *value) {
    static char text[LINE_BUFFER_SIZE];
    while (*value == ' ' || *value == '\t') value++;
    size_t n = std::strlen(value);
    while (n > 0 && std::strchr(" \t\r\n", value[n - 1])) n--;
    std::memcpy(text, value, n);
    text[n] = 0;
    return text;
}

// A check option's value: "true" or "false"; anything else leaves it as it was.
void set_check_option(bool &option, const char *value) {
    if (std::strncmp(value, "true", 4) == 0)
        option = true;
    else if (std::strncmp(value, "false", 5) == 0)
        option = false;
}

// "uci" alone on its line, also with the carriage return of a front end that ends its
// lines with CR LF, as every other command takes it ("uci " and "ucinewgame" are no "uci").
bool is_uci_line(const char *line) {
    return std::strcmp(line, "uci\n") == 0 || std::strcmp(line, "uci\r\n") == 0;
}

}  // namespace

int _cmd_cmp(const char **cursor, const char *word) {
    size_t n = std::strlen(word);
    if (std::strncmp(*cursor, word, n) != 0) return 0;
    // Skip the separator, but never past the end of the line.
    *cursor += (*cursor)[n] ? n + 1 : n;
    return 1;
}

int uci_command(const char *line) {
    const char *c = line;
    if (is_uci_line(c)) {
        cmd_uci();
    } else if (_cmd_cmp(&c, "isready")) {
        // Ready means the tables too: the helpers that commit or clear their memory are done.
        wait_for_table_fills();
        print("readyok\n");
    } else if (_cmd_cmp(&c, "quit")) {
        return 0;
    } else if (_cmd_cmp(&c, "ucinewgame")) {
        new_game();
    } else if (_cmd_cmp(&c, "position fen")) {
        read_fen(&game, c, 0);
    } else if (_cmd_cmp(&c, "position startpos")) {
        cmd_position_startpos(c);
    } else if (_cmd_cmp(&c, "go")) {
        return go_command(&game, c) ? 1 : 0;
    } else if (_cmd_cmp(&c, "perft")) {
        perft_command(&game, c);
    } else if (_cmd_cmp(&c, "divide")) {
        divide_command(&game, c);
    } else if (_cmd_cmp(&c, "test")) {
        test_command(&game);
        clear_hash_table();  // the test drew new keys
    } else if (_cmd_cmp(&c, "print")) {
        print_board(*game.pos);
    } else if (_cmd_cmp(&c, "eval")) {
        cmd_eval();
    } else if (_cmd_cmp(&c, "bench")) {
        bench_command();
    } else if (_cmd_cmp(&c, "setoption name Hash value")) {
        cmd_setoption_hash(c);
    } else if (_cmd_cmp(&c, "setoption name Threads value")) {
        set_max_threads(read_int(c));
    } else if (_cmd_cmp(&c, "setoption name Ponder value")) {
        set_check_option(ponder_option, c);
    } else if (_cmd_cmp(&c, "setoption name MultiPV value")) {
        // Clamped as the thread count is; a value that is no number counts as 1.
        multipv_option = std::clamp(read_int(c), 1, MAX_MULTIPV);
    } else if (_cmd_cmp(&c, "setoption name UCI_Chess960 value")) {
        // A new mode starts from the start position, with new keys and a cleared table, so
        // that no castling of the other notation is left behind anywhere.
        bool chess960 = castling.chess960;
        set_check_option(chess960, c);
        if (chess960 != castling.chess960) {
            castling.chess960 = chess960;
            new_game();
        }
    } else if (_cmd_cmp(&c, "setoption name SyzygyPath value")) {
        syzygy_set_path(string_value(c));
    } else if (_cmd_cmp(&c, "setoption name SyzygyProbeDepth value")) {
        syzygy_options.probe_depth = std::clamp(read_int(c), 1, 100);
    } else if (_cmd_cmp(&c, "setoption name Syzygy50MoveRule value")) {
        set_check_option(syzygy_options.rule50, c);
    } else if (_cmd_cmp(&c, "setoption name SyzygyProbeLimit value")) {
        syzygy_options.probe_limit = std::clamp(read_int(c), 0, 7);
        syzygy_update_limit();
    } else if (_cmd_cmp(&c, "setoption name Move Overhead value")) {
        // Spin values are clamped to their range; a value that is no number counts as 0.
        move_overhead_option = std::clamp(read_int(c), 0, MAX_MOVE_OVERHEAD);
    } else if (_cmd_cmp(&c, "setoption name UCI_LimitStrength value")) {
        set_check_option(strength_option.limit, c);
    } else if (_cmd_cmp(&c, "setoption name UCI_Elo value")) {
        strength_option.elo = std::clamp(read_int(c), MIN_ELO, MAX_ELO);
    } else if (_cmd_cmp(&c, "setoption name UCI_ShowWDL value")) {
        set_check_option(show_wdl_option, c);
    } else if (_cmd_cmp(&c, "setoption name Use NNUE value")) {
        // The net is read when first needed; without one the option stays off.
        bool use = nnue_option;
        set_check_option(use, c);
        nnue_option = use && nnue_ready();
    } else if (_cmd_cmp(&c, "setoption name EvalFile value")) {
        nnue_set_eval_file(string_value(c));
    } else if (_cmd_cmp(&c, "nnue")) {
        cmd_nnue();
    } else if (_cmd_cmp(&c, "setoption name Debug Log File")) {
        // The value after "value"; the word left out, as some front ends do for an empty
        // string, closes the log as an empty value does.
        _cmd_cmp(&c, "value");
        set_debug_log_file(c);
    } else if (_cmd_cmp(&c, "setoption name Key Seed value")) {
        // Taken by the next renewal of the keys ("ucinewgame", a Hash setting); a value that
        // is no number counts as 0, the clock.
        key_seed_option = static_cast<unsigned>(std::clamp(read_int(c), 0, MAX_KEY_SEED));
    } else if (_cmd_cmp(&c, "setoption name Clear Hash")) {
        // The table as a new game leaves it, while the keys and the position stay.
        clear_hash_table();
    }
    return 1;
}

void uci() {
    print("%s %s by %s\n", ENGINE_NAME, BUILD_TAG, ENGINE_AUTHOR);
    threads_search_data = nullptr;
    set_max_threads(1);
    // The reader's thread comes before the table: under an address-space limit the table
    // takes what the system allows, and would leave no room for the reader's stack.
    if (!cluster_worker()) start_input_reader();
    set_hash_size(&game, DEFAULT_HASH_MB);
    // Without a search record or any table no search could run: stop here rather than
    // crash at the first go.
    if (!threads_search_data || !hash_store.table) {
        print("info string not enough memory to search, exiting\n");
        std::exit(1);
    }
    new_game();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A rank of a search across machines other than the first takes its commands from it.
    if (cluster_worker()) return cluster_follow_commands();

    // Input is read on a thread of its own (started above), so that a search can take "stop"
    // and the like. The end of a pipe or file ends the program as "quit" does (after the
    // answer of a search that was running); a terminal is read again after an end of input.
    static char line[LINE_BUFFER_SIZE];
    while (next_input_line(line)) {
        cluster_forward(line);
        if (!uci_command(line)) return;
    }
}
