/*
 * Parses decimal text by hand so that out-of-range numbers saturate instead of overflowing;
 * read_int narrows the result of read_decimal to int.
 */
#include "uci/decimal.h"

#include <climits>
#include <cstring>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool read_decimal(const char *text, size_t len, long long &value) {
    size_t i = 0;
    while (i < len && is_space(text[i])) i++;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t first_digit = i;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    long long v = 0;
    bool saturated = false;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; i++) {
        const int digit = text[i] - '0';
        if (saturated) continue;
        // Tests before multiplying. At v = -922337203685477580 a digit 8 passes and lands exactly
        // on LLONG_MIN, while a 9 saturates.
        if (v < (LLONG_MIN + digit) / 10) {
            saturated = true;
            continue;
        }
        v = v * 10 - digit;
    }
    if (i == first_digit) {
        value = 0;
        return false;
    }
    if (saturated)
        value = negative ? LLONG_MIN : LLONG_MAX;
    else
        value = negative ? v : (v == LLONG_MIN ? LLONG_MAX : -v);
    return true;
}

int read_int(const char *text) {
    long long v;
    // The result can be ignored: without digits v is set to 0, which is the answer wanted here.
    read_decimal(text, std::strlen(text), v);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}
