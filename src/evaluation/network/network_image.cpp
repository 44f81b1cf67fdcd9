// Builders of complete network files in memory (see network_image.h).
#include "evaluation/network/network_image.h"

#include <cstring>

#include "board/position.h"

namespace {

// Draws from -range to range inclusive: for range 3 the remainder modulo 7 is 0 to 6, shifted to
// -3 to 3. A range of zero or less returns 0 without advancing the state.
std::int64_t uniform(std::uint64_t* state, std::int64_t range) {
    if (range <= 0) return 0;
    return std::int64_t(prng_next(state) % std::uint64_t(2 * range + 1)) - range;
}

void put_i32(unsigned char* image, std::size_t offset, std::int32_t value) {
    nnue_image_put_u32(image, offset, std::uint32_t(value));
}

void put_i8(unsigned char* image, std::size_t offset, int value) { image[offset] = static_cast<unsigned char>(value); }

// Each feature owns 256 consecutive 16-bit weights, so feature 1 starts at 705 + 512 = 1217.
std::size_t transformer_weight_offset(std::size_t feature, int j) {
    return NNUE_OFFSET_TRANSFORMER_WEIGHTS + 2 * (feature * NNUE_HALF_SIZE + std::size_t(j));
}

}  // namespace

// Writes the low byte first whatever the host's byte order or the offset's alignment: 0x7AF32F17
// becomes 17 2F F3 7A.
void nnue_image_put_u32(unsigned char* image, std::size_t offset, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) image[offset + b] = static_cast<unsigned char>(value >> (8 * b));
}

void nnue_image_put_i16(unsigned char* image, std::size_t offset, std::int16_t value) {
    // Going through the unsigned type keeps the bit pattern of negative values: -2 is stored as FE
    // FF.
    auto v = std::uint16_t(value);
    image[offset] = static_cast<unsigned char>(v);
    image[offset + 1] = static_cast<unsigned char>(v >> 8);
}

// Writes a header that nnue_network_file_valid accepts and leaves all parameters zero, so the
// other builders call it first and fill in only what they need. The image must have room for
// NNUE_FILE_SIZE bytes.
void nnue_image_zero(unsigned char* image, const char* description) {
    std::memset(image, 0, NNUE_FILE_SIZE);
    nnue_image_put_u32(image, NNUE_OFFSET_VERSION, NNUE_VERSION);
    nnue_image_put_u32(image, NNUE_OFFSET_NETWORK_HASH, NNUE_NETWORK_HASH);
    nnue_image_put_u32(image, NNUE_OFFSET_DESCRIPTION_LENGTH, NNUE_DESCRIPTION_LENGTH);
    std::size_t length = std::strlen(description);
    if (length > NNUE_DESCRIPTION_LENGTH) length = NNUE_DESCRIPTION_LENGTH;
    // The description field has a fixed length and no terminator: shorter text is padded with
    // spaces, longer text is cut.
    std::memset(image + NNUE_OFFSET_DESCRIPTION, ' ', NNUE_DESCRIPTION_LENGTH);
    std::memcpy(image + NNUE_OFFSET_DESCRIPTION, description, length);
    nnue_image_put_u32(image, NNUE_OFFSET_TRANSFORMER_HASH, NNUE_TRANSFORMER_HASH);
    nnue_image_put_u32(image, NNUE_OFFSET_LAYER_STACK_HASH, NNUE_LAYER_STACK_HASH);
}

// The image depends on the order of the draws as well as on the seed, so reordering these loops
// changes the network that a given seed produces.
void nnue_image_random(unsigned char* image, std::uint64_t seed, int transformer_range, int weight_range,
                       std::int32_t bias_range) {
    nnue_image_zero(image, "Talvik test network: seeded random parameters.");
    std::uint64_t state;
    // Setting the low bit keeps the seed nonzero; it also means that seeds 6 and 7 build the same
    // image.
    prng_seed(&state, seed | 1);
    for (int j = 0; j < NNUE_HALF_SIZE; ++j)
        nnue_image_put_i16(image, NNUE_OFFSET_TRANSFORMER_BIASES + 2 * j, std::int16_t(uniform(&state, transformer_range)));
    for (std::size_t f = 0; f < std::size_t(NNUE_FEATURE_COUNT); ++f)
        for (int j = 0; j < NNUE_HALF_SIZE; ++j)
            nnue_image_put_i16(image, transformer_weight_offset(f, j), std::int16_t(uniform(&state, transformer_range)));

    auto weight = [&] {
        std::int64_t w = uniform(&state, weight_range);
        // A weight_range above 127 is allowed, but the draws that do not fit a signed byte pile up
        // at -128 and 127.
        return int(w < -128 ? -128 : w > 127 ? 127 : w);
    };
    for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i) {
        put_i32(image, NNUE_OFFSET_LAYER1_BIASES + 4 * i, std::int32_t(uniform(&state, bias_range)));
        put_i32(image, NNUE_OFFSET_LAYER2_BIASES + 4 * i, std::int32_t(uniform(&state, bias_range)));
    }
    for (int i = 0; i < NNUE_HIDDEN_SIZE * NNUE_INPUT_SIZE; ++i) put_i8(image, NNUE_OFFSET_LAYER1_WEIGHTS + i, weight());
    for (int i = 0; i < NNUE_HIDDEN_SIZE * NNUE_HIDDEN_SIZE; ++i) put_i8(image, NNUE_OFFSET_LAYER2_WEIGHTS + i, weight());
    put_i32(image, NNUE_OFFSET_OUTPUT_BIAS, std::int32_t(uniform(&state, bias_range)));
    for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i) put_i8(image, NNUE_OFFSET_OUTPUT_WEIGHTS + i, weight());
}

// Makes a network whose value shows how hidden layer 1 adds. Transformer weights stay zero, so the
// biases alone set four inputs to 127 in any position. Row 0 totals 4 * 127 * 127 = 64516, which
// wraps to -1020 in 16 bits; row 1 totals -65024, which wraps to 512. Exact sums finish as 127 and
// 0, wrapped ones as 0 and 8.
void nnue_image_wrap(unsigned char* image, int pair_distance) {
    nnue_image_zero(image, "Talvik test network: 16-bit quadruple sums wrap.");
    const int d = pair_distance;
    const int lanes[4] = {0, 1, d, d + 1};
    for (int n : lanes) nnue_image_put_i16(image, NNUE_OFFSET_TRANSFORMER_BIASES + 2 * n, 127);
    for (int n : lanes) {
        put_i8(image, NNUE_OFFSET_LAYER1_WEIGHTS + n, 127);
        put_i8(image, NNUE_OFFSET_LAYER1_WEIGHTS + NNUE_INPUT_SIZE + n, -128);
    }
    // Weight 64 cancels the shift by 6, and 16 cancels the final division, so the network returns
    // output 0 minus output 1: 127 with exact sums, -8 with wrapped ones.
    put_i8(image, NNUE_OFFSET_LAYER2_WEIGHTS + 0, 64);
    put_i8(image, NNUE_OFFSET_LAYER2_WEIGHTS + NNUE_HIDDEN_SIZE + 1, 64);
    put_i8(image, NNUE_OFFSET_OUTPUT_WEIGHTS + 0, 16);
    put_i8(image, NNUE_OFFSET_OUTPUT_WEIGHTS + 1, -16);
}

void nnue_image_piece_square(unsigned char* image) {
    nnue_image_zero(image,
                    "Talvik piece-square test network: material and piece-square values of the hand-written evaluation "
                    "(mean of middlegame and endgame), side to move minus opponent.");
    init_piece_square_scores();

    // Transformer: the value V of an own man of type t on square s (seen from
    // the perspective's side, so s is already mirrored for black) is split
    // over the 256 sums, floor(V / 256) each and one more on V mod 256 sums
    // starting at a place that depends on the feature, so the sums stay
    // balanced. Biases 0; the king square plays no part.
    static const int OWN_TYPES[5] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
    // Static because the table takes 160 KB, a lot for a stack frame.
    static std::int16_t rows[5][64][NNUE_HALF_SIZE];
    for (int t = 0; t < 5; ++t)
        for (int s = 0; s < 64; ++s) {
            PackedScore v = psq_table[OWN_TYPES[t]][s];
            int value = (packed_mg(v) + packed_eg(v)) / 2;
            // Negative values are dropped: their remainder would be negative too, so the split
            // below would lose it.
            if (value < 0) value = 0;
            // The factor 101 is odd, so any 256 consecutive type and square numbers get different
            // starting places.
            int start = (t * 64 + s) * 101 % NNUE_HALF_SIZE;
            for (int j = 0; j < NNUE_HALF_SIZE; ++j) {
                int place = (j - start + NNUE_HALF_SIZE) % NNUE_HALF_SIZE;
                // A value of 600 gives 2 to each sum and one more to 88 of them: 512 + 88 = 600.
                rows[t][s][j] = std::int16_t(value / NNUE_HALF_SIZE + (place < value % NNUE_HALF_SIZE ? 1 : 0));
            }
        }
    for (int king = 0; king < 64; ++king)
        for (int t = 0; t < 5; ++t)
            for (int s = 0; s < 64; ++s) {
                // Only own men get weights. The opponent's men enter through the opponent's
                // accumulator, which layer 1 subtracts.
                std::size_t feature = std::size_t(FEATURE_SQUARES_PER_KING * king + s) + feature_piece_base[0][OWN_TYPES[t]];
                for (int j = 0; j < NNUE_HALF_SIZE; ++j)
                    nnue_image_put_i16(image, transformer_weight_offset(feature, j), rows[t][s][j]);
            }

    // Hidden layer 1: for each group g of 16 sums, d = own minus opponent's
    // sum of the group; output 2g is round(d / 16) clipped, output 2g + 1
    // round(-d / 16) clipped.
    constexpr int GROUP = 16;
    // Two outputs of opposite sign are needed because a finished layer clips negatives to 0. For d
    // = 100, the first gives (400 + 32) >> 6 = 6 and the second 0. With inputs of at most 127, d
    // cannot exceed 2032, which gives exactly 127, so a group of 16 just fits the clip.
    for (int g = 0; g < NNUE_HIDDEN_SIZE / 2; ++g)
        for (int n = GROUP * g; n < GROUP * (g + 1); ++n)
            for (int sign = 0; sign < 2; ++sign) {
                std::size_t row = NNUE_OFFSET_LAYER1_WEIGHTS + std::size_t(NNUE_INPUT_SIZE) * (2 * g + sign);
                put_i8(image, row + n, sign ? -4 : 4);
                put_i8(image, row + NNUE_HALF_SIZE + n, sign ? 4 : -4);
            }
    // Hidden layer 2 passes each output on, times 127 / 64, rounded.
    for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i) {
        // 32 is half of the 64 that the shift by 6 divides by, which turns rounding down into
        // rounding to nearest.
        put_i32(image, NNUE_OFFSET_LAYER1_BIASES + 4 * i, 32);
        put_i32(image, NNUE_OFFSET_LAYER2_BIASES + 4 * i, 32);
        // The weights lie on the diagonal, so outputs do not mix. Layer 1 outputs of 64 or more
        // already reach the clip at 127 here, which caps what one group can contribute.
        put_i8(image, NNUE_OFFSET_LAYER2_WEIGHTS + std::size_t(NNUE_HIDDEN_SIZE) * i + i, 127);
        // Even outputs count for the side to move and odd ones against it. The d = 100 above goes
        // 6, then (762 + 32) >> 6 = 12, then 12 * 127 / 16 = 95.
        put_i8(image, NNUE_OFFSET_OUTPUT_WEIGHTS + i, i % 2 ? -127 : 127);
    }
    // Output: the sum of the groups' differences, about 0.98 times the
    // difference of the two sides' values.
    put_i32(image, NNUE_OFFSET_OUTPUT_BIAS, 0);
}
