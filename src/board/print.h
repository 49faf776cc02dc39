// The one output routine: each call writes one whole message and flushes it.
#pragma once

[[gnu::format(printf, 1, 2)]] void print(const char *format, ...);
