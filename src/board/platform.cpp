#include "board/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Above this size a clear hands the pages back to the system instead of writing them.
constexpr uint64_t CLEAR_BY_WRITING_MAX = 128ULL << 20;

}  // namespace

#ifdef _WIN32

// Committed memory is zero and takes physical pages only as it is written. Large pages
// need a privilege that users do not have: the tables take ordinary pages.
void *map_table_memory(uint64_t size) {
    return VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_table_memory(void *memory, uint64_t size) {
    (void)size;
    if (memory) VirtualFree(memory, 0, MEM_RELEASE);
}

void zero_table_memory(void *memory, uint64_t size) {
    // Decommitted pages come back as zero when they are committed again.
    if (size > CLEAR_BY_WRITING_MAX && VirtualFree(memory, static_cast<SIZE_T>(size), MEM_DECOMMIT) &&
        VirtualAlloc(memory, static_cast<SIZE_T>(size), MEM_COMMIT, PAGE_READWRITE))
        return;
    std::memset(memory, 0, size);
}

uint64_t available_memory() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX / 2;
    return status.ullAvailPhys;
}

long read_standard_input(char *buffer, unsigned long size) {
    // The C runtime's text mode turns the console's and pipes' CR LF into LF.
    const int n = _read(0, buffer, static_cast<unsigned>(size));
    return n < 0 ? -1 : n;
}

bool standard_input_is_terminal() {
    return _isatty(0) != 0;
}

silenced_output_t silence_output() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = _open("NUL", _O_WRONLY);
    if (null < 0) return {-1, -1};
    silenced_output_t saved{_dup(1), _dup(2)};
    _dup2(null, 1);
    _dup2(null, 2);
    _close(null);
    return saved;
}

void restore_output(silenced_output_t saved) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved.out >= 0) {
        _dup2(saved.out, 1);
        _close(saved.out);
    }
    if (saved.err >= 0) {
        _dup2(saved.err, 2);
        _close(saved.err);
    }
}

#else

namespace {

constexpr uint64_t LARGE_PAGE = 2ULL << 20;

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
    if (aligned + size < start + size + slack)
        munmap(reinterpret_cast<void *>(aligned + size), start + slack - aligned);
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

long read_standard_input(char *buffer, unsigned long size) {
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Input left non-blocking by whoever opened it: wait until it can be read.
            pollfd p{STDIN_FILENO, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        return -1;
    }
}

bool standard_input_is_terminal() {
    return isatty(STDIN_FILENO) != 0;
}

silenced_output_t silence_output() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0) return {-1, -1};
    silenced_output_t saved{dup(STDOUT_FILENO), dup(STDERR_FILENO)};
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
    return saved;
}

void restore_output(silenced_output_t saved) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved.out >= 0) {
        dup2(saved.out, STDOUT_FILENO);
        close(saved.out);
    }
    if (saved.err >= 0) {
        dup2(saved.err, STDERR_FILENO);
        close(saved.err);
    }
}

#endif
