// Scalar reference of the network arithmetic (see reference.h).
#include "evaluation/network/reference.h"

#include <algorithm>
#include <cstring>

#include "board/position.h"

namespace {

// Copies the bytes, so p needs no 2-byte alignment. The value is taken in the host's byte order.
std::int16_t read_i16(const unsigned char* p) {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// With inputs held to 0..127 and weights to -128..127, two products reach at most 32,512 in size
// and fit 16 bits; four can reach 65,024 and do not.
int clip_input(std::int16_t v) { return std::clamp<int>(v, 0, 127); }

// clamp(sat16(s) >> 6, 0, 127)
int finish(std::int32_t s) {
    // Saturating first leaves the result as it is with a shift of 6: 32767 >> 6 is 511, which
    // clips to 127 anyway, and a negative sum ends at 0.
    int saturated = std::clamp<std::int32_t>(s, -32768, 32767);
    return std::clamp(saturated >> NNUE_LAYER_SHIFT, 0, 127);
}

}  // namespace

void nnue_reference_read_layers(const unsigned char* file, NnueFileLayers* layers) {
    // Each size comes from the destination field, so the field types and the row order of
    // NnueFileLayers must match the file exactly.
    std::memcpy(layers->layer1_biases, file + NNUE_OFFSET_LAYER1_BIASES, sizeof layers->layer1_biases);
    std::memcpy(layers->layer1_weights, file + NNUE_OFFSET_LAYER1_WEIGHTS, sizeof layers->layer1_weights);
    std::memcpy(layers->layer2_biases, file + NNUE_OFFSET_LAYER2_BIASES, sizeof layers->layer2_biases);
    std::memcpy(layers->layer2_weights, file + NNUE_OFFSET_LAYER2_WEIGHTS, sizeof layers->layer2_weights);
    std::memcpy(&layers->output_bias, file + NNUE_OFFSET_OUTPUT_BIAS, sizeof layers->output_bias);
    std::memcpy(layers->output_weights, file + NNUE_OFFSET_OUTPUT_WEIGHTS, sizeof layers->output_weights);
}

int nnue_reference_layers(const NnueFileLayers& layers, const std::int16_t* stm_accumulator,
                          const std::int16_t* other_accumulator, int pair_distance) {
    // The side to move fills the first half. Swapping the halves changes the result, since each
    // input has its own weight.
    int x[NNUE_INPUT_SIZE];
    for (int n = 0; n < NNUE_HALF_SIZE; ++n) {
        x[n] = clip_input(stm_accumulator[n]);
        x[NNUE_HALF_SIZE + n] = clip_input(other_accumulator[n]);
    }

    int y1[NNUE_HIDDEN_SIZE];
    for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i) {
        const std::int8_t* w = layers.layer1_weights[i];
        // Sums are kept unsigned because they then wrap modulo 2^32, where signed overflow would
        // be undefined.
        std::uint32_t s = std::uint32_t(layers.layer1_biases[i]);
        if (pair_distance == 0) {
            for (int n = 0; n < NNUE_INPUT_SIZE; ++n) s += std::uint32_t(x[n] * w[n]);
        } else {
            for (int a = 0; a < NNUE_INPUT_SIZE; a += 2) {
                // Skips pairs already taken as a + d. With d = 32, a = 0..30 is kept, 32..62
                // skipped, and 64 starts the next block.
                if (a % (2 * pair_distance) >= pair_distance) continue;
                int d = pair_distance;
                int q = x[a] * w[a] + x[a + 1] * w[a + 1] + x[a + d] * w[a + d] + x[a + d + 1] * w[a + d + 1];
                // Wraps the quadruple to 16 bits before the 32-bit sum: 64,516 becomes -1,020 and
                // -65,024 becomes 512.
                s += std::uint32_t(std::int32_t(std::int16_t(std::uint16_t(q))));
            }
        }
        y1[i] = finish(std::int32_t(s));
    }

    int y2[NNUE_HIDDEN_SIZE];
    for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i) {
        std::uint32_t s = std::uint32_t(layers.layer2_biases[i]);
        for (int m = 0; m < NNUE_HIDDEN_SIZE; ++m) s += std::uint32_t(y1[m] * layers.layer2_weights[i][m]);
        y2[i] = finish(std::int32_t(s));
    }

    std::uint32_t t = std::uint32_t(layers.output_bias);
    for (int m = 0; m < NNUE_HIDDEN_SIZE; ++m) t += std::uint32_t(y2[m] * layers.output_weights[m]);
    // Division rounds toward zero; an arithmetic shift would round negative outputs down instead.
    return std::int32_t(t) / NNUE_OUTPUT_DIVISOR;
}

void nnue_reference_refresh(const unsigned char* file, const Position* position, int side,
                            std::int16_t accumulator[NNUE_HALF_SIZE]) {
    for (int j = 0; j < NNUE_HALF_SIZE; ++j)
        accumulator[j] = read_i16(file + NNUE_OFFSET_TRANSFORMER_BIASES + 2 * j);
    int king = -1;
    for (int s = 0; s < 64; ++s)
        if (position->board[s] == make_piece(side, KING)) {
            king = s;
            break;
        }
    // Without a king of this side there is no feature index to form, so the accumulator stays at
    // the biases.
    if (king < 0) return;
    for (int s = 0; s < 64; ++s) {
        int m = position->board[s];
        if (m == 0 || piece_type(m) == KING) continue;
        const unsigned char* row = file + NNUE_OFFSET_TRANSFORMER_WEIGHTS +
                                   std::size_t(nnue_feature_index(side, king, s, m)) * NNUE_HALF_SIZE * 2;
        // Adds modulo 2^16, so the order in which the men are visited cannot change the result.
        for (int j = 0; j < NNUE_HALF_SIZE; ++j)
            accumulator[j] = std::int16_t(std::uint16_t(accumulator[j] + read_i16(row + 2 * j)));
    }
}
