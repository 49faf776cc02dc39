#include "search/shared_state.h"

#include <cstdlib>

#include "board/print.h"

search_info_t shared_search_info;
search_data_t *threads_search_data = nullptr;
// Never destroyed: the input reader may still wake a search while the program exits.
std::mutex &mutex = *new std::mutex;
std::condition_variable &search_end = *new std::condition_variable;

bool alloc_search_records(int n) {
    // The records hold no pointers that outlive a search, so they move like plain memory.
    void *records = std::realloc(static_cast<void *>(threads_search_data), sizeof(search_data_t) * n);
    if (!records) return false;
    threads_search_data = static_cast<search_data_t *>(records);
    shared_search_info.max_threads = n;
    return true;
}

void set_max_threads(int n) {
    if (n < 1) n = 1;
    if (n > MAX_THREADS) n = MAX_THREADS;
    if (!alloc_search_records(n)) {
        print("info string cannot allocate %d search threads, keeping %d\n", n, shared_search_info.max_threads);
    }
    print("threads=%d\n", shared_search_info.max_threads);
}
