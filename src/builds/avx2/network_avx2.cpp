// Inference kernels of korvel-avx2: the 256-bit design of korvel-vnni with
// byte multiply-adds. Hidden layer 1 adds two 16-bit pair sums (inputs n and
// n + 32) with 16-bit wrapping before widening; the other layers are exact.
#include "evaluation/network/kernels_256.h"

namespace {

struct Avx2Dot {
    static __m256i add(__m256i sums, __m256i u8, __m256i i8) {
        return _mm256_add_epi32(sums, _mm256_madd_epi16(_mm256_maddubs_epi16(u8, i8), _mm256_set1_epi16(1)));
    }
};

}  // namespace

int nnue_evaluate_layers(const std::int16_t* stm_accumulator, const std::int16_t* other_accumulator) {
    NnueBuffer256 buffer;
    nnue_transform_256(stm_accumulator, other_accumulator, buffer.input);

    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    for (int b = 0; b < NNUE_HIDDEN_SIZE / 4; ++b) {
        const std::int8_t* row = nnue_network.layer1_weights + NNUE_INPUT_SIZE * 4 * b;
        __m256i acc[4] = {zero, zero, zero, zero};
        for (int k = 0; k < NNUE_INPUT_SIZE / 64; ++k) {
            __m256i in0 = nnue_load256(buffer.input + 64 * k);
            __m256i in1 = nnue_load256(buffer.input + 64 * k + 32);
            for (int r = 0; r < 4; ++r) {
                const std::int8_t* w = row + NNUE_INPUT_SIZE * r + 64 * k;
                __m256i pairs = _mm256_add_epi16(_mm256_maddubs_epi16(in0, nnue_load256(w)),
                                                 _mm256_maddubs_epi16(in1, nnue_load256(w + 32)));
                acc[r] = _mm256_add_epi32(acc[r], _mm256_madd_epi16(pairs, ones));
            }
        }
        nnue_store_hidden1_block(acc, b, buffer.sums);
    }
    return nnue_hidden2_and_output_256<Avx2Dot>(buffer.sums);
}
