// The network evaluation: the file format of "flipped HalfKP 256x2-32-32-1"
// networks, the one process-wide parameter record, the loader, the feature
// accumulators and the inference kernels of each build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/memory.h"

struct Position;
struct ChangedPieces;

// ---------------------------------------------------------------------------
// File format (little-endian, every offset fixed)

constexpr std::uint64_t NNUE_FILE_SIZE = 21022697;
constexpr std::uint32_t NNUE_VERSION = 0x7AF32F17;
constexpr std::uint32_t NNUE_NETWORK_HASH = 0x3E5AA6EE;
constexpr std::uint32_t NNUE_DESCRIPTION_LENGTH = 177;
constexpr std::uint32_t NNUE_TRANSFORMER_HASH = 0x5D69D7B8;
constexpr std::uint32_t NNUE_LAYER_STACK_HASH = 0x63337156;

constexpr int NNUE_HALF_SIZE = 256;
constexpr int NNUE_HIDDEN_SIZE = 32;
constexpr int NNUE_INPUT_SIZE = 2 * NNUE_HALF_SIZE;
constexpr int NNUE_FEATURE_COUNT = 41024;
constexpr int NNUE_LAYER_SHIFT = 6;
constexpr int NNUE_OUTPUT_DIVISOR = 16;

constexpr std::size_t NNUE_OFFSET_VERSION = 0;
constexpr std::size_t NNUE_OFFSET_NETWORK_HASH = 4;
constexpr std::size_t NNUE_OFFSET_DESCRIPTION_LENGTH = 8;
constexpr std::size_t NNUE_OFFSET_DESCRIPTION = 12;
constexpr std::size_t NNUE_OFFSET_TRANSFORMER_HASH = 189;
constexpr std::size_t NNUE_OFFSET_TRANSFORMER_BIASES = 193;
constexpr std::size_t NNUE_OFFSET_TRANSFORMER_WEIGHTS = 705;
constexpr std::size_t NNUE_OFFSET_LAYER_STACK_HASH = 21004993;
constexpr std::size_t NNUE_OFFSET_LAYER1_BIASES = 21004997;
constexpr std::size_t NNUE_OFFSET_LAYER1_WEIGHTS = 21005125;
constexpr std::size_t NNUE_OFFSET_LAYER2_BIASES = 21021509;
constexpr std::size_t NNUE_OFFSET_LAYER2_WEIGHTS = 21021637;
constexpr std::size_t NNUE_OFFSET_OUTPUT_BIAS = 21022661;
constexpr std::size_t NNUE_OFFSET_OUTPUT_WEIGHTS = 21022665;

// Transformer biases followed directly by the transformer weights.
constexpr std::size_t NNUE_TRANSFORMER_BLOCK_SIZE =
    sizeof(std::int16_t) * NNUE_HALF_SIZE * (1 + std::size_t(NNUE_FEATURE_COUNT));

// ---------------------------------------------------------------------------
// Loaded parameters

struct NnueNetwork {
    MemoryAllocation transformer_block;
    std::int16_t* transformer_biases;   // [256], null until the first successful load
    std::int16_t* transformer_weights;  // [41024][256], file layout
    alignas(64) std::int32_t layer1_biases[NNUE_HIDDEN_SIZE];
#if defined(KORVEL_BUILD_SSE41)
    // Input-major 16-bit weights for the sparse kernels.
    alignas(64) std::int16_t layer1_weights_by_input[NNUE_INPUT_SIZE][NNUE_HIDDEN_SIZE];
    alignas(64) std::int32_t layer2_biases[NNUE_HIDDEN_SIZE];
    alignas(64) std::int16_t layer2_weights_by_input[NNUE_HIDDEN_SIZE][NNUE_HIDDEN_SIZE];
    alignas(64) std::int32_t output_layer_bias;
    alignas(64) std::int16_t output_layer_weights[NNUE_HIDDEN_SIZE];
#else
    // Byte weights at the positions the build's kernels read them from.
    alignas(64) std::int8_t layer1_weights[NNUE_HIDDEN_SIZE * NNUE_INPUT_SIZE];
    alignas(64) std::int32_t layer2_biases[NNUE_HIDDEN_SIZE];
    alignas(64) std::int8_t layer2_weights[NNUE_HIDDEN_SIZE * NNUE_HIDDEN_SIZE];
    alignas(64) std::int32_t output_layer_bias;
    alignas(64) std::int8_t output_layer_weights[NNUE_HIDDEN_SIZE];
#endif
    char* loaded_path;  // heap copy of the EvalFile text of the last successful load
};

extern NnueNetwork nnue_network;

// How hidden layer 1 of this build adds its products: 0 for exact 32-bit sums,
// otherwise the distance between the two input pairs of one 16-bit quadruple sum.
#if defined(KORVEL_BUILD_AVX2)
constexpr int NNUE_HIDDEN1_PAIR_DISTANCE = 32;
#elif defined(KORVEL_BUILD_AVX512)
constexpr int NNUE_HIDDEN1_PAIR_DISTANCE = 64;
#else
constexpr int NNUE_HIDDEN1_PAIR_DISTANCE = 0;
#endif

// ---------------------------------------------------------------------------
// Loader (runs on the command-loop thread only)

// True when the mapped file has the exact size and the five header words.
bool nnue_network_file_valid(const unsigned char* view, std::uint64_t size);
// Makes the transformer block once (large pages first when asked); false when
// no memory could be had.
bool nnue_allocate_transformer_block(bool large_pages);
// Copies every parameter of a valid file image into nnue_network, the layer
// weights in this build's layout. The transformer block must exist.
void nnue_store_network(const unsigned char* view);

// What nnue_load_network did.
enum NetworkLoadStatus {
    NETWORK_LOADED,     // read now, or the file of that name was loaded already
    NETWORK_NOT_READ,   // missing, unreadable, or not a network of this format
    NETWORK_NO_MEMORY,  // the parameters found no room
};

// Reads the network file at path (a bare name not in the working directory
// is looked for beside the program) unless it is the one loaded; the
// transformer block goes on large pages when asked. After a failure no file
// counts as loaded (loaded_path is null); the caller decides what follows.
#if defined(KORVEL_BUILD_AVX512)
NetworkLoadStatus nnue_load_network_avx512(const char* path, bool large_pages);
inline NetworkLoadStatus nnue_load_network(const char* path, bool large_pages) {
    return nnue_load_network_avx512(path, large_pages);
}
#elif defined(KORVEL_BUILD_SSE41)
NetworkLoadStatus nnue_load_network_sse41(const char* path, bool large_pages);
inline NetworkLoadStatus nnue_load_network(const char* path, bool large_pages) {
    return nnue_load_network_sse41(path, large_pages);
}
#else
NetworkLoadStatus nnue_load_network(const char* path, bool large_pages);
#endif
void nnue_release_network();

// ---------------------------------------------------------------------------
// Features and accumulators

constexpr int FEATURE_SQUARES_PER_KING = 641;
constexpr int FEATURE_LIST_CAPACITY = 30;
extern const std::uint32_t feature_piece_base[2][16];

struct FeatureList {
    std::uint32_t count;
    std::uint32_t index[FEATURE_LIST_CAPACITY];
};

// Feature index of piece code m on square s for the perspective side, whose
// king stands on king_square.
inline std::uint32_t nnue_feature_index(int side, int king_square, int s, int m) {
    int flip = side == 0 ? 0 : 56;
    return std::uint32_t(FEATURE_SQUARES_PER_KING * (king_square ^ flip) + (s ^ flip)) +
           feature_piece_base[side][m];
}

// Appends the feature indices that the changes of one record remove and add,
// kings excluded, for the perspective's king square in the current position.
void nnue_append_feature_changes(const Position* position, int perspective, const ChangedPieces& changes,
                                 FeatureList* removed, FeatureList* added);
// Brings accumulator[perspective] of the current record up to date.
void nnue_update_accumulator(Position* position, int perspective);

// ---------------------------------------------------------------------------
// Inference

// The three small layers on two accumulators (side to move first), each 256
// values aligned to 64 bytes; the kernels of this build.
int nnue_evaluate_layers(const std::int16_t* stm_accumulator, const std::int16_t* other_accumulator);

#if defined(KORVEL_BUILD_AVX512)
int nnue_compute_value_avx512(Position* position);
inline int nnue_compute_value(Position* position) { return nnue_compute_value_avx512(position); }
#elif defined(KORVEL_BUILD_SSE41)
int nnue_compute_value_sse41(Position* position);
inline int nnue_compute_value(Position* position) { return nnue_compute_value_sse41(position); }
#elif defined(KORVEL_BUILD_AVX2)
int nnue_compute_value_avx2(Position* position);
inline int nnue_compute_value(Position* position) { return nnue_compute_value_avx2(position); }
#else
int nnue_compute_value(Position* position);
#endif
