#include "board/table_fill.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "board/platform.h"
#include "board/shared_word.h"

namespace {

constexpr uint64_t PAGE = 4096;
// Helpers take shares that start on large-page boundaries, and look for a stop request
// once per large page.
constexpr uint64_t LARGE_PAGE = 2ULL << 20;
// A helper is worth its start only for a share of at least this much.
constexpr uint64_t MIN_SHARE = 16ULL << 20;
constexpr int MAX_HELPERS = 128;
constexpr int MAX_JOBS = 8;

struct job_t;

// One helper's part of a job, and the thread record that starts its helper.
struct share_t {
    job_t *job;
    char *memory;
    uint64_t size;
    small_thread_t thread;
};

struct job_t {
    char *memory = nullptr;  // nullptr: the slot is free
    uint64_t size = 0;
    bool clearing = false;
    int running = 0;  // helpers still at work
    std::atomic<bool> stop{false};
    share_t shares[MAX_HELPERS] = {};
};

struct fills_t {
    std::mutex lock;
    std::condition_variable finished;
    job_t jobs[MAX_JOBS];
};

// Never destroyed: helpers may still be at work while the program exits.
fills_t &fills = *new fills_t;

void touch(char *p, uint64_t size, const std::atomic<bool> &stop) {
    for (uint64_t at = 0; at < size; at += PAGE) {
        if (at % LARGE_PAGE == 0 && stop.load(std::memory_order_relaxed)) return;
        or_relaxed(*reinterpret_cast<uint64_t *>(p + at), uint64_t{0});
    }
}

void clear(char *p, uint64_t size, const std::atomic<bool> &stop) {
    for (uint64_t at = 0; at < size; at += LARGE_PAGE) {
        if (stop.load(std::memory_order_relaxed)) return;
        std::memset(p + at, 0, std::min(LARGE_PAGE, size - at));
    }
}

void helper(void *part) {
    const share_t &share = *static_cast<share_t *>(part);
    job_t *job = share.job;
    if (job->clearing)
        clear(share.memory, share.size, job->stop);
    else
        touch(share.memory, share.size, job->stop);
    std::lock_guard<std::mutex> guard(fills.lock);
    if (--job->running == 0) {
        job->memory = nullptr;
        fills.finished.notify_all();
    }
}

template <typename Predicate>
void wait_until_none(Predicate counts) {
    std::unique_lock<std::mutex> guard(fills.lock);
    fills.finished.wait(guard, [&] {
        for (const job_t &j : fills.jobs)
            if (j.memory && counts(j)) return false;
        return true;
    });
}

void start(void *memory, uint64_t size, bool clearing, int helpers) {
    if (!memory || size == 0) return;
    stop_table_fills(memory);
    const uint64_t most = std::max<uint64_t>(1, size / MIN_SHARE);
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int n = static_cast<int>(std::min<uint64_t>(std::clamp(helpers, 1, std::min(MAX_HELPERS, hardware)), most));
    const uint64_t share = (size / n + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
    const int shares = static_cast<int>((size + share - 1) / share);
    job_t *job = nullptr;
    {
        std::lock_guard<std::mutex> guard(fills.lock);
        for (job_t &j : fills.jobs)
            if (!j.memory) {
                job = &j;
                break;
            }
        if (job) {
            job->memory = static_cast<char *>(memory);
            job->size = size;
            job->clearing = clearing;
            job->running = shares;
            job->stop.store(false, std::memory_order_relaxed);
        }
    }
    if (!job) {
        // Every slot busy (never in practice): do the work here and now.
        std::atomic<bool> never{false};
        if (clearing)
            clear(static_cast<char *>(memory), size, never);
        else
            touch(static_cast<char *>(memory), size, never);
        return;
    }
    for (int i = 0; i < shares; i++) {
        share_t &part = job->shares[i];
        part = {job, static_cast<char *>(memory) + i * share, std::min(share, size - i * share), {helper, &part}};
        // Without a thread to be had (a tight memory limit) this thread does the share.
        if (!start_small_thread(&part.thread)) helper(&part);
    }
}

}  // namespace

void touch_table_memory(void *memory, uint64_t size, int helpers) {
    start(memory, size, false, helpers);
}

void clear_table_memory(void *memory, uint64_t size, int helpers) {
    start(memory, size, true, helpers);
}

void wait_for_table_clears() {
    wait_until_none([](const job_t &j) { return j.clearing; });
}

void wait_for_table_fills() {
    wait_until_none([](const job_t &) { return true; });
}

void stop_table_fills(void *memory) {
    {
        std::lock_guard<std::mutex> guard(fills.lock);
        for (job_t &j : fills.jobs)
            if (j.memory == memory) j.stop.store(true, std::memory_order_relaxed);
    }
    wait_until_none([memory](const job_t &j) { return j.memory == memory; });
}
