// What the command thread does while the search threads run: it ends the search by the
// time limits and by the search's own commands among the input, and decides when the
// answer is due. Every limit ends the search the same way, by raising done.
#pragma once

#include <cstdint>

#include "uci/time_budget.h"

struct search_control_t {
    const go_request_t *go;
    bool listen;             // input is read during the search
    uint64_t designed_from;  // "isready" and "quit" that arrived before this line wait their turn
    bool pondering;          // go ponder before its "ponderhit"
    bool waits_for_stop;     // no answer before "stop", even once the threads are done
    bool stop;               // "stop" came: end as soon as a move is published
    bool quit;               // "quit" came: stop, answer, and end the program
    bool heard_end;          // "stop" or "quit" was taken: later lines wait for the command loop
    int hard_limit_depth;    // the hard limit waits for a published move this deep
    uint64_t answer_after;   // a limited strength on a clock answers no sooner (ms since the start)
};

// Sets the control up for go at the start of its search, with the limits it starts with.
search_control_t start_control(const go_request_t &go, bool listen, const time_budget_t &limits);

// Runs until the answer is due; the search threads have all seen done by then or will.
void watch_search(search_control_t &c);
