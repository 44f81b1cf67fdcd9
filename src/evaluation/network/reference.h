// Scalar reference of the network arithmetic, reading the layer weights in
// file order. It defines what every build's kernels must return: exact sums,
// or hidden layer 1 with the 16-bit wrapped quadruple sums of the builds that
// add two byte-pair sums in 16 bits.
#pragma once

#include <cstdint>

#include "evaluation/network/network.h"

struct NnueFileLayers {
    std::int32_t layer1_biases[NNUE_HIDDEN_SIZE];
    std::int8_t layer1_weights[NNUE_HIDDEN_SIZE][NNUE_INPUT_SIZE];
    std::int32_t layer2_biases[NNUE_HIDDEN_SIZE];
    std::int8_t layer2_weights[NNUE_HIDDEN_SIZE][NNUE_HIDDEN_SIZE];
    std::int32_t output_bias;
    std::int8_t output_weights[NNUE_HIDDEN_SIZE];
};

// Reads the layer stack of a file image (no checks).
void nnue_reference_read_layers(const unsigned char* file, NnueFileLayers* layers);

// The network output for two accumulators (side to move first). pair_distance
// 0 sums hidden layer 1 exactly; 32 or 64 adds each quadruple
// x[a]w[a] + x[a+1]w[a+1] + x[a+d]w[a+d] + x[a+d+1]w[a+d+1] (a even,
// a mod 2d < d) modulo 2^16 first.
int nnue_reference_layers(const NnueFileLayers& layers, const std::int16_t* stm_accumulator,
                          const std::int16_t* other_accumulator, int pair_distance);

// Fresh accumulator of one perspective straight from the file image's
// transformer, for the piece placement of position.
void nnue_reference_refresh(const unsigned char* file, const Position* position, int side,
                            std::int16_t accumulator[NNUE_HALF_SIZE]);
