/*
 * Turns search results into the text a front end reads. uci_info takes the published best move,
 * score and line from shared_search_info, while print_lines takes its lines from the caller; both
 * join a score text, the optional odds text and one progress_t snapshot. Each returns at once
 * while progress_output is off. write_move_text returns the end of what it wrote, which lets
 * line_text build a whole line in one pass.
 */
#include "search/uci_info.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>

#include "board/clock.h"
#include "board/print.h"
#include "cluster/cluster.h"
#include "search/shared_state.h"
#include "search/syzygy.h"
#include "search/tt.h"
#include "search/wdl.h"

bool progress_output = true;
int shown_lines = INT_MAX;

void score_text(int score, char *out, int size) {
    // Mates count plies down from 30000 and are halved into moves: 29997 gives (30001 - 29997) / 2
    // = mate 2, and -29998 gives mate -1.
    if (score > WINNING_MATE)
        std::snprintf(out, size, "mate %d", (30001 - score) / 2);
    else if (score < LOSING_MATE)
        std::snprintf(out, size, "mate %d", -((30000 + score) / 2));
    else
        std::snprintf(out, size, "cp %d", score);
}

char *write_move_text(move_t move, char *out) {
    // No square bits means no move. The 7 bytes copied include the terminator, and the returned
    // end points at it.
    if (!(move & MOVE_SQUARES)) {
        std::memcpy(out, "(none)", 7);
        return out + 6;
    }
    // Square 0 is a8 and rows run down the board: 52 has file 4 and row 6, which reads e2.
    const int from = move_from(move), to = move_to(move), promo = move_promo(move);
    *out++ = static_cast<char>('a' + (from & 7));
    *out++ = static_cast<char>('8' - (from >> 3));
    *out++ = static_cast<char>('a' + (to & 7));
    *out++ = static_cast<char>('8' - (to >> 3));
    if (promo >= 1 && promo <= 4) *out++ = " nbrq"[promo];
    *out = 0;
    return out;
}

const char *move_to_str(move_t move) {
    static char text[8];
    write_move_text(move, text);
    return text;
}

void line_text(const move_t *line, int n, char *out) {
    for (int i = 0; i < n; i++) {
        // The blank overwrites the terminator left by the previous move.
        if (i) *out++ = ' ';
        out = write_move_text(line[i], out);
    }
    *out = 0;
}

namespace {

// The nodes of all threads, the milliseconds since the search started, the speed, and
// " tbhits N" when tables are loaded (else nothing).
struct progress_t {
    uint64_t nodes;
    int time;
    int nps;
    char tb_hits[32];
};

progress_t progress() {
    const search_info_t &si = shared_search_info;
    progress_t p{};
    // With several ranks, the others' counts as they last reported them.
    const search_counts_t own = local_search_counts();
    p.nodes = own.nodes + cluster_remote_nodes();
    const uint64_t hits = own.tb_hits + cluster_remote_tb_hits();
    p.time = static_cast<int>(now_ms() - si.time_start);
    // The extra millisecond keeps the divisor above zero: 5000 nodes after 4 ms give 5000 * 1000 /
    // 5 = 1000000.
    p.nps = static_cast<int>(p.nodes * 1000 / static_cast<uint64_t>(p.time + 1));
    if (syzygy_largest() > 0) std::snprintf(p.tb_hits, sizeof p.tb_hits, " tbhits %" PRIu64, hits);
    return p;
}

}  // namespace

void print_lines(const pv_line_t *lines, int n) {
    if (!progress_output) return;
    // Taken once, so the lines of a set all report the same counts and time.
    const progress_t p = progress();
    n = std::min(n, shown_lines);
    for (int i = 0; i < n; i++) {
        char score[32], wdl[32], pv[MAX_PLY * 6 + 8];
        score_text(lines[i].shown, score, sizeof score);
        wdl_text(lines[i].shown, wdl, sizeof wdl);
        line_text(lines[i].moves, lines[i].len, pv);
        print("info depth %d multipv %d score %s%s nodes %" PRIu64 " time %d nps %d%s pv %s\n", lines[i].depth, i + 1,
              score, wdl, p.nodes, p.time, p.nps, p.tb_hits, pv);
    }
}

void uci_info() {
    if (!progress_output) return;
    const search_info_t &si = shared_search_info;
    char score[32], wdl[32];
    // Loaded once, so the score and the odds describe the same value even if a thread publishes
    // between the two calls.
    const int best_score = load_relaxed(si.best_score);
    score_text(best_score, score, sizeof score);
    wdl_text(best_score, wdl, sizeof wdl);
    const progress_t p = progress();
    // An analysis search shows the whole line; the designed lines show its first move.
    char pv[MAX_PLY * 6 + 8];
    const move_t best = load_relaxed(si.best_move);
    if (si.whole_line && si.best_line_len > 0)
        line_text(si.best_line, si.best_line_len, pv);
    else
        write_move_text(best, pv);
    print("info depth %d score %s%s nodes %" PRIu64 " time %d nps %d%s pv %s\n", load_relaxed(si.best_depth), score,
          wdl, p.nodes, p.time, p.nps, p.tb_hits, pv);
}
