#include "board/platform.h"

#include <cstdint>
#include <cstdio>

namespace {

// Stack of a table-filling helper: ample for its loop (and for the sanitizers' own calls).
[[maybe_unused]] constexpr uint64_t SMALL_STACK = 256ULL << 10;

}  // namespace

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

#if defined(__GLIBC__)
#include <malloc.h>

void use_one_heap() {
    mallopt(M_ARENA_MAX, 1);
}
#else
// The other C libraries here (Windows', Emscripten's) give threads no heap of their own
// that an address-space limit would count.
void use_one_heap() {}
#endif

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

uint64_t available_memory() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX / 2;
    return status.ullAvailPhys;
}

namespace {

DWORD WINAPI run_small_thread(LPVOID start) {
    const small_thread_t *t = static_cast<const small_thread_t *>(start);
    t->work(t->argument);
    return 0;
}

}  // namespace

bool start_small_thread(small_thread_t *start) {
    HANDLE h = CreateThread(nullptr, SMALL_STACK, run_small_thread, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!h) return false;
    CloseHandle(h);
    return true;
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
    // Only what was saved is shut: a stream that could not be restored stays open.
    silenced_output_t saved{_dup(1), _dup(2)};
    if (saved.out >= 0) _dup2(null, 1);
    if (saved.err >= 0) _dup2(null, 2);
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

#elif defined(__EMSCRIPTEN__)

// WebAssembly, in a browser's worker or under Node. The tables come from the C heap, which
// grows up to the module's maximum memory and never shrinks: memory given back is kept for
// the next table. Standard input is the text the host hands in (marlet_input below), held
// here until the input reader takes it.

void *map_table_memory(uint64_t size) {
    void *memory = nullptr;
    if (size > SIZE_MAX || posix_memalign(&memory, 64, static_cast<size_t>(size)) != 0) return nullptr;
    // Memory the heap had before is not zero.
    std::memset(memory, 0, static_cast<size_t>(size));
    return memory;
}

void unmap_table_memory(void *memory, uint64_t size) {
    (void)size;
    std::free(memory);
}

uint64_t available_memory() {
    // What the heap may still grow by, and what it holds unused.
    return static_cast<uint64_t>(emscripten_get_heap_max() - emscripten_get_heap_size()) + mallinfo().fordblks;
}

namespace {

// The text the host has handed in and the reader has not taken yet, in a ring. The host
// never waits for room: what does not fit it hands in again later.
struct host_input_t {
    std::mutex lock;
    std::condition_variable arrived;
    char ring[1 << 16];
    size_t start = 0, count = 0;
    bool ended = false;
};

host_input_t host_input;

}  // namespace

// Takes up to length bytes of input text from the host and returns how many it took.
extern "C" EMSCRIPTEN_KEEPALIVE int marlet_input(const char *text, int length) {
    host_input_t &in = host_input;
    std::lock_guard<std::mutex> held(in.lock);
    if (length <= 0) return 0;
    if (in.ended) return length;  // nobody reads it any more
    const size_t room = sizeof in.ring - in.count;
    const size_t n = static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room;
    for (size_t i = 0; i < n; i++) in.ring[(in.start + in.count + i) % sizeof in.ring] = text[i];
    in.count += n;
    if (n) in.arrived.notify_one();
    return static_cast<int>(n);
}

// The host's input has ended (as a closed pipe): the engine ends once it has read the rest.
extern "C" EMSCRIPTEN_KEEPALIVE void marlet_end_input() {
    host_input_t &in = host_input;
    std::lock_guard<std::mutex> held(in.lock);
    in.ended = true;
    in.arrived.notify_one();
}

long read_standard_input(char *buffer, unsigned long size) {
    host_input_t &in = host_input;
    std::unique_lock<std::mutex> held(in.lock);
    in.arrived.wait(held, [&] { return in.count > 0 || in.ended; });
    const size_t n = in.count < size ? in.count : size;
    for (size_t i = 0; i < n; i++) buffer[i] = in.ring[(in.start + i) % sizeof in.ring];
    in.start = (in.start + n) % sizeof in.ring;
    in.count -= n;
    return static_cast<long>(n);
}

bool standard_input_is_terminal() {
    return false;
}

// The threads come from a small pool of workers that the command loop, the input reader and
// the search need: the tables' helpers do their work on the calling thread instead (the
// heap's memory is written when it is taken anyway).
bool start_small_thread(small_thread_t *start) {
    (void)start;
    return false;
}

// This engine reads no tablebases, so no library reports on its output: nothing to shut.
silenced_output_t silence_output() {
    return {-1, -1};
}

void restore_output(silenced_output_t saved) {
    (void)saved;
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

namespace {

void *run_small_thread(void *start) {
    const small_thread_t *t = static_cast<const small_thread_t *>(start);
    t->work(t->argument);
    return nullptr;
}

}  // namespace

bool start_small_thread(small_thread_t *start) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, SMALL_STACK);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, run_small_thread, start) == 0;
    pthread_attr_destroy(&attr);
    return started;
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
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return {-1, -1};
    // Only what was saved is shut: a stream that could not be restored (no descriptor left
    // for its copy) stays open, and the library's words go through.
    silenced_output_t saved{fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0), fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)};
    if (saved.out >= 0 && dup2(null, STDOUT_FILENO) < 0) {
        close(saved.out);
        saved.out = -1;
    }
    if (saved.err >= 0 && dup2(null, STDERR_FILENO) < 0) {
        close(saved.err);
        saved.err = -1;
    }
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
