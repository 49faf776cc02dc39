#include "board/key_random.h"

namespace {

constexpr int DEGREE = 31, SEPARATION = 3;

}  // namespace

void seed_key_random(key_random_t &g, unsigned seed) {
    if (seed == 0) seed = 1;
    g.state[0] = static_cast<int32_t>(seed);
    // The minimal standard generator, 16807 * word mod 2^31 - 1, by Schrage's method; the
    // seed enters as a signed 32-bit number, as in the C library.
    int64_t word = static_cast<int32_t>(seed);
    for (int i = 1; i < DEGREE; i++) {
        const int64_t hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        g.state[i] = static_cast<int32_t>(word);
    }
    g.front = SEPARATION;
    g.rear = 0;
    for (int i = 0; i < 10 * DEGREE; i++) next_key_random(g);
}

int next_key_random(key_random_t &g) {
    const uint32_t sum = static_cast<uint32_t>(g.state[g.front]) + static_cast<uint32_t>(g.state[g.rear]);
    g.state[g.front] = static_cast<int32_t>(sum);
    g.front = g.front + 1 == DEGREE ? 0 : g.front + 1;
    g.rear = g.rear + 1 == DEGREE ? 0 : g.rear + 1;
    // The lowest bit is the least random: it is dropped.
    return static_cast<int>(sum >> 1);
}
