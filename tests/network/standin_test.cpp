// The korvel-avx512 and korvel-vnni kernel sources compiled into the avx2
// test program against lane-exact AVX2 stand-ins of their 512-bit operations
// and of the byte dot product, so that processors without AVX-512 check them
// against the scalar reference too.
#if defined(KORVEL_BUILD_AVX2)

#define KORVEL_AVX512_STANDIN 1
#include <cstring>

#include "evaluation/network/kernels_256.h"
#include "evaluation/network/layout.h"
#include "evaluation/network/simd512.h"
#include "network_fixture.h"

namespace standin_avx512 {
#include "builds/avx512/network_avx512.cpp"
}
namespace standin_vnni {
#include "evaluation/network/inference_vnni.cpp"
}

using namespace network_test;

namespace {

// One kernel under test: the distance its 16-bit sums pair inputs at, the function that lays out
// the layer weights and the function that evaluates them. The two functions must agree on the
// weight layout.
struct StandinCase {
    const char* name;
    int pair_distance;
    void (*store)(const unsigned char*, const unsigned char*, const unsigned char*);
    int (*layers)(const std::int16_t*, const std::int16_t*);
};

// The unqualified store in the vnni row is the one this test program links globally, not one from
// standin_vnni. Distance 0 makes the reference use exact sums.
const StandinCase STANDINS[] = {
    {"avx512", 64, standin_avx512::nnue_store_layer_weights, standin_avx512::nnue_evaluate_layers},
    {"vnni", 0, nnue_store_layer_weights, standin_vnni::nnue_evaluate_layers},
};

class StandinKernel : public ::testing::TestWithParam<StandinCase> {
protected:
    NetworkImage net;

    // The order matters: net.install() fills the whole network record and the reference's layers,
    // then the case's store rewrites the layer weights in the layout its kernel reads.
    void install() {
        net.install();
        GetParam().store(&net.bytes[NNUE_OFFSET_LAYER1_WEIGHTS], &net.bytes[NNUE_OFFSET_LAYER2_WEIGHTS],
                         &net.bytes[NNUE_OFFSET_OUTPUT_WEIGHTS]);
    }
};

// The name becomes part of the test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Kernels, StandinKernel, ::testing::ValuesIn(STANDINS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(StandinKernel, RandomNetworksMatchTheReference) {
    for (std::uint64_t seed : {21u, 22u}) {
        nnue_image_random(net.bytes.data(), seed, 16, 128, seed == 21 ? 20000 : 2147483647);
        install();
        std::uint64_t state = seed;
        for (int round = 0; round < 300; ++round) {
            Accumulator stm, other;
            for (int j = 0; j < NNUE_HALF_SIZE; ++j) {
                // The range is -100 to 300, so inputs clip at both 0 and 127. The cast to int
                // comes before the subtraction to keep it signed.
                stm.values[j] = std::int16_t(int(prng_next(&state) % 401) - 100);
                other.values[j] = std::int16_t(int(prng_next(&state) % 401) - 100);
            }
            ASSERT_EQ(GetParam().layers(stm.values, other.values),
                      nnue_reference_layers(net.layers, stm.values, other.values, GetParam().pair_distance))
                << "seed " << seed << " round " << round;
        }
    }
}

TEST_P(StandinKernel, CraftedWrapNetworks) {
    for (int distance : {32, 64}) {
        nnue_image_wrap(net.bytes.data(), distance);
        install();
        Accumulator acc;
        std::memcpy(acc.values, nnue_network.transformer_biases, sizeof acc.values);
        // The avx512 row gives 127 at distance 32 and -8 at 64; vnni gives 127 for both.
        EXPECT_EQ(GetParam().layers(acc.values, acc.values), GetParam().pair_distance == distance ? -8 : 127);
    }
}

}  // namespace

#endif
