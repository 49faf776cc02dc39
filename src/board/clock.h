// The monotonic clock every timing of the engine reads, and the sleep of its waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// Sleeps ms milliseconds.
inline void sleep_ms(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Milliseconds of the monotonic clock (on Linux seconds * 1000 + nanoseconds / 1000000 of
// CLOCK_MONOTONIC).
inline uint64_t now_ms() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
