// Sparse inference kernels of korvel-sse41 and their 16-bit input-major weight
// layout. Hidden layers 1 and 2 visit only inputs greater than zero, two at a
// time; every sum is exact.
#include <smmintrin.h>

#include "evaluation/network/layout.h"
#include "evaluation/network/network.h"

namespace {

inline __m128i load128(const void* address) { return _mm_load_si128(static_cast<const __m128i*>(address)); }

// s[i] += x[n] * rows[n][i] + x[m] * rows[m][i] for the 32 outputs; the
// partner row may be the zero row.
inline void add_input_pair(__m128i sums[8], __m128i factor, const std::int16_t* row_n, const std::int16_t* row_m) {
    // Interleaving the rows puts both weights of an output into one 32-bit lane, where madd yields
    // x[n] * a + x[m] * b. The low unpack covers outputs 8v to 8v + 3 and the high one the next
    // four, so sums stays in output order.
    for (int v = 0; v < 4; ++v) {
        __m128i a = load128(row_n + 8 * v);
        __m128i b = row_m ? load128(row_m + 8 * v) : _mm_setzero_si128();
        sums[2 * v] = _mm_add_epi32(sums[2 * v], _mm_madd_epi16(_mm_unpacklo_epi16(a, b), factor));
        sums[2 * v + 1] = _mm_add_epi32(sums[2 * v + 1], _mm_madd_epi16(_mm_unpackhi_epi16(a, b), factor));
    }
}

// The pairwise walk over the set bits of words[0..word_count), lowest input
// first; an odd last input goes alone.
inline void accumulate_positive(__m128i sums[8], const std::uint64_t* words, int word_count, const std::int8_t* x,
                                const std::int16_t (*rows)[NNUE_HIDDEN_SIZE]) {
    // First input of an unfinished pair, or -1. It outlives the word loop, so a pair may span two
    // words.
    int pending = -1;
    for (int k = 0; k < word_count; ++k) {
        std::uint64_t word = words[k];
        while (word) {
            int n = 64 * k + __builtin_ctzll(word);
            word &= word - 1;
            if (pending < 0) {
                pending = n;
                continue;
            }
            // Low half x[pending], high half x[n]: 3 and 5 give 0x00050003. The callers' bits mark
            // only bytes of 1 to 127, so both halves stay positive in the signed madd.
            __m128i factor = _mm_set1_epi32(int(std::uint32_t(std::uint8_t(x[pending])) |
                                                (std::uint32_t(std::uint8_t(x[n])) << 16)));
            add_input_pair(sums, factor, rows[pending], rows[n]);
            pending = -1;
        }
    }
    if (pending >= 0) add_input_pair(sums, _mm_set1_epi32(std::uint8_t(x[pending])), rows[pending], nullptr);
}

inline void load_biases(__m128i sums[8], const std::int32_t* biases) {
    for (int g = 0; g < 8; ++g) sums[g] = load128(biases + 4 * g);
}

// sat16(s) >> 6 for outputs 8h .. 8h + 7, as 16-bit values.
inline __m128i shifted_words(const __m128i sums[8], int h) {
    // The pack saturates before the shift, so a sum of 40000 becomes 32767 and then 511; negative
    // sums stay negative and are left to the caller.
    return _mm_srai_epi16(_mm_packs_epi32(sums[2 * h], sums[2 * h + 1]), NNUE_LAYER_SHIFT);
}

}  // namespace

void nnue_store_layer_weights(const unsigned char* layer1, const unsigned char* layer2,
                              const unsigned char* output) {
    // The incoming bytes are grouped by output; transposing them puts one input's 32 weights side
    // by side, so accumulate_positive can skip or add them as a whole.
    for (int o = 0; o < NNUE_HIDDEN_SIZE; ++o)
        for (int i = 0; i < NNUE_INPUT_SIZE; ++i)
            nnue_network.layer1_weights_by_input[i][o] = std::int8_t(layer1[NNUE_INPUT_SIZE * o + i]);
    for (int o = 0; o < NNUE_HIDDEN_SIZE; ++o)
        for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i)
            nnue_network.layer2_weights_by_input[i][o] = std::int8_t(layer2[NNUE_HIDDEN_SIZE * o + i]);
    for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i) nnue_network.output_layer_weights[i] = std::int8_t(output[i]);
}

int nnue_evaluate_layers(const std::int16_t* stm_accumulator, const std::int16_t* other_accumulator) {
    alignas(64) std::int8_t buffer[NNUE_INPUT_SIZE + NNUE_HIDDEN_SIZE];
    const __m128i zero = _mm_setzero_si128();

    // Transform: signed saturation to bytes in natural order.
    const std::int16_t* halves[2] = {stm_accumulator, other_accumulator};
    // The side to move fills the first half. Values above 127 saturate, while negatives stay in
    // the buffer and are kept out only by the bitmap.
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < NNUE_HALF_SIZE; j += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(buffer + NNUE_HALF_SIZE * p + j),
                            _mm_packs_epi16(load128(halves[p] + j), load128(halves[p] + j + 8)));

    std::uint64_t nonzero_input_bitmap[8];
    for (int k = 0; k < 8; ++k) {
        std::uint64_t word = 0;
        for (int q = 0; q < 4; ++q) {
            // Bit j of mask is set when byte j is above 0, so input 64k + 16q + j lands on bit 16q
            // + j of word k.
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(load128(buffer + 64 * k + 16 * q), zero)));
            word |= std::uint64_t(mask) << (16 * q);
        }
        nonzero_input_bitmap[k] = word;
    }

    // Hidden layer 1.
    __m128i sums[8];
    load_biases(sums, nnue_network.layer1_biases);
    accumulate_positive(sums, nonzero_input_bitmap, 8, buffer, nnue_network.layer1_weights_by_input);
    // Packing to bytes caps outputs at 127; negative ones drop out through layer2_mask, so no
    // clamp to 0 is needed.
    __m128i y_low = _mm_packs_epi16(shifted_words(sums, 0), shifted_words(sums, 1));
    __m128i y_high = _mm_packs_epi16(shifted_words(sums, 2), shifted_words(sums, 3));
    _mm_store_si128(reinterpret_cast<__m128i*>(buffer + NNUE_INPUT_SIZE), y_low);
    _mm_store_si128(reinterpret_cast<__m128i*>(buffer + NNUE_INPUT_SIZE + 16), y_high);
    // The unsigned cast before the shift keeps bit 31 from sign-extending into bits 32 to 63,
    // which would name inputs that do not exist.
    std::uint64_t layer2_mask = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(y_low, zero))) |
                                (unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(y_high, zero))) << 16);

    // Hidden layer 2.
    load_biases(sums, nnue_network.layer2_biases);
    accumulate_positive(sums, &layer2_mask, 1, buffer + NNUE_INPUT_SIZE, nnue_network.layer2_weights_by_input);

    // Output layer, dense.
    __m128i total = zero;
    for (int h = 0; h < 4; ++h) {
        // This layer has no bitmap to skip negatives, so the clamp to 0..127 is explicit.
        __m128i y2 = _mm_min_epi16(_mm_max_epi16(shifted_words(sums, h), zero), _mm_set1_epi16(127));
        total = _mm_add_epi32(total, _mm_madd_epi16(y2, load128(nnue_network.output_layer_weights + 8 * h)));
    }
    // Folds the four lanes into lane 0: (1, 2, 3, 4) first gives 4 and 6 in lanes 0 and 1, then
    // 10.
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, 0x4E));
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, 0xB1));
    // Added as unsigned so that an overflow wraps instead of being undefined.
    auto t = std::int32_t(std::uint32_t(_mm_cvtsi128_si32(total)) + std::uint32_t(nnue_network.output_layer_bias));
    return t / NNUE_OUTPUT_DIVISOR;
}
