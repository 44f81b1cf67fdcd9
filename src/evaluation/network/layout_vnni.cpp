// Weight order of the 256-bit kernels (korvel-vnni and korvel-avx2).
#if !defined(KORVEL_BUILD_AVX512) && !defined(KORVEL_BUILD_SSE41)

#include "evaluation/network/layout.h"
#include "evaluation/network/network.h"

namespace {

// Inputs: bits 3 and 4 exchanged within each 32-byte chunk.
constexpr IndexBitSource LAYER1_ORDER[] = {{3, 4}, {4, 3}};
// Stored rows of 32 bytes: two 16-byte halves per output group.
constexpr IndexBitSource LAYER2_ORDER[] = {{2, 3}, {3, 4}, {4, 7}, {5, 2}, {6, 5}, {7, 6}};
// The byte order of a finished hidden layer.
constexpr IndexBitSource OUTPUT_ORDER[] = {{2, 3}, {3, 4}, {4, 2}};

}  // namespace

void nnue_store_layer_weights(const unsigned char* layer1, const unsigned char* layer2,
                              const unsigned char* output) {
    nnue_store_permuted(nnue_network.layer1_weights, layer1, NNUE_HIDDEN_SIZE * NNUE_INPUT_SIZE, LAYER1_ORDER, 2);
    nnue_store_permuted(nnue_network.layer2_weights, layer2, NNUE_HIDDEN_SIZE * NNUE_HIDDEN_SIZE, LAYER2_ORDER, 6);
    nnue_store_permuted(nnue_network.output_layer_weights, output, NNUE_HIDDEN_SIZE, OUTPUT_ORDER, 3);
}

#endif
