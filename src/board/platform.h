// What differs between the systems the engine runs on, behind one interface: the memory of
// the large tables and the reading of standard input. The rest of the engine is free of
// platform tests.
#pragma once

#include <cstdint>

// Memory for the large tables (the transposition table, the pawn hash), straight from the
// system: zero until written, committed only as it is written (board/table_fill.h has it
// written at once), and in large pages where the system offers them without privileges,
// which saves the address translation a random probe would miss. nullptr when it cannot be
// mapped.
void *map_table_memory(uint64_t size);
void unmap_table_memory(void *memory, uint64_t size);
// Memory the system can still hand out without swapping, or no limit where it does not say.
uint64_t available_memory();

// Every thread allocates from the one heap the program starts with. Where the C library
// would give a thread a heap of its own on its first free (64 MB of address space, and
// twice that while it is set up), a thread that ends, such as the input reader at the end
// of input, could take the room a table was about to be given under an address-space
// limit. Nothing allocates during a search, so one heap costs no speed. Call it first.
void use_one_heap();

// A thread of its own with a small stack, not to be joined: the helpers that fill the
// tables, which need little stack and should not take the address space a search thread
// needs. The record is the caller's and must outlive the thread's call of work; nothing is
// allocated on either side, and the thread never frees memory: a thread's first free makes
// the C library set up a heap of its own for it, 64 MB of address space each, which a dozen
// helpers at start-up would take from an engine under an address-space limit.
struct small_thread_t {
    void (*work)(void *);
    void *argument;
};
// Starts start->work(start->argument) on such a thread; false when none can be started.
bool start_small_thread(small_thread_t *start);

// Reads what standard input holds, up to size bytes, waiting for at least one: the number
// read, 0 at its end, -1 on an error that retrying cannot mend.
long read_standard_input(char *buffer, unsigned long size);
// Whether standard input is a terminal (a console) rather than a pipe or a file.
bool standard_input_is_terminal();

// Standard output and error shut for a while (a library that reports on them in words of
// its own), then opened again where they were. Only while no other thread prints.
struct silenced_output_t {
    int out, err;  // the saved descriptors, -1 when nothing was shut
};
silenced_output_t silence_output();
void restore_output(silenced_output_t saved);
