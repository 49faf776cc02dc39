// In-process search tests: a small transposition table, one search record, and game
// records set up from FEN.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/fen.h"
#include "board/zobrist.h"
#include "search/shared_state.h"
#include "search/tt.h"

// Gives the process a 1 MB table and one search record the first time it is called,
// then clears the table and sets the thread count to 1.
inline void ready_search_state() {
    static bool ready = false;
    if (!ready) {
        static search_data_t keys_owner;
        set_hash_size(&keys_owner, 1);
        alloc_search_records(1);
        ready = true;
    }
    clear_hash_table();
    shared_search_info.max_threads = 1;
}

// A record set up for searching: position from FEN (with moves) as the go command
// leaves it, the move-ordering tables zeroed.
struct search_record_t {
    std::unique_ptr<search_data_t> sd = std::make_unique<search_data_t>();
    explicit search_record_t(const std::string &fen) {
        ready_search_state();
        read_fen(sd.get(), fen.c_str(), 0);
        compute_scores(*sd->pos);
    }
    search_data_t *operator->() { return sd.get(); }
    search_data_t *get() { return sd.get(); }
};
