#include "search/multipv.h"

#include <algorithm>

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
    const int n = legal_moves(*sd->pos, list);
    return static_cast<int>(std::count_if(list, list + n, root_move_searched));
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
    mp.searching.len = 0;
}

void record_multipv_move(const search_data_t *sd, move_t m, int r, int d) {
    multipv_t &mp = shared_multipv;
    pv_line_t &line = mp.searching;
    copy_root_line(sd, m, line.moves, line.len);
    line.score = r;
    line.depth = d;
}

bool search_depth_lines(search_data_t *sd, int d, int *prev) {
    multipv_t &mp = shared_multipv;
    const int lines = std::min(mp.wanted, root_move_count(sd));
    mp.found = 0;
    for (int i = 0; i < lines; i++) {
        mp.line = i;
        mp.searching.len = 0;
        if (!search_depth(sd, d, prev[i])) return false;
        if (mp.searching.len == 0) break;  // every move failed low, even in the widest window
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
