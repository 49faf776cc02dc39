// A build that uses instructions beyond plain x86-64 first asks the processor whether it has
// them, before anything else of the program runs: one that lacks them gets one line naming
// what is missing and the build to use instead, and exit status 1, rather than dying of an
// illegal instruction somewhere in the start-up.
//
// The compiler may use a build's instructions anywhere in code compiled for it, static
// initialisers and main included. So this file is compiled for plain x86-64 whatever the
// build (and outside link-time optimisation, which would merge it with the rest), and the
// test runs as a constructor of the highest priority a program may take, ahead of every
// other initialiser of the engine.
#include "board/arch.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (MARLET_HARDWARE_POPCOUNT || MARLET_PEXT)

#include <cpuid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct feature_t {
    const char *name;
    unsigned leaf;  // 1: its bit is in ECX of leaf 1; 7: in EBX of leaf 7, subleaf 0
    unsigned bit;
    bool needed;
};

constexpr feature_t FEATURES[] = {
    {"POPCNT", 1, 23, MARLET_HARDWARE_POPCOUNT != 0},
    {"BMI1", 7, 3, MARLET_PEXT != 0},
    {"BMI2", 7, 8, MARLET_PEXT != 0},
    // The BMI2 build is compiled for AVX2 too, which its net evaluation uses.
    {"AVX2", 7, 5, MARLET_PEXT != 0},
};

bool processor_has(const feature_t &f) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(f.leaf, 0, &a, &b, &c, &d)) return false;
    return (((f.leaf == 1) ? c : b) >> f.bit) & 1;
}

__attribute__((constructor(101))) void refuse_a_processor_without_this_builds_instructions() {
    char missing[64] = "";
    int count = 0;
    for (const feature_t &f : FEATURES) count += f.needed && !processor_has(f);
    if (count == 0) return;
    int listed = 0;
    for (const feature_t &f : FEATURES) {
        if (!f.needed || processor_has(f)) continue;
        if (listed > 0) std::strcat(missing, listed + 1 == count ? " and " : ", ");
        std::strcat(missing, f.name);
        listed++;
    }
    const char *instead = processor_has(FEATURES[0]) ? "x86-64-popcnt" : "x86-64";
    std::printf("info string this processor lacks %s, which the %s build needs: use the %s build\n", missing,
                ARCH_NAME, instead);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

#endif
