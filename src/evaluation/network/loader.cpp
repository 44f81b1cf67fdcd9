// Network file loader: validation, the transformer block, the copy of every
// parameter into nnue_network, and the release.
#include <cstdlib>
#include <cstring>

#include "evaluation/network/layout.h"
#include "evaluation/network/network.h"
#include "system/files.h"

// Static storage starts zeroed, so loaded_path and transformer_biases are null before the first
// load; the functions below test both pointers.
NnueNetwork nnue_network;

namespace {

// Copies through memcpy because header words can sit at odd offsets, such as 189, where a direct
// 32-bit read would be misaligned.
std::uint32_t read_u32(const unsigned char* view, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, view + offset, sizeof value);
    return value;
}

NetworkLoadStatus load_network(const char* path, bool large_pages) {
    if (nnue_network.loaded_path) {
        // Only the path text is compared, so a file rewritten under the same name is not read
        // again.
        if (std::strcmp(nnue_network.loaded_path, path) == 0) return NETWORK_LOADED;
        std::free(nnue_network.loaded_path);
        // Cleared before the new file is tried, so each failure return below leaves no path
        // recorded and a retry of the old name reads it afresh.
        nnue_network.loaded_path = nullptr;
    }

    FileHandle file = file_open_read(path);
    // A bare file name that is not in the working directory is looked for
    // beside the program, where the default network is kept; a match runner
    // seldom starts the engine in its own directory.
    if (file == INVALID_FILE_HANDLE && !std::strchr(path, '/')) file = file_open_beside_program(path);
    if (file == INVALID_FILE_HANDLE) return NETWORK_NOT_READ;
    MappingHandle mapping = 0;
    const auto* view = static_cast<const unsigned char*>(file_map(file, &mapping));
    // The size must be taken while the handle is open; the mapped view stays in use after the
    // close.
    std::uint64_t size = file_size(file);
    file_close(file);

    // Checked before any parameter is overwritten, so a rejected file leaves the earlier weights
    // in memory, although loaded_path is already null.
    if (!nnue_network_file_valid(view, size)) {
        file_unmap(view, mapping);
        return NETWORK_NOT_READ;
    }
    if (!nnue_allocate_transformer_block(large_pages)) {
        file_unmap(view, mapping);
        return NETWORK_NO_MEMORY;
    }
    nnue_store_network(view);
    file_unmap(view, mapping);

    std::size_t length = std::strlen(path);
    nnue_network.loaded_path = static_cast<char*>(std::malloc(length + 1));
    // The new parameters are already in place here, but without a recorded path the load counts as
    // failed.
    if (!nnue_network.loaded_path) return NETWORK_NO_MEMORY;
    std::memcpy(nnue_network.loaded_path, path, length + 1);
    return NETWORK_LOADED;
}

}  // namespace

// The order of the tests matters: the null and exact size checks stop the chain before a header
// word is read, and the last word lies almost 21 million bytes into the view.
bool nnue_network_file_valid(const unsigned char* view, std::uint64_t size) {
    return view != nullptr && size == NNUE_FILE_SIZE &&
           read_u32(view, NNUE_OFFSET_VERSION) == NNUE_VERSION &&
           read_u32(view, NNUE_OFFSET_NETWORK_HASH) == NNUE_NETWORK_HASH &&
           read_u32(view, NNUE_OFFSET_DESCRIPTION_LENGTH) == NNUE_DESCRIPTION_LENGTH &&
           read_u32(view, NNUE_OFFSET_TRANSFORMER_HASH) == NNUE_TRANSFORMER_HASH &&
           read_u32(view, NNUE_OFFSET_LAYER_STACK_HASH) == NNUE_LAYER_STACK_HASH;
}

// The block has a fixed size and is reused by later loads, so large_pages matters only on the call
// that allocates it. A refused large-page request falls back to ordinary pages.
bool nnue_allocate_transformer_block(bool large_pages) {
    if (nnue_network.transformer_biases) return true;
    void* base = nullptr;
    if (large_pages) base = memory_alloc(NNUE_TRANSFORMER_BLOCK_SIZE, true, &nnue_network.transformer_block);
    if (!base) base = memory_alloc(NNUE_TRANSFORMER_BLOCK_SIZE, false, &nnue_network.transformer_block);
    if (!base) return false;
    nnue_network.transformer_biases = static_cast<std::int16_t*>(base);
    // The 256 biases take 512 bytes, the same gap as between file offsets 193 and 705, so a single
    // copy in nnue_store_network fills both arrays.
    nnue_network.transformer_weights = nnue_network.transformer_biases + NNUE_HALF_SIZE;
    return true;
}

void nnue_store_network(const unsigned char* view) {
    // The file's blocks start at odd offsets: everything is copied bytewise.
    std::memcpy(nnue_network.transformer_biases, view + NNUE_OFFSET_TRANSFORMER_BIASES,
                NNUE_TRANSFORMER_BLOCK_SIZE);
    std::memcpy(nnue_network.layer1_biases, view + NNUE_OFFSET_LAYER1_BIASES, sizeof nnue_network.layer1_biases);
    std::memcpy(nnue_network.layer2_biases, view + NNUE_OFFSET_LAYER2_BIASES, sizeof nnue_network.layer2_biases);
    std::memcpy(&nnue_network.output_layer_bias, view + NNUE_OFFSET_OUTPUT_BIAS, sizeof nnue_network.output_layer_bias);
    // Biases keep their file order; only the weights go through the build's own reordering, which
    // must match its kernels.
    nnue_store_layer_weights(view + NNUE_OFFSET_LAYER1_WEIGHTS, view + NNUE_OFFSET_LAYER2_WEIGHTS,
                             view + NNUE_OFFSET_OUTPUT_WEIGHTS);
}

#if defined(KORVEL_BUILD_AVX512)
NetworkLoadStatus nnue_load_network_avx512(const char* path, bool large_pages) {
    return load_network(path, large_pages);
}
#elif defined(KORVEL_BUILD_SSE41)
NetworkLoadStatus nnue_load_network_sse41(const char* path, bool large_pages) {
    return load_network(path, large_pages);
}
#else
NetworkLoadStatus nnue_load_network(const char* path, bool large_pages) {
    return load_network(path, large_pages);
}
#endif

// A non-null transformer_biases marks the block as present. Clearing it makes a second release do
// nothing and lets the next nnue_allocate_transformer_block call allocate again.
void nnue_release_network() {
    if (!nnue_network.transformer_biases) return;
    memory_free(&nnue_network.transformer_block);
    nnue_network.transformer_biases = nullptr;
    nnue_network.transformer_weights = nullptr;
}
