// The helpers that make table memory ready: a clear zeroes exactly its memory whatever the
// size and the number of helpers, a touch commits every page and loses no word written
// beside it, and stopping lets go of the memory before it is given back.
#include "board/table_fill.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "board/platform.h"
#include "board/shared_word.h"

namespace {

constexpr uint64_t MB = 1ULL << 20;

uint64_t word(char *p, uint64_t at) {
    return load_relaxed(*reinterpret_cast<uint64_t *>(p + at));
}

struct clear_case_t {
    uint64_t size;
    int helpers;
};

// Shares are cut on large-page boundaries: sizes that are no multiple of one, of a page or
// of the share leave a tail that must be zeroed too, and nothing beyond the size.
TEST(TableFill, ClearZeroesExactlyItsMemory) {
    const clear_case_t cases[] = {{4096, 1}, {4096, 8},          {2 * MB + 4096, 3},
                                  {48 * MB + 8, 3}, {64 * MB, 4}, {100 * MB + 4096, 7}};
    constexpr uint64_t GUARD = 64 * 1024;
    for (const clear_case_t &c : cases) {
        char *p = static_cast<char *>(map_table_memory(c.size + GUARD));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xab, c.size + GUARD);
        clear_table_memory(p, c.size, c.helpers);
        wait_for_table_clears();
        uint64_t nonzero = 0;
        for (uint64_t i = 0; i < c.size; i++) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u) << c.size << " bytes on " << c.helpers << " helpers";
        for (uint64_t i = c.size; i < c.size + GUARD; i++)
            ASSERT_EQ(static_cast<unsigned char>(p[i]), 0xab) << "byte " << i << " beyond " << c.size;
        unmap_table_memory(p, c.size + GUARD);
    }
}

TEST(TableFill, TouchCommitsEveryPageAndLeavesItZero) {
    const uint64_t size = 64 * MB;
    char *p = static_cast<char *>(map_table_memory(size));
    ASSERT_NE(p, nullptr);
    touch_table_memory(p, size, 3);
    wait_for_table_fills();
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(size / page);
    ASSERT_EQ(mincore(p, size, resident.data()), 0);
    uint64_t missing = 0;
    for (unsigned char r : resident) missing += !(r & 1);
    EXPECT_EQ(missing, 0u) << "of " << resident.size() << " pages";
    uint64_t nonzero = 0;
    for (uint64_t at = 0; at < size; at += 8) nonzero += word(p, at) != 0;
    EXPECT_EQ(nonzero, 0u);
    unmap_table_memory(p, size);
}

// A search may store into a table while its pages are still being touched: the touch
// must never write a word back over a store. This thread stores into the very words the
// touch writes (the first of every page), from the far end, so the two meet halfway.
TEST(TableFill, TouchLosesNoWordStoredBesideIt) {
    const uint64_t size = 256 * MB;
    char *p = static_cast<char *>(map_table_memory(size));
    ASSERT_NE(p, nullptr);
    touch_table_memory(p, size, 2);
    for (uint64_t at = size; at >= 4096;) {
        at -= 4096;
        store_relaxed(*reinterpret_cast<uint64_t *>(p + at), at + 1);
    }
    wait_for_table_fills();
    uint64_t lost = 0;
    for (uint64_t at = 0; at < size; at += 4096) lost += word(p, at) != at + 1;
    EXPECT_EQ(lost, 0u);
    unmap_table_memory(p, size);
}

// Memory given back right after its fill began: the helpers have let go of it once stop
// returns (a helper still writing would fault on the unmapped pages).
TEST(TableFill, StopLetsGoBeforeTheMemoryIsGivenBack) {
    const uint64_t size = 512 * MB;
    for (int round = 0; round < 4; round++) {
        void *p = map_table_memory(size);
        ASSERT_NE(p, nullptr);
        if (round % 2)
            clear_table_memory(p, size, 2);
        else
            touch_table_memory(p, size, 2);
        stop_table_fills(p);
        unmap_table_memory(p, size);
    }
    wait_for_table_fills();
}

}  // namespace
