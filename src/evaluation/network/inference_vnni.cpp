// Inference kernels of korvel-vnni: byte dot products on 256-bit vectors with
// exact 32-bit sums in every layer.
#if defined(KORVEL_BUILD_VNNI) || defined(KORVEL_AVX512_STANDIN)

#include "evaluation/network/kernels_256.h"
#include "evaluation/network/simd512.h"

namespace {

// Turns two accumulators into the network value: the clipped inputs pass through hidden layer 1
// here, then nnue_hidden2_and_output_256 finishes with the same dot product. Inputs stay in the
// byte order of the pack, so the weights must have been stored in the matching order.
struct VnniDot {
    static __m256i add(__m256i sums, __m256i u8, __m256i i8) { return nnue_dpbusd_256(sums, u8, i8); }
};

}  // namespace

int nnue_evaluate_layers(const std::int16_t* stm_accumulator, const std::int16_t* other_accumulator) {
    NnueBuffer256 buffer;
    nnue_transform_256(stm_accumulator, other_accumulator, buffer.input);

    const __m256i zero = _mm256_setzero_si256();
    // Eight blocks of four rows; each input chunk is loaded once per block and serves all four.
    for (int b = 0; b < NNUE_HIDDEN_SIZE / 4; ++b) {
        const std::int8_t* row = nnue_network.layer1_weights + NNUE_INPUT_SIZE * 4 * b;
        __m256i acc[4] = {zero, zero, zero, zero};
        for (int k = 0; k < NNUE_INPUT_SIZE / 32; ++k) {
            __m256i in = nnue_load256(buffer.input + 32 * k);
            for (int r = 0; r < 4; ++r)
                acc[r] = VnniDot::add(acc[r], in, nnue_load256(row + NNUE_INPUT_SIZE * r + 32 * k));
        }
        nnue_store_hidden1_block(acc, b, buffer.sums);
    }
    return nnue_hidden2_and_output_256<VnniDot>(buffer.sums);
}

#endif
