// Numbers of command text: atoi's reading, with a defined result beyond the range.
#include "uci/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Each row gives a text, whether a number was found, and the value stored. Reading stops at the
// first character that is no digit, so "-12 34" gives -12, and values past either end of long long
// stick at that end.
TEST(Decimal, ReadsAsAtoiWithoutOverflow) {
    struct decimal_case_t {
        const char *text;
        // False when no digit directly follows the optional sign, as in "+ 5".
        bool number;
        long long value;
    } cases[] = {
        {"42", true, 42},
        {"  \t+7x", true, 7},
        {"-12 34", true, -12},
        {"000000000000000000000000000000000000000000000000000000000000000000009", true, 9},
        {"9223372036854775807", true, LLONG_MAX},
        {"9223372036854775808", true, LLONG_MAX},
        {"123456789012345678901234567890", true, LLONG_MAX},
        {"-9223372036854775808", true, LLONG_MIN},
        {"-9223372036854775809", true, LLONG_MIN},
        {"", false, 0},
        {"-", false, 0},
        {"+ 5", false, 0},
        {"abc", false, 0},
    };
    for (const decimal_case_t &c : cases) {
        // No row expects -1, so the rows expecting 0 show that v is written even when false is
        // returned.
        long long v = -1;
        EXPECT_EQ(read_decimal(c.text, std::strlen(c.text), v), c.number) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Only the given length is read.
    long long v;
    EXPECT_TRUE(read_decimal("12345", 3, v));
    EXPECT_EQ(v, 123);
}

TEST(Decimal, IntClampsToItsRange) {
    EXPECT_EQ(read_int("65536\n"), 65536);
    // Eleven digits fit long long but not int, so this reaches the int clamp alone.
    EXPECT_EQ(read_int("99999999999"), INT_MAX);
    EXPECT_EQ(read_int("-99999999999"), INT_MIN);
    // Without a flag, text holding no number reads the same as "0".
    EXPECT_EQ(read_int("abc"), 0);
}

}  // namespace
