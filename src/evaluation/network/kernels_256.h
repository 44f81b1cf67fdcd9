// Pieces of the 256-bit inference kernels shared by korvel-vnni and
// korvel-avx2: the transform, the layer finishing, hidden layer 2 and the
// output layer. They differ only in how bytes are multiplied and summed into
// 32-bit lanes, which the Dot parameter supplies:
//   static __m256i Dot::add(__m256i sums, __m256i unsigned_bytes, __m256i signed_bytes)
// adds to each 32-bit lane the four products of its bytes, exactly.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "evaluation/network/network.h"

// Working storage of one evaluation: the 512 transformed inputs, then the 32
// hidden-layer-1 sums.
struct alignas(64) NnueBuffer256 {
    std::uint8_t input[NNUE_INPUT_SIZE];
    std::int32_t sums[NNUE_HIDDEN_SIZE];
};

inline __m256i nnue_load256(const void* address) { return _mm256_load_si256(static_cast<const __m256i*>(address)); }

// Clipped inputs: each chunk of 32 values packed with signed saturation
// (128-bit-lane order) and negative bytes set to 0.
inline void nnue_transform_256(const std::int16_t* stm, const std::int16_t* other, std::uint8_t* input) {
    const __m256i zero = _mm256_setzero_si256();
    const std::int16_t* halves[2] = {stm, other};
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < NNUE_HALF_SIZE / 32; ++c) {
            __m256i a = nnue_load256(halves[p] + 32 * c);
            __m256i b = nnue_load256(halves[p] + 32 * c + 16);
            __m256i packed = _mm256_max_epi8(_mm256_packs_epi16(a, b), zero);
            _mm256_store_si256(reinterpret_cast<__m256i*>(input + NNUE_HALF_SIZE * p + 32 * c), packed);
        }
}

// Four vectors of eight 32-bit lanes to their four totals, in order.
inline __m128i nnue_reduce4_256(__m256i a0, __m256i a1, __m256i a2, __m256i a3) {
    __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(a0, a1), _mm256_hadd_epi32(a2, a3));
    return _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
}

// The four row sums of hidden-layer-1 block b, biases added, into sums[4b..4b+3].
inline void nnue_store_hidden1_block(const __m256i acc[4], int b, std::int32_t* sums) {
    __m128i s = nnue_reduce4_256(acc[0], acc[1], acc[2], acc[3]);
    s = _mm_add_epi32(s, _mm_load_si128(reinterpret_cast<const __m128i*>(nnue_network.layer1_biases + 4 * b)));
    _mm_store_si128(reinterpret_cast<__m128i*>(sums + 4 * b), s);
}

// 32 sums (outputs 0-7, 8-15, 16-23, 24-31) to 32 bytes clamp(sat16(s) >> 6, 0, 127),
// output o at byte q with q's bits 2, 3, 4 taken from o's bits 3, 4, 2.
inline __m256i nnue_finish_layer_256(__m256i s0, __m256i s1, __m256i s2, __m256i s3) {
    __m256i p01 = _mm256_srai_epi16(_mm256_packs_epi32(s0, s1), NNUE_LAYER_SHIFT);
    __m256i p23 = _mm256_srai_epi16(_mm256_packs_epi32(s2, s3), NNUE_LAYER_SHIFT);
    return _mm256_max_epi8(_mm256_packs_epi16(p01, p23), _mm256_setzero_si256());
}

// The network's result from the eight 32-bit lanes of output products:
// total plus bias (modulo 2^32), divided by 16 truncating toward zero.
inline int nnue_output_value_256(__m256i lanes) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    auto total = std::int32_t(std::uint32_t(_mm_cvtsi128_si32(s)) + std::uint32_t(nnue_network.output_layer_bias));
    return total / NNUE_OUTPUT_DIVISOR;
}

// Hidden layer 2 and the output layer from the 32 hidden-layer-1 sums.
template <class Dot>
int nnue_hidden2_and_output_256(const std::int32_t* sums1) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i y1 = nnue_finish_layer_256(nnue_load256(sums1), nnue_load256(sums1 + 8), nnue_load256(sums1 + 16),
                                       nnue_load256(sums1 + 24));
    __m256i v0 = _mm256_broadcastsi128_si256(_mm256_castsi256_si128(y1));
    __m256i v1 = _mm256_broadcastsi128_si256(_mm256_extracti128_si256(y1, 1));

    const std::int8_t* rows = nnue_network.layer2_weights;
    __m256i sums2[4];
    for (int g = 0; g < 4; ++g) {
        __m256i a[4];
        for (int k = 0; k < 4; ++k) {
            const std::int8_t* row = rows + 32 * (8 * g + 2 * k);
            a[k] = Dot::add(Dot::add(zero, v0, nnue_load256(row)), v1, nnue_load256(row + 32));
        }
        __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(a[0], a[1]), _mm256_hadd_epi32(a[2], a[3]));
        sums2[g] = _mm256_add_epi32(h, nnue_load256(nnue_network.layer2_biases + 8 * g));
    }
    __m256i y2 = nnue_finish_layer_256(sums2[0], sums2[1], sums2[2], sums2[3]);

    return nnue_output_value_256(Dot::add(zero, y2, nnue_load256(nnue_network.output_layer_weights)));
}
