// Shared helpers of the network tests: file images held in memory and put
// into the engine's network record as the loader would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "support/board_tables.h"
#include "evaluation/network/network.h"
#include "evaluation/network/network_image.h"
#include "evaluation/network/reference.h"

namespace network_test {

// A file image with its layer stack read back in file order.
struct NetworkImage {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(NNUE_FILE_SIZE);
    NnueFileLayers layers{};

    void read_layers() { nnue_reference_read_layers(bytes.data(), &layers); }
    // Copies the image into nnue_network the way the loader does.
    void install() {
        ASSERT_TRUE(nnue_network_file_valid(bytes.data(), bytes.size()));
        ASSERT_TRUE(nnue_allocate_transformer_block(false));
        nnue_store_network(bytes.data());
        read_layers();
    }
};

// 256 values aligned like the accumulators of a ply record.
struct alignas(64) Accumulator {
    std::int16_t values[NNUE_HALF_SIZE];
};

}  // namespace network_test
