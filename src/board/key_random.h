// The random numbers the keys are drawn from: the additive generator of the GNU C library's
// rand() (degree 31, separation 3, seeded through the minimal standard generator), written
// out so that every platform draws the same keys from the same seed, and so the same
// searches and bench signature.
#pragma once

#include <cstdint>

struct key_random_t {
    int32_t state[31];
    int front, rear;  // the two taps into state
};

// Seeds the generator as srand(seed) does (seed 0 counts as 1).
void seed_key_random(key_random_t &g, unsigned seed);
// The next number, 0 to 2^31 - 1, as rand() gives it.
int next_key_random(key_random_t &g);
