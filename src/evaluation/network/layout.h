// Where the loader puts the hidden-layer and output weights in memory. The
// file keeps them row-major (output, then input); every kernel reads them at
// positions that match the byte order its saturating packs produce.
#pragma once

#include <cstddef>
#include <cstdint>

// One bit of a stored index and the bit of the file index it is taken from.
struct IndexBitSource {
    int stored_bit;
    int file_bit;
};

// Stored index of file index i; bits that no entry names keep their place.
constexpr unsigned nnue_permuted_index(unsigned i, const IndexBitSource* sources, int count) {
    unsigned named = 0;
    for (int k = 0; k < count; ++k) named |= 1u << sources[k].stored_bit;
    unsigned stored = i & ~named;
    for (int k = 0; k < count; ++k) stored |= ((i >> sources[k].file_bit) & 1u) << sources[k].stored_bit;
    return stored;
}

// dst[P(i)] = src[i] for the n weights of one array.
inline void nnue_store_permuted(std::int8_t* dst, const unsigned char* src, unsigned n,
                                const IndexBitSource* sources, int count) {
    for (unsigned i = 0; i < n; ++i) dst[nnue_permuted_index(i, sources, count)] = std::int8_t(src[i]);
}

// The build's copy of the three weight arrays from their file blocks.
void nnue_store_layer_weights(const unsigned char* layer1, const unsigned char* layer2,
                              const unsigned char* output);
