// The monotonic clock every timing of the engine reads.
#pragma once

#include <time.h>

#include <cstdint>

// Milliseconds of the monotonic clock: seconds * 1000 + nanoseconds / 1000000.
inline uint64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}
