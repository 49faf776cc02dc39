/*
 * Runs a fixed list of positions through search_position and adds up the nodes. That search works
 * on global state, so bench_command first saves the globals that would sway the count and puts its
 * own values in their place: table, keys, castling mode, thread count and tablebase limits. The
 * loop then clears, loads, searches and reports one position at a time, and the saved values go
 * back before the total is printed. An exit added between the swap and the restore would leave the
 * engine on bench settings.
 */
#include "uci/bench.h"

#include <cinttypes>
#include <cstdlib>

#include "board/castling.h"
#include "board/clock.h"
#include "board/fen.h"
#include "board/print.h"
#include "board/zobrist.h"
#include "search/shared_state.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "search/uci_info.h"
#include "uci/go.h"

namespace {

// Another seed means other keys, so other positions share slots and the node counts shift.
constexpr unsigned BENCH_SEED = 20261222;
// 16777216 bytes make 1048576 slots of 16 bytes, a power of two as the mask in hash_slot requires.
constexpr uint64_t BENCH_HASH_BYTES = 16ULL << 20;

// The total is a sum over this list, so totals compare only between runs over the same positions.
constexpr const char *bench_positions[] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkbnr/ppp2ppp/2n5/1B1p4/3p4/P3P3/1PP2PPP/RNBQK1NR w KQkq -",
    "rnb1kb1r/pp1ppp1p/5np1/q1p5/2P5/4P2P/PP1PBPP1/RNBQK1NR w KQkq -",
    "r1b1kbnr/pp1ppppp/nqp5/8/4PP2/2P3P1/PP1P3P/RNBQKBNR w KQkq -",
    "rn1qkb1r/pbpp1ppp/1p2pn2/8/3P1B2/4PN2/PPP2PPP/RN1QKB1R w KQkq -",
    "rnbqkb1r/pp3ppp/4pn2/2pp4/3P4/4PN2/PPP1QPPP/RNB1KB1R w KQkq -",
    "rnbqkbnr/1p2pp1p/2pp2p1/p7/3PP3/2NB4/PPP2PPP/R1BQK1NR w KQkq -",
    "r1bqk2r/ppppppbp/n4np1/8/3P1B2/5N1P/PPP1PPP1/RN1QKB1R w KQkq -",
    // Middlegames.
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "r1bq1rk1/ppp1bppp/2n2n2/3pp3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -",
    "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PPQ1BPPP/R3K2R w KQ -",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - -",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K b - -",
    "r2qr1k1/1b1nbppp/p2p1n2/1pp1p3/4P3/2PP1NNP/PPB2PP1/R1BQR1K1 w - -",
    "3r1rk1/pp3ppp/2n1bq2/2b1p3/4P3/2N1BN2/PPQ2PPP/3R1RK1 w - -",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq -",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq -",
    "2kr3r/pp1q1ppp/2n1bn2/2bpp3/4P3/2NP1N2/PPPBBPPP/R2Q1RK1 w - -",
    // Endgames.
    "6k1/pp3ppp/2p5/3r4/3P4/2P1R3/PP3PPP/6K1 w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "8/8/1P2K3/8/2n5/1q6/8/5k2 b - -",
    "8/5bk1/8/2Pp4/8/1K6/8/8 w - d6",
    "8/8/4k3/8/2p5/8/B2P2K1/8 w - -",
    "8/k1P5/8/1K6/8/8/8/8 w - -",
    "8/8/8/4k3/8/8/4P3/4K3 w - -",
    "8/8/8/8/5k2/8/3K4/4R3 w - -",
    "8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - -",
    "8/8/3k4/3p4/3P4/3K4/8/8 w - -",
    "8/1k6/8/8/8/8/5Q2/K7 w - -",
    "2r3k1/5ppp/8/8/8/8/5PPP/2R3K1 w - -",
    "8/3k4/8/2B5/8/8/3K1N2/8 w - -",
    "8/8/8/3k4/8/8/8/2K5 w - -",
    // Mates to find, a mated side and a stalemated side.
    "6k1/5ppp/8/8/8/8/8/R5K1 w - -",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -",
    "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - -",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -",
    "7k/5Q2/6K1/8/8/8/8/8 b - -",
};
constexpr int BENCH_POSITIONS = sizeof bench_positions / sizeof bench_positions[0];

search_data_t bench_record;
z_keys_t saved_keys;

}  // namespace

void bench_command() {
    // Allocated before any global changes, so a failure can return with nothing to restore.
    hash_entry_t *table = alloc_hash_memory(BENCH_HASH_BYTES);
    if (!table) {
        print("info string cannot allocate the 16 MB bench table\n");
        return;
    }
    // Copies the descriptor, not the slots: the game's table stays in memory untouched and is back
    // once this is restored.
    const hash_store_t saved_store = hash_store;
    // The signature is standard chess's, whatever the mode.
    const castling_t saved_castling = castling;
    castling.chess960 = false;
    const int saved_threads = shared_search_info.max_threads;
    // The signature is the search's own: no tablebase is probed, at the root or below.
    const int saved_probe_men = tb_probe_men, saved_root_men = tb_root_men;
    // With tb_probe_men at 0, score_to_entry and score_from_entry also stop shifting tablebase
    // scores by ply.
    tb_probe_men = tb_root_men = 0;
    // Has to come before the seeded reset below, which draws new keys.
    saved_keys = shared_z_keys;
    hash_store = hash_store_t{table, BENCH_HASH_BYTES, BENCH_HASH_BYTES / sizeof(hash_entry_t) - 1, 0, true};
    // Several threads would share the table in an order that varies from run to run, and the node
    // count with it.
    shared_search_info.max_threads = 1;
    progress_output = false;
    reset_hash_key_seeded(&bench_record, BENCH_SEED);

    go_request_t go{};
    go.depth = BENCH_DEPTH;
    uint64_t total = 0;
    const uint64_t start = now_ms();
    for (int i = 0; i < BENCH_POSITIONS; i++) {
        // Without this, entries from one position could cut nodes from the next. It also resets
        // the age that search_position raises, so each search starts from the same table state.
        // The clear may run in the background; search_position waits for it.
        clear_hash_table();
        read_fen(&bench_record, bench_positions[i], 0);
        search_position(&bench_record, go);
        // Final by now, as search_position has joined its threads, and complete, as thread 0 is
        // the only one.
        const uint64_t nodes = load_nodes(threads_search_data[0]);
        total += nodes;
        char score[32];
        score_text(shared_search_info.best_score, score, sizeof score);
        print("bench %d/%d nodes %" PRIu64 " score %s bestmove %s\n", i + 1, BENCH_POSITIONS, nodes, score,
              move_to_str(shared_search_info.best_move));
    }
    const uint64_t ms = now_ms() - start;

    // The last search has waited for the clear and joined its thread, so nothing still uses this
    // memory.
    free_hash_memory(table, BENCH_HASH_BYTES);
    hash_store = saved_store;
    shared_z_keys = saved_keys;
    restore_castling(saved_castling);
    shared_search_info.max_threads = saved_threads;
    tb_probe_men = saved_probe_men;
    tb_root_men = saved_root_men;
    progress_output = true;
    print("%" PRIu64 " nodes %" PRIu64 " nps\n", total, total * 1000 / (ms + 1));
}
