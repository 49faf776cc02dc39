// The vector loops of the neural network evaluation, one form per instruction set: AVX2
// (the BMI2 build), SSE2 (every other x86-64 build), NEON (64-bit ARM), simd128
// (WebAssembly) and plain C++ (anything else). Every form gives the same integers: 16-bit sums wrap as
// int16_t does, 32-bit sums wrap modulo 2^32, and a sum does not depend on its order.
// Lengths are multiples of 32.
#pragma once

#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>
#define MARLET_NNUE_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#define MARLET_NNUE_SSE2 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define MARLET_NNUE_NEON 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define MARLET_NNUE_SIMD128 1
#endif

namespace nnue_kernels {

#if defined(MARLET_NNUE_AVX2)
using v16 = __m256i;
using v32 = __m256i;
constexpr int LANES = 16;
inline v16 load(const int16_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
inline void store(int16_t *p, v16 v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}
inline v16 add16(v16 a, v16 b) {
    return _mm256_add_epi16(a, b);
}
inline v16 sub16(v16 a, v16 b) {
    return _mm256_sub_epi16(a, b);
}
inline v16 clamp16(v16 v, int qa) {
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(static_cast<int16_t>(qa)));
}
inline v16 mul16(v16 a, v16 b) {
    return _mm256_mullo_epi16(a, b);
}
// Products of neighbouring 16-bit lanes summed into 32-bit lanes.
inline v32 madd(v16 a, v16 b) {
    return _mm256_madd_epi16(a, b);
}
inline v32 zero32() {
    return _mm256_setzero_si256();
}
inline v32 add32(v32 a, v32 b) {
    return _mm256_add_epi32(a, b);
}
inline uint32_t sum32(v32 v) {
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), v);
    uint32_t s = 0;
    for (uint32_t x : lanes) s += x;
    return s;
}
#elif defined(MARLET_NNUE_SSE2)
using v16 = __m128i;
using v32 = __m128i;
constexpr int LANES = 8;
inline v16 load(const int16_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store(int16_t *p, v16 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
inline v16 add16(v16 a, v16 b) {
    return _mm_add_epi16(a, b);
}
inline v16 sub16(v16 a, v16 b) {
    return _mm_sub_epi16(a, b);
}
inline v16 clamp16(v16 v, int qa) {
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(static_cast<int16_t>(qa)));
}
inline v16 mul16(v16 a, v16 b) {
    return _mm_mullo_epi16(a, b);
}
inline v32 madd(v16 a, v16 b) {
    return _mm_madd_epi16(a, b);
}
inline v32 zero32() {
    return _mm_setzero_si128();
}
inline v32 add32(v32 a, v32 b) {
    return _mm_add_epi32(a, b);
}
inline uint32_t sum32(v32 v) {
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#elif defined(MARLET_NNUE_NEON)
using v16 = int16x8_t;
using v32 = int32x4_t;
constexpr int LANES = 8;
inline v16 load(const int16_t *p) {
    return vld1q_s16(p);
}
inline void store(int16_t *p, v16 v) {
    vst1q_s16(p, v);
}
inline v16 add16(v16 a, v16 b) {
    return vaddq_s16(a, b);
}
inline v16 sub16(v16 a, v16 b) {
    return vsubq_s16(a, b);
}
inline v16 clamp16(v16 v, int qa) {
    return vminq_s16(vmaxq_s16(v, vdupq_n_s16(0)), vdupq_n_s16(static_cast<int16_t>(qa)));
}
inline v16 mul16(v16 a, v16 b) {
    return vmulq_s16(a, b);
}
inline v32 madd(v16 a, v16 b) {
    return vpaddq_s32(vmull_s16(vget_low_s16(a), vget_low_s16(b)), vmull_high_s16(a, b));
}
inline v32 zero32() {
    return vdupq_n_s32(0);
}
inline v32 add32(v32 a, v32 b) {
    return vreinterpretq_s32_u32(vaddq_u32(vreinterpretq_u32_s32(a), vreinterpretq_u32_s32(b)));
}
inline uint32_t sum32(v32 v) {
    const uint32x4_t u = vreinterpretq_u32_s32(v);
    return vgetq_lane_u32(u, 0) + vgetq_lane_u32(u, 1) + vgetq_lane_u32(u, 2) + vgetq_lane_u32(u, 3);
}
#elif defined(MARLET_NNUE_SIMD128)
using v16 = v128_t;
using v32 = v128_t;
constexpr int LANES = 8;
inline v16 load(const int16_t *p) {
    return wasm_v128_load(p);
}
inline void store(int16_t *p, v16 v) {
    wasm_v128_store(p, v);
}
inline v16 add16(v16 a, v16 b) {
    return wasm_i16x8_add(a, b);
}
inline v16 sub16(v16 a, v16 b) {
    return wasm_i16x8_sub(a, b);
}
inline v16 clamp16(v16 v, int qa) {
    return wasm_i16x8_min(wasm_i16x8_max(v, wasm_i16x8_splat(0)), wasm_i16x8_splat(static_cast<int16_t>(qa)));
}
inline v16 mul16(v16 a, v16 b) {
    return wasm_i16x8_mul(a, b);
}
// Pairs of 16-bit products summed into 32 bits, wrapping: SSE2's madd.
inline v32 madd(v16 a, v16 b) {
    return wasm_i32x4_dot_i16x8(a, b);
}
inline v32 zero32() {
    return wasm_i32x4_splat(0);
}
inline v32 add32(v32 a, v32 b) {
    return wasm_i32x4_add(a, b);
}
inline uint32_t sum32(v32 v) {
    return static_cast<uint32_t>(wasm_i32x4_extract_lane(v, 0)) + static_cast<uint32_t>(wasm_i32x4_extract_lane(v, 1)) +
           static_cast<uint32_t>(wasm_i32x4_extract_lane(v, 2)) + static_cast<uint32_t>(wasm_i32x4_extract_lane(v, 3));
}
#endif

// dst = src + the rows of add - the rows of sub (at most 2 of each), over n lanes.
inline void update(int16_t *dst, const int16_t *src, const int16_t *const *add, int na, const int16_t *const *sub,
                   int ns, uint32_t n) {
#if defined(MARLET_NNUE_AVX2) || defined(MARLET_NNUE_SSE2) || defined(MARLET_NNUE_NEON) || \
    defined(MARLET_NNUE_SIMD128)
    for (uint32_t k = 0; k < n; k += LANES) {
        v16 x = load(src + k);
        for (int i = 0; i < na; i++) x = add16(x, load(add[i] + k));
        for (int i = 0; i < ns; i++) x = sub16(x, load(sub[i] + k));
        store(dst + k, x);
    }
#else
    for (uint32_t k = 0; k < n; k++) {
        int16_t x = src[k];
        for (int i = 0; i < na; i++) x = static_cast<int16_t>(x + add[i][k]);
        for (int i = 0; i < ns; i++) x = static_cast<int16_t>(x - sub[i][k]);
        dst[k] = x;
    }
#endif
}

// The output layer's sum over one accumulator of n lanes and its n weights, wrapping modulo
// 2^32: v = clamp(acc, 0, qa); v * w for the clipped ReLU (ACT 0), (v * w) * v for the
// squared one (ACT 1), with v * w formed in 16 bits (exact for weights within +-127).
template <int ACT>
inline uint32_t output_sum(const int16_t *acc, const int16_t *w, uint32_t n, int qa) {
#if defined(MARLET_NNUE_AVX2) || defined(MARLET_NNUE_SSE2) || defined(MARLET_NNUE_NEON) || \
    defined(MARLET_NNUE_SIMD128)
    v32 s = zero32();
    for (uint32_t k = 0; k < n; k += LANES) {
        const v16 v = clamp16(load(acc + k), qa), wk = load(w + k);
        s = add32(s, ACT == 0 ? madd(v, wk) : madd(mul16(v, wk), v));
    }
    return sum32(s);
#else
    uint32_t s = 0;
    for (uint32_t k = 0; k < n; k++) {
        const int32_t v = acc[k] < 0 ? 0 : acc[k] > qa ? qa : acc[k];
        if (ACT == 0)
            s += static_cast<uint32_t>(v * w[k]);
        else
            s += static_cast<uint32_t>(static_cast<int16_t>(v * w[k]) * v);
    }
    return s;
#endif
}

}  // namespace nnue_kernels
