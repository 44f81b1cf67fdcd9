// The few 512-bit operations of the korvel-avx512 kernels, and the byte dot
// product of korvel-vnni. Normally each maps to its instruction. When
// KORVEL_AVX512_STANDIN is defined (tests on processors without AVX-512) the
// same kernel source compiles against lane-exact AVX2 forms instead: a
// 512-bit vector made of two 256-bit halves (128-bit lanes 0-1 and 2-3) and an
// exact widening form of the dot product.
#pragma once

#include <immintrin.h>

#include <cstdint>

#if !defined(KORVEL_AVX512_STANDIN)

using vec512 = __m512i;
// The address must be a multiple of 64, here and in v512_store; the instruction faults otherwise.
inline vec512 v512_load(const void* p) { return _mm512_load_si512(p); }
inline void v512_store(void* p, vec512 v) { _mm512_store_si512(p, v); }
inline vec512 v512_zero() { return _mm512_setzero_si512(); }
inline vec512 v512_set1_epi16(short v) { return _mm512_set1_epi16(v); }
inline vec512 v512_add_epi16(vec512 a, vec512 b) { return _mm512_add_epi16(a, b); }
inline vec512 v512_sub_epi16(vec512 a, vec512 b) { return _mm512_sub_epi16(a, b); }
inline vec512 v512_add_epi32(vec512 a, vec512 b) { return _mm512_add_epi32(a, b); }
// Packs within each 128-bit lane, so the 64-bit groups of the result alternate between a and b: a0
// b0 a1 b1 a2 b2 a3 b3. A kernel that needs plain order has to permute or store its weights to
// match.
inline vec512 v512_packs_epi16(vec512 a, vec512 b) { return _mm512_packs_epi16(a, b); }
inline vec512 v512_packs_epi32(vec512 a, vec512 b) { return _mm512_packs_epi32(a, b); }
inline vec512 v512_max_epi8(vec512 a, vec512 b) { return _mm512_max_epi8(a, b); }
// Takes a as unsigned and b as signed bytes, and saturates each sum of two products to 16 bits.
// Inputs up to 127 stay exact (2 * 127 * -128 = -32,512), while 255 * 127 * 2 = 64,770 would
// become 32,767.
inline vec512 v512_maddubs_epi16(vec512 a, vec512 b) { return _mm512_maddubs_epi16(a, b); }
inline vec512 v512_madd_epi16(vec512 a, vec512 b) { return _mm512_madd_epi16(a, b); }
inline vec512 v512_srai_epi16(vec512 a, int n) { return _mm512_srai_epi16(a, n); }
inline vec512 v512_unpacklo_epi32(vec512 a, vec512 b) { return _mm512_unpacklo_epi32(a, b); }
inline vec512 v512_unpackhi_epi32(vec512 a, vec512 b) { return _mm512_unpackhi_epi32(a, b); }
inline vec512 v512_unpacklo_epi64(vec512 a, vec512 b) { return _mm512_unpacklo_epi64(a, b); }
inline vec512 v512_unpackhi_epi64(vec512 a, vec512 b) { return _mm512_unpackhi_epi64(a, b); }
inline vec512 v512_broadcast_i32x4(__m128i a) { return _mm512_broadcast_i32x4(a); }
inline __m256i v512_low256(vec512 a) { return _mm512_castsi512_si256(a); }
inline __m256i v512_high256(vec512 a) { return _mm512_extracti64x4_epi64(a, 1); }

#else

// lo holds lanes 0-1 and hi lanes 2-3, the same order as in memory.
struct vec512 {
    __m256i lo, hi;
};
inline vec512 v512_load(const void* p) {
    // The halves need only 32-byte alignment, so an address accepted here can still fault in the
    // 512-bit form.
    const auto* q = static_cast<const __m256i*>(p);
    return {_mm256_load_si256(q), _mm256_load_si256(q + 1)};
}
inline void v512_store(void* p, vec512 v) {
    auto* q = static_cast<__m256i*>(p);
    _mm256_store_si256(q, v.lo);
    _mm256_store_si256(q + 1, v.hi);
}
inline vec512 v512_zero() { return {_mm256_setzero_si256(), _mm256_setzero_si256()}; }
inline vec512 v512_set1_epi16(short v) { return {_mm256_set1_epi16(v), _mm256_set1_epi16(v)}; }
// Working on the halves separately gives the 512-bit result only for operations that stay inside
// 128-bit lanes, as packs and unpacks do. An operation that moves data across lanes cannot be
// added through this macro.
#define KORVEL_STANDIN_BINARY(name, op) \
    inline vec512 name(vec512 a, vec512 b) { return {op(a.lo, b.lo), op(a.hi, b.hi)}; }
KORVEL_STANDIN_BINARY(v512_add_epi16, _mm256_add_epi16)
KORVEL_STANDIN_BINARY(v512_sub_epi16, _mm256_sub_epi16)
KORVEL_STANDIN_BINARY(v512_add_epi32, _mm256_add_epi32)
KORVEL_STANDIN_BINARY(v512_packs_epi16, _mm256_packs_epi16)
KORVEL_STANDIN_BINARY(v512_packs_epi32, _mm256_packs_epi32)
KORVEL_STANDIN_BINARY(v512_max_epi8, _mm256_max_epi8)
KORVEL_STANDIN_BINARY(v512_maddubs_epi16, _mm256_maddubs_epi16)
KORVEL_STANDIN_BINARY(v512_madd_epi16, _mm256_madd_epi16)
KORVEL_STANDIN_BINARY(v512_unpacklo_epi32, _mm256_unpacklo_epi32)
KORVEL_STANDIN_BINARY(v512_unpackhi_epi32, _mm256_unpackhi_epi32)
KORVEL_STANDIN_BINARY(v512_unpacklo_epi64, _mm256_unpacklo_epi64)
KORVEL_STANDIN_BINARY(v512_unpackhi_epi64, _mm256_unpackhi_epi64)
#undef KORVEL_STANDIN_BINARY
inline vec512 v512_srai_epi16(vec512 a, int n) {
    // Counts 0 to 15 shift as usual; 16 fills each element with its sign bit.
    __m128i count = _mm_cvtsi32_si128(n);
    return {_mm256_sra_epi16(a.lo, count), _mm256_sra_epi16(a.hi, count)};
}
inline vec512 v512_broadcast_i32x4(__m128i a) { return {_mm256_broadcastsi128_si256(a), _mm256_broadcastsi128_si256(a)}; }
inline __m256i v512_low256(vec512 a) { return a.lo; }
inline __m256i v512_high256(vec512 a) { return a.hi; }

#endif

// For each 32-bit lane: sums plus the four products of its unsigned bytes of
// u8 with the signed bytes of i8, exactly.
inline __m256i nnue_dpbusd_256(__m256i sums, __m256i u8, __m256i i8) {
#if !defined(KORVEL_AVX512_STANDIN)
    // This is the form that does not saturate the 32-bit sum; it wraps instead, like the addition
    // in the other branch.
    return _mm256_dpbusd_epi32(sums, u8, i8);
#else
    // Even and odd bytes are widened to 16 bits apart, so no product passes through a saturating
    // 16-bit sum. With bytes 255 and -128 each madd yields -65,280 and the lane adds -130,560,
    // where maddubs would have stopped at -32,768.
    const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    __m256i u_even = _mm256_and_si256(u8, low_bytes);
    __m256i u_odd = _mm256_srli_epi16(u8, 8);
    // The left shift puts the low byte's sign at bit 15 and the arithmetic shift copies it down:
    // 0x80 becomes 0x8000, then -128.
    __m256i s_even = _mm256_srai_epi16(_mm256_slli_epi16(i8, 8), 8);
    __m256i s_odd = _mm256_srai_epi16(i8, 8);
    __m256i products = _mm256_add_epi32(_mm256_madd_epi16(u_even, s_even), _mm256_madd_epi16(u_odd, s_odd));
    return _mm256_add_epi32(sums, products);
#endif
}
