#include "search/multipv.h"

#include <algorithm>

#include "search/aspiration.h"
#include "search/uci_info.h"

namespace {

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

bool search_depth_lines(search_data_t *sd, int d, int *prev) {
    multipv_t &mp = shared_multipv;
    const int lines = std::min(mp.wanted, root_move_count(*sd->pos));
    mp.found = 0;
    for (int i = 0; i < lines; i++) {
        mp.line = i;
        mp.searching.len = 0;
        if (!search_depth(sd, d, prev[i])) return false;
        if (mp.searching.len == 0) break;  // every move failed low, even in the widest window
        insert_line(mp);
        if (mp.found <= shown_lines) print_lines(mp.current, mp.found);
    }
    for (int i = 0; i < mp.found; i++) prev[i] = mp.current[i].score;
    std::copy(mp.current, mp.current + mp.found, mp.last);
    mp.finished = mp.found;
    mp.found = 0;
    mp.line = 0;
    return true;
}
