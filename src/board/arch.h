// The processor a build of the engine is made for, fixed when it is compiled. The build
// names it with one macro and gives the compiler the matching instruction-set flags:
//
//   (none)                     x86-64         any x86-64 processor: bits counted with a table,
//                                             slider attacks by magic multiplication
//   MARLET_ARCH_X86_64_POPCNT  x86-64-popcnt  the popcount instruction for every bit count
//   MARLET_ARCH_X86_64_BMI2    x86-64-bmi2    popcount, and PEXT indexes the slider tables
//   MARLET_ARCH_ARMV8          armv8          64-bit ARM, its own bit count
//   MARLET_ARCH_WASM           wasm           WebAssembly, its own bit count (every engine
//                                             that runs it has the instruction)
//
// Every build searches the same tree; only the name line's tag tells them apart.
#pragma once

#if defined(MARLET_ARCH_X86_64_BMI2)
#define MARLET_HARDWARE_POPCOUNT 1
#define MARLET_PEXT 1
inline constexpr const char *BUILD_TAG = "BMI2";
inline constexpr const char *ARCH_NAME = "x86-64-bmi2";
#elif defined(MARLET_ARCH_X86_64_POPCNT)
#define MARLET_HARDWARE_POPCOUNT 1
inline constexpr const char *BUILD_TAG = "POPCNT";
inline constexpr const char *ARCH_NAME = "x86-64-popcnt";
#elif defined(MARLET_ARCH_ARMV8)
#define MARLET_HARDWARE_POPCOUNT 1
inline constexpr const char *BUILD_TAG = "ARMV8";
inline constexpr const char *ARCH_NAME = "armv8";
#elif defined(MARLET_ARCH_WASM)
#define MARLET_HARDWARE_POPCOUNT 1
inline constexpr const char *BUILD_TAG = "WASM";
inline constexpr const char *ARCH_NAME = "wasm";
#else
#define MARLET_DESIGNED_BUILD 1
inline constexpr const char *BUILD_TAG = "NO-POPCNT";
inline constexpr const char *ARCH_NAME = "x86-64";
#endif

#if defined(MARLET_ARCH_ARMV8) && !defined(__aarch64__)
#error "the armv8 build needs a compiler for 64-bit ARM (aarch64-linux-gnu-g++)"
#endif

#ifndef MARLET_DESIGNED_BUILD
#define MARLET_DESIGNED_BUILD 0
#endif
#ifndef MARLET_HARDWARE_POPCOUNT
#define MARLET_HARDWARE_POPCOUNT 0
#endif
#ifndef MARLET_PEXT
#define MARLET_PEXT 0
#endif
