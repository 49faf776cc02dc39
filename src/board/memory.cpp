#include "board/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t LARGE_PAGE = 2ULL << 20;
// Above this size a clear hands the pages back to the system instead of writing them.
constexpr uint64_t CLEAR_BY_WRITING_MAX = 128ULL << 20;

}  // namespace

void *map_table_memory(uint64_t size) {
    // A table of large pages starts on a large-page boundary: map one page more and give
    // back what lies before the boundary and after the table.
    const uint64_t slack = size >= LARGE_PAGE ? LARGE_PAGE : 0;
    void *p = mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (!slack) return p;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p), aligned = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    if (aligned > start) munmap(p, aligned - start);
    if (aligned + size < start + size + slack) munmap(reinterpret_cast<void *>(aligned + size), start + slack - aligned);
    void *table = reinterpret_cast<void *>(aligned);
    madvise(table, size, MADV_HUGEPAGE);  // a request: without large pages the table still works
    return table;
}

void unmap_table_memory(void *memory, uint64_t size) {
    if (memory) munmap(memory, size);
}

void zero_table_memory(void *memory, uint64_t size) {
    // Anonymous pages read as zero again once given back; they are committed anew only as
    // a search writes them.
    if (size > CLEAR_BY_WRITING_MAX && madvise(memory, size, MADV_DONTNEED) == 0) return;
    std::memset(memory, 0, size);
}

uint64_t available_memory() {
    std::FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f) return UINT64_MAX / 2;
    char line[128];
    unsigned long long kb = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
    std::fclose(f);
    return found ? static_cast<uint64_t>(kb) << 10 : UINT64_MAX / 2;
}
