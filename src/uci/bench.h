// "bench": a fixed search over fixed positions, whose node count is the search's signature.
#pragma once

// Depth of every bench search.
constexpr int BENCH_DEPTH = 15;

// Searches each bench position to BENCH_DEPTH on one thread with a fresh 16 MB table and
// keys drawn from a fixed seed; prints one line per position and last
// "<nodes> nodes <nps> nps". Options, keys, table and game position in force before it
// are back afterwards.
void bench_command();
