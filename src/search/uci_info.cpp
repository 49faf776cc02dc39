#include "search/uci_info.h"

#include <cinttypes>
#include <cstdio>

#include "board/clock.h"
#include "search/shared_state.h"
#include "search/tt.h"
#include "uci/print.h"

bool progress_output = true;

void score_text(int score, char *out, int size) {
    if (score > WINNING_MATE)
        std::snprintf(out, size, "mate %d", (30001 - score) / 2);
    else if (score < LOSING_MATE)
        std::snprintf(out, size, "mate %d", -((30000 + score) / 2));
    else
        std::snprintf(out, size, "cp %d", score);
}

const char *move_to_str(move_t move) {
    static char text[8];
    if (!(move & MOVE_SQUARES)) return "(none)";
    const int from = move_from(move), to = move_to(move), promo = move_promo(move);
    text[0] = static_cast<char>('a' + (from & 7));
    text[1] = static_cast<char>('8' - (from >> 3));
    text[2] = static_cast<char>('a' + (to & 7));
    text[3] = static_cast<char>('8' - (to >> 3));
    text[4] = promo >= 1 && promo <= 4 ? " nbrq"[promo] : 0;
    text[5] = 0;
    return text;
}

void uci_info() {
    if (!progress_output) return;
    const search_info_t &si = shared_search_info;
    char score[32];
    score_text(load_relaxed(si.best_score), score, sizeof score);
    uint64_t nodes = 0;
    for (int i = 0; i < si.max_threads; i++) nodes += load_nodes(threads_search_data[i]);
    const int time = static_cast<int>(now_ms() - si.time_start);
    const uint64_t nps = nodes * 1000 / static_cast<uint64_t>(time + 1);
    print("info depth %d score %s nodes %" PRIu64 " time %d nps %d pv %s\n", load_relaxed(si.best_depth), score, nodes,
          time, static_cast<int>(nps), move_to_str(load_relaxed(si.best_move)));
}
