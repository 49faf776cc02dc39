// Numbers in command text, read the way the C library's atoi reads them, without its overflow.
#pragma once

#include <cstddef>

// Reads the decimal number at the start of text[0, len): white space, an optional sign, then
// every digit up to the first character that is none (leading zeros included, so
// "0000000000000000000000000000000000000007" is 7). A value beyond the range of long long
// reads as the nearest end of that range. False, with value 0, when no digit comes.
bool read_decimal(const char *text, size_t len, long long &value);

// The number at the start of a zero-terminated text, clamped to the int range; 0 when there
// is none. This is atoi with a defined result for every input.
int read_int(const char *text);
