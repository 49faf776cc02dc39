#include "search/multipv.h"

#include <algorithm>
#include <cstring>

#include "movegen/legality.h"
#include "movegen/position_moves.h"
#include "search/pvs.h"
#include "search/search_thread.h"
#include "search/shared_state.h"
#include "search/uci_info.h"

multipv_t shared_multipv;

namespace {

// The root moves the search may play: legal, and among those of searchmoves if given.
int root_move_count(const search_data_t *sd) {
    move_t list[MAX_MOVES];
    int n = 0, count = 0;
    pseudo_legal_moves(*sd->pos, list, &n);
    for (int i = 0; i < n; i++) count += legal_move(*sd->pos, list[i]) && root_move_searched(list[i]);
    return count;
}

// One line in aspiration windows around its last score; false when the search was stopped.
bool search_line(search_data_t *sd, int d, int &prev) {
    window_t w = first_window(prev, d);
    for (;;) {
        const int r = pvs(sd, 1, 1, w.alpha, w.beta, d, 0, 0, 0);
        if (search_done()) return false;
        prev = r;
        if (iteration_finished(w, r)) return true;
    }
}

// Puts the line just found among the lines of this depth, best score first (a line of the
// same score stays behind the earlier ones).
void insert_line(multipv_t &mp) {
    int at = mp.found;
    while (at > 0 && mp.current[at - 1].score < mp.searching.score) {
        mp.current[at] = mp.current[at - 1];
        at--;
    }
    mp.current[at] = mp.searching;
    mp.found++;
}

}  // namespace

void start_multipv(int wanted) {
    multipv_t &mp = shared_multipv;
    mp.wanted = std::clamp(wanted, 1, MAX_MULTIPV);
    mp.line = mp.found = mp.finished = 0;
    mp.recorded = false;
}

void record_multipv_move(const search_data_t *sd, move_t m, int r, int d) {
    multipv_t &mp = shared_multipv;
    pv_line_t &line = mp.searching;
    // A fail high brings no line below its move: the line that the same move had stays.
    const int n = sd->pv_len[1];
    const bool keep = n == 0 && mp.recorded && line.len > 1 && ((line.moves[0] ^ m) & MOVE_TEXT_BITS) == 0;
    line.moves[0] = m;
    if (!keep) {
        std::memcpy(&line.moves[1], sd->pv_line[1], sizeof(move_t) * n);
        line.len = n + 1;
    }
    line.score = r;
    line.depth = d;
    mp.recorded = true;
}

bool search_depth_lines(search_data_t *sd, int d, int *prev) {
    multipv_t &mp = shared_multipv;
    const int lines = std::min(mp.wanted, root_move_count(sd));
    mp.found = 0;
    for (int i = 0; i < lines; i++) {
        mp.line = i;
        mp.recorded = false;
        if (!search_line(sd, d, prev[i])) return false;
        if (!mp.recorded) break;  // every move failed low, even in the widest window
        insert_line(mp);
        print_lines(mp.current, mp.found);
    }
    for (int i = 0; i < mp.found; i++) prev[i] = mp.current[i].score;
    std::copy(mp.current, mp.current + mp.found, mp.last);
    mp.finished = mp.found;
    mp.found = 0;
    mp.line = 0;
    return true;
}
