// Inference kernels and weight order of korvel-avx512: 512-bit vectors, no
// byte dot product. Hidden layer 1 adds two 16-bit pair sums (inputs n and
// n + 64) with 16-bit wrapping before widening; the other layers are exact.

// The compiler's own 512-bit extract, broadcast and unpack helpers start from
// a deliberately undefined vector and trip its uninitialised-use warning.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "evaluation/network/kernels_256.h"
#include "evaluation/network/layout.h"
#include "evaluation/network/simd512.h"

namespace {

// Inputs: within each 64-byte chunk, stored bits 3, 4, 5 from bits 5, 3, 4.
constexpr IndexBitSource LAYER1_ORDER[] = {{3, 5}, {4, 3}, {5, 4}};
// Stored rows of 64 bytes: four 16-byte lanes per output group.
constexpr IndexBitSource LAYER2_ORDER[] = {{2, 4}, {3, 3}, {4, 7}, {5, 8}, {6, 2}, {7, 5}, {8, 6}};
// The byte order of a finished hidden layer: bits 2 and 4 exchanged.
constexpr IndexBitSource OUTPUT_ORDER[] = {{2, 4}, {4, 2}};

// Byte products (unsigned by signed) summed in adjacent pairs, then widened
// to 32-bit lanes.
inline vec512 widen_pairs(vec512 pairs) { return v512_madd_epi16(pairs, v512_set1_epi16(1)); }

// Per 128-bit lane, the totals of a0..a3's four lanes in order.
inline vec512 reduce4_lanes(vec512 a0, vec512 a1, vec512 a2, vec512 a3) {
    vec512 t0 = v512_add_epi32(v512_unpacklo_epi32(a0, a1), v512_unpackhi_epi32(a0, a1));
    vec512 t1 = v512_add_epi32(v512_unpacklo_epi32(a2, a3), v512_unpackhi_epi32(a2, a3));
    return v512_add_epi32(v512_unpacklo_epi64(t0, t1), v512_unpackhi_epi64(t0, t1));
}

// 32 sums (outputs 0-15, 16-31) to 32 bytes clamp(sat16(s) >> 6, 0, 127),
// output o at byte q with bits 2 and 4 of o exchanged.
inline __m256i finish_layer(vec512 low, vec512 high) {
    vec512 words = v512_srai_epi16(v512_packs_epi32(low, high), NNUE_LAYER_SHIFT);
    __m256i bytes = _mm256_packs_epi16(v512_low256(words), v512_high256(words));
    return _mm256_max_epi8(bytes, _mm256_setzero_si256());
}

}  // namespace

void nnue_store_layer_weights(const unsigned char* layer1, const unsigned char* layer2,
                              const unsigned char* output) {
    nnue_store_permuted(nnue_network.layer1_weights, layer1, NNUE_HIDDEN_SIZE * NNUE_INPUT_SIZE, LAYER1_ORDER, 3);
    nnue_store_permuted(nnue_network.layer2_weights, layer2, NNUE_HIDDEN_SIZE * NNUE_HIDDEN_SIZE, LAYER2_ORDER, 7);
    nnue_store_permuted(nnue_network.output_layer_weights, output, NNUE_HIDDEN_SIZE, OUTPUT_ORDER, 2);
}

int nnue_evaluate_layers(const std::int16_t* stm_accumulator, const std::int16_t* other_accumulator) {
    NnueBuffer256 buffer;
    const vec512 zero = v512_zero();

    // Transform: four 512-bit packs per perspective.
    const std::int16_t* halves[2] = {stm_accumulator, other_accumulator};
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 4; ++r) {
            vec512 a = v512_load(halves[p] + 64 * r);
            vec512 b = v512_load(halves[p] + 64 * r + 32);
            v512_store(buffer.input + NNUE_HALF_SIZE * p + 64 * r,
                               v512_max_epi8(v512_packs_epi16(a, b), zero));
        }

    // Hidden layer 1: blocks of four rows, chunk pairs (2k, 2k + 1) added in 16 bits.
    for (int b = 0; b < NNUE_HIDDEN_SIZE / 4; ++b) {
        const std::int8_t* row = nnue_network.layer1_weights + NNUE_INPUT_SIZE * 4 * b;
        vec512 acc[4] = {zero, zero, zero, zero};
        for (int k = 0; k < NNUE_INPUT_SIZE / 128; ++k) {
            vec512 in0 = v512_load(buffer.input + 128 * k);
            vec512 in1 = v512_load(buffer.input + 128 * k + 64);
            for (int r = 0; r < 4; ++r) {
                const std::int8_t* w = row + NNUE_INPUT_SIZE * r + 128 * k;
                vec512 pairs = v512_add_epi16(v512_maddubs_epi16(in0, v512_load(w)),
                                                 v512_maddubs_epi16(in1, v512_load(w + 64)));
                acc[r] = v512_add_epi32(acc[r], widen_pairs(pairs));
            }
        }
        __m256i halves[4];
        for (int r = 0; r < 4; ++r)
            halves[r] = _mm256_add_epi32(v512_low256(acc[r]), v512_high256(acc[r]));
        nnue_store_hidden1_block(halves, b, buffer.sums);
    }

    // Hidden layer 2, exact: each pair sum widened at once.
    __m256i y1 = finish_layer(v512_load(buffer.sums), v512_load(buffer.sums + 16));
    vec512 v0 = v512_broadcast_i32x4(_mm256_castsi256_si128(y1));
    vec512 v1 = v512_broadcast_i32x4(_mm256_extracti128_si256(y1, 1));
    vec512 sums2[2];
    for (int g = 0; g < 2; ++g) {
        vec512 a[4];
        for (int k = 0; k < 4; ++k) {
            const std::int8_t* w = nnue_network.layer2_weights + 64 * (8 * g + 2 * k);
            a[k] = v512_add_epi32(widen_pairs(v512_maddubs_epi16(v0, v512_load(w))),
                                    widen_pairs(v512_maddubs_epi16(v1, v512_load(w + 64))));
        }
        sums2[g] = v512_add_epi32(reduce4_lanes(a[0], a[1], a[2], a[3]),
                                    v512_load(nnue_network.layer2_biases + 16 * g));
    }
    __m256i y2 = finish_layer(sums2[0], sums2[1]);

    // Output, exact, on 256 bits.
    __m256i products = _mm256_madd_epi16(
        _mm256_maddubs_epi16(y2, _mm256_load_si256(reinterpret_cast<const __m256i*>(nnue_network.output_layer_weights))),
        _mm256_set1_epi16(1));
    return nnue_output_value_256(products);
}
