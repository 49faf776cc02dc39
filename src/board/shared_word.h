// Loads and stores of plain words that one thread writes while others read them (the node
// counters, the tables' words, the stop flag and the published result): atomic, so there
// is no data race, and relaxed unless a caller needs the order. Free on x86.
#pragma once

#include <atomic>
#include <version>

#if defined(__cpp_lib_atomic_ref)

template <typename T>
inline T load_relaxed(const T &word) {
    return std::atomic_ref<T>(const_cast<T &>(word)).load(std::memory_order_relaxed);
}
template <typename T>
inline void store_relaxed(T &word, T value) {
    std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}
template <typename T>
inline T load_seq_cst(const T &word) {
    return std::atomic_ref<T>(const_cast<T &>(word)).load(std::memory_order_seq_cst);
}
// ORs bits into the word in one atomic step (a store beside it is never lost).
template <typename T>
inline void or_relaxed(T &word, T bits) {
    std::atomic_ref<T>(word).fetch_or(bits, std::memory_order_relaxed);
}
template <typename T>
inline void store_seq_cst(T &word, T value) {
    std::atomic_ref<T>(word).store(value, std::memory_order_seq_cst);
}

#else

// A standard library without std::atomic_ref (the WebAssembly toolchain's): the compiler's
// own atomic operations on the same word, which are what atomic_ref is made of.
template <typename T>
inline T load_relaxed(const T &word) {
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
template <typename T>
inline void store_relaxed(T &word, T value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}
template <typename T>
inline T load_seq_cst(const T &word) {
    return __atomic_load_n(&word, __ATOMIC_SEQ_CST);
}
template <typename T>
inline void or_relaxed(T &word, T bits) {
    __atomic_fetch_or(&word, bits, __ATOMIC_RELAXED);
}
template <typename T>
inline void store_seq_cst(T &word, T value) {
    __atomic_store_n(&word, value, __ATOMIC_SEQ_CST);
}

#endif
