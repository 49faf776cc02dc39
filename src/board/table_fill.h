// The large tables' memory made ready on helper threads, in the background, so that neither
// the command loop nor the first search waits for it:
//
// - Fresh memory (zero pages straight from the system) is touched once per page, which
//   makes the system commit its pages now rather than at the first search's probes, the
//   first search of a process being otherwise the slowest. Each touch is an atomic OR of
//   zero into one table word, so searches may run beside it.
// - A table in use is zeroed by writing, on several helpers for a big one. Nothing may
//   read or write it until wait_for_table_clears() has returned.
//
// "isready" waits for both (wait_for_table_fills), a search for the clears only.
#pragma once

#include <cstdint>

// Commits the pages of memory fresh from map_table_memory, on up to `helpers` threads.
void touch_table_memory(void *memory, uint64_t size, int helpers);
// Zeroes memory, on up to `helpers` threads.
void clear_table_memory(void *memory, uint64_t size, int helpers);
// Waits until every clear started has finished.
void wait_for_table_clears();
// Waits until every touch and clear started has finished.
void wait_for_table_fills();
// Ends the work on the memory starting at `memory` (it is to be given back or zeroed anew)
// and waits until its helpers have let go of it. A clear ended so leaves it partly written.
void stop_table_fills(void *memory);
