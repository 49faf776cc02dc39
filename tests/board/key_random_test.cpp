// The key generator draws what the GNU C library's rand() draws from the same seed, so the
// keys (and every search) are the same on every platform.
#include "board/key_random.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

#ifdef __GLIBC__
TEST(KeyRandom, DrawsWhatTheCLibraryDraws) {
    for (unsigned seed : {0u, 1u, 2u, 20261222u, 1798028204u, 2147483647u, 2147483648u, 4294967295u}) {
        key_random_t g;
        seed_key_random(g, seed);
        std::srand(seed);
        for (int i = 0; i < 2000; i++) ASSERT_EQ(next_key_random(g), std::rand()) << "seed " << seed << " draw " << i;
    }
}
#endif

// Known values of the generator, so that a platform without that C library checks it too.
TEST(KeyRandom, KnownDraws) {
    key_random_t g;
    seed_key_random(g, 1);
    EXPECT_EQ(next_key_random(g), 1804289383);
    EXPECT_EQ(next_key_random(g), 846930886);
    EXPECT_EQ(next_key_random(g), 1681692777);
}

}  // namespace
