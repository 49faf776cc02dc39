// The monotonic clock every timing of the engine reads, and the sleep of its waits.
#pragma once

#include <time.h>

#include <cstdint>

// Sleeps ms milliseconds.
inline void sleep_ms(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Milliseconds of the monotonic clock: seconds * 1000 + nanoseconds / 1000000.
inline uint64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}
