// Builders of complete network files in memory (NNUE_FILE_SIZE bytes, the
// loader's format). Used by the network-file writer in tools/ and by the
// tests; the engine itself never writes a network.
#pragma once

#include <cstdint>

#include "evaluation/network/network.h"

// Header words and a description padded with blanks; every parameter 0.
void nnue_image_zero(unsigned char* image, const char* description);

// Seeded random parameters: transformer biases and weights uniform in
// [-transformer_range, transformer_range], every layer weight uniform in
// [-weight_range, weight_range] (at most 128, giving all byte values), the
// layer biases uniform in [-bias_range, bias_range].
void nnue_image_random(unsigned char* image, std::uint64_t seed, int transformer_range, int weight_range,
                       std::int32_t bias_range);

// Every accumulator equals the transformer biases: 127 at the inputs a, a + 1,
// a + d, a + d + 1 of each perspective (a = 0, d = pair_distance) and 0
// elsewhere; hidden-layer-1 row 0 weighs those inputs with 127, row 1 with
// -128, so that one 16-bit quadruple of a build pairing inputs d apart wraps
// (64,516 and -65,024), while exact sums and the other pairing do not.
// Hidden layer 2 and the output pass rows 0 and 1 on with opposite signs.
void nnue_image_wrap(unsigned char* image, int pair_distance);

// The piece-square test network (the first default network): each perspective's accumulator spreads the
// piece-square values of the hand-written evaluation (material included, the
// mean of middlegame and endgame) of that side's own men over its 256 sums;
// the layers output the difference, side to move minus opponent.
void nnue_image_piece_square(unsigned char* image);

// Little-endian stores of the parameter kinds at a file offset.
void nnue_image_put_u32(unsigned char* image, std::size_t offset, std::uint32_t value);
void nnue_image_put_i16(unsigned char* image, std::size_t offset, std::int16_t value);
