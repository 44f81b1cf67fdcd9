// The build's inference kernels against the scalar reference, which reads the
// weights in file order: random networks and accumulators, the crafted
// 16-bit wrap networks and the saturation edges of each layer.
#include <cstring>

#include "network_fixture.h"

using namespace network_test;

namespace {

std::int16_t random_value(std::uint64_t* state, int low, int high) {
    return std::int16_t(low + int(prng_next(state) % std::uint64_t(high - low + 1)));
}

void fill_random(Accumulator* a, std::uint64_t* state, int low, int high) {
    for (auto& v : a->values) v = random_value(state, low, high);
}

int kernel_value(const Accumulator& stm, const Accumulator& other) {
    return nnue_evaluate_layers(stm.values, other.values);
}

class KernelTest : public ::testing::Test {
protected:
    NetworkImage net;
};

struct RandomCase {
    std::uint64_t seed;
    int weight_range;      // 128: every byte value; 64: no 16-bit sum can wrap
    std::int32_t bias_range;
    int input_low, input_high;
};

// Many accumulators per network: clipping at 0 and 127, wraps where the build
// adds in 16 bits, saturation of the layer sums.
TEST_F(KernelTest, RandomNetworksMatchTheReferenceOfThisBuild) {
    const RandomCase cases[] = {
        {11, 128, 20000, -60, 200},   // all weight bytes, inputs mostly within 0..127
        {12, 128, 2000000, -300, 300},
        {13, 128, 2147483647, -32768, 32767},  // biases over the whole 32-bit range
        {14, 64, 50000, -20, 140},
        {15, 8, 500, 0, 127},
    };
    for (const RandomCase& c : cases) {
        nnue_image_random(net.bytes.data(), c.seed, 16, c.weight_range, c.bias_range);
        net.install();
        std::uint64_t state = c.seed * 7919;
        for (int round = 0; round < 300; ++round) {
            Accumulator stm, other;
            fill_random(&stm, &state, c.input_low, c.input_high);
            fill_random(&other, &state, c.input_low, c.input_high);
            int expected = nnue_reference_layers(net.layers, stm.values, other.values, NNUE_HIDDEN1_PAIR_DISTANCE);
            ASSERT_EQ(kernel_value(stm, other), expected) << "seed " << c.seed << " round " << round;
            if (c.weight_range <= 64) {  // no wrap possible: every build gives the exact value
                ASSERT_EQ(expected, nnue_reference_layers(net.layers, stm.values, other.values, 0));
            }
        }
    }
}

// Inputs 127 on a, a + 1, a + d, a + d + 1 with weights 127 (row 0) and -128
// (row 1): exact sums give 127 - 0; a build pairing inputs d apart counts
// 64,516 as -1,020 (y1 0) and -65,024 as 512 (y1 8), giving 0 - 8.
TEST_F(KernelTest, CraftedQuadruplesWrapOnlyInTheBuildThatPairsThem) {
    for (int distance : {32, 64}) {
        nnue_image_wrap(net.bytes.data(), distance);
        net.install();
        Accumulator stm, other;
        std::memcpy(stm.values, nnue_network.transformer_biases, sizeof stm.values);
        std::memcpy(other.values, nnue_network.transformer_biases, sizeof other.values);
        int expected = NNUE_HIDDEN1_PAIR_DISTANCE == distance ? -8 : 127;
        EXPECT_EQ(kernel_value(stm, other), expected) << "pair distance " << distance;
        EXPECT_EQ(nnue_reference_layers(net.layers, stm.values, other.values, distance), -8);
        EXPECT_EQ(nnue_reference_layers(net.layers, stm.values, other.values, 0), 127);
        EXPECT_EQ(nnue_reference_layers(net.layers, stm.values, other.values, 96 - distance), 127);
    }
}

// The same four inputs side by side (0, 1, 2, 3) form two quadruples in every
// build and never wrap.
TEST_F(KernelTest, AdjacentInputsNeverWrap) {
    nnue_image_zero(net.bytes.data(), "adjacent");
    for (int n = 0; n < 4; ++n) {
        nnue_image_put_i16(net.bytes.data(), NNUE_OFFSET_TRANSFORMER_BIASES + 2 * n, 127);
        net.bytes[NNUE_OFFSET_LAYER1_WEIGHTS + n] = 127;
    }
    net.bytes[NNUE_OFFSET_LAYER2_WEIGHTS] = 64;
    net.bytes[NNUE_OFFSET_OUTPUT_WEIGHTS] = 16;
    net.install();
    Accumulator stm, other;
    std::memcpy(stm.values, nnue_network.transformer_biases, sizeof stm.values);
    std::memset(other.values, 0, sizeof other.values);
    EXPECT_EQ(kernel_value(stm, other), 127);
}

// A network whose layers are zero except for biases: each hidden-layer-1
// output is read alone through an identity second layer and an output weight
// of 16, so the value is y1 itself.
TEST_F(KernelTest, HiddenLayerOneFinishesAsSaturateShiftAndClamp) {
    const struct {
        std::int32_t sum;
        int y1;
    } cases[] = {{63, 0}, {64, 1}, {8127, 126}, {8128, 127}, {100000, 127}, {-1, 0},
                 {-100000, 0}, {2147483647, 127}, {-2147483647 - 1, 0}, {130, 2}};
    nnue_image_zero(net.bytes.data(), "layer one edges");
    for (int i = 0; i < 10; ++i)
        nnue_image_put_u32(net.bytes.data(), NNUE_OFFSET_LAYER1_BIASES + 4 * i, std::uint32_t(cases[i].sum));
    for (int i = 0; i < NNUE_HIDDEN_SIZE; ++i) net.bytes[NNUE_OFFSET_LAYER2_WEIGHTS + 33 * i] = 64;
    Accumulator zero_acc;
    std::memset(zero_acc.values, 0, sizeof zero_acc.values);
    for (int i = 0; i < 10; ++i) {
        std::memset(&net.bytes[NNUE_OFFSET_OUTPUT_WEIGHTS], 0, NNUE_HIDDEN_SIZE);
        net.bytes[NNUE_OFFSET_OUTPUT_WEIGHTS + i] = 16;
        net.install();
        EXPECT_EQ(kernel_value(zero_acc, zero_acc), cases[i].y1) << "sum " << cases[i].sum;
    }
}

// The output sum divided by 16 truncates toward zero.
TEST_F(KernelTest, OutputDividesTruncatingTowardZero) {
    const struct {
        std::int32_t t;
        int value;
    } cases[] = {{-17, -1}, {-15, 0}, {17, 1}, {31, 1}, {-31, -1}, {-16, -1}, {0, 0}, {-2147483647 - 1, -134217728}};
    nnue_image_zero(net.bytes.data(), "output edges");
    Accumulator zero_acc;
    std::memset(zero_acc.values, 0, sizeof zero_acc.values);
    for (const auto& c : cases) {
        nnue_image_put_u32(net.bytes.data(), NNUE_OFFSET_OUTPUT_BIAS, std::uint32_t(c.t));
        net.install();
        EXPECT_EQ(kernel_value(zero_acc, zero_acc), c.value) << "t " << c.t;
    }
}

// Accumulator values clip to 0..127: 300 acts as 127, -5 as 0; the side to
// move's half comes first.
TEST_F(KernelTest, InputsClipAndTheSideToMoveComesFirst) {
    nnue_image_zero(net.bytes.data(), "clipping");
    net.bytes[NNUE_OFFSET_LAYER1_WEIGHTS + 5] = 64;                       // y1[0] = x[5]
    net.bytes[NNUE_OFFSET_LAYER1_WEIGHTS + NNUE_INPUT_SIZE + 256 + 5] = 64;  // y1[1] = x[256 + 5]
    net.bytes[NNUE_OFFSET_LAYER2_WEIGHTS] = 64;
    net.bytes[NNUE_OFFSET_LAYER2_WEIGHTS + 33] = 64;
    net.bytes[NNUE_OFFSET_OUTPUT_WEIGHTS] = 16;
    net.bytes[NNUE_OFFSET_OUTPUT_WEIGHTS + 1] = static_cast<unsigned char>(-32);
    net.install();
    Accumulator a, b;
    std::memset(a.values, 0, sizeof a.values);
    std::memset(b.values, 0, sizeof b.values);
    const struct {
        std::int16_t stm, other;
        int value;
    } cases[] = {{300, 0, 127}, {-5, 0, 0}, {50, 0, 50}, {0, 40, -80}, {127, -5, 127}, {100, 300, 100 - 254}};
    for (const auto& c : cases) {
        a.values[5] = c.stm;
        b.values[5] = c.other;
        EXPECT_EQ(kernel_value(a, b), c.value) << c.stm << " " << c.other;
        EXPECT_EQ(nnue_reference_layers(net.layers, a.values, b.values, NNUE_HIDDEN1_PAIR_DISTANCE), c.value);
    }
}

// With every accumulator at or below 0 the value depends on the biases alone.
TEST_F(KernelTest, NonPositiveAccumulatorsLeaveOnlyTheBiases) {
    nnue_image_random(net.bytes.data(), 99, 16, 128, 30000);
    net.install();
    Accumulator a, b, zero_acc;
    std::uint64_t state = 5;
    fill_random(&a, &state, -32768, 0);
    fill_random(&b, &state, -32768, 0);
    std::memset(zero_acc.values, 0, sizeof zero_acc.values);
    EXPECT_EQ(kernel_value(a, b), kernel_value(zero_acc, zero_acc));
    EXPECT_EQ(kernel_value(a, b), nnue_reference_layers(net.layers, zero_acc.values, zero_acc.values, 0));
}

#if defined(KORVEL_BUILD_SSE41)
// The 16-bit input-major layout: sign extension and the documented offsets.
TEST_F(KernelTest, SixteenBitLayoutSignExtendsFileBytes) {
    nnue_image_zero(net.bytes.data(), "layout");
    net.bytes[21005637] = 0x80;  // output 1, input 0
    net.bytes[21021508] = 0xFF;  // output 31, input 511
    net.bytes[NNUE_OFFSET_LAYER2_WEIGHTS + 32 * 3 + 7] = 0x7F;
    net.bytes[NNUE_FILE_SIZE - 1] = 0xFF;
    net.install();
    EXPECT_EQ(nnue_network.layer1_weights_by_input[0][1], -128);
    EXPECT_EQ(nnue_network.layer1_weights_by_input[511][31], -1);
    EXPECT_EQ(nnue_network.layer2_weights_by_input[7][3], 127);
    EXPECT_EQ(nnue_network.output_layer_weights[31], -1);
}
#else
// Each weight array holds exactly the file's bytes, permuted.
TEST_F(KernelTest, StoredWeightsArePermutationsOfTheFileRows) {
    nnue_image_random(net.bytes.data(), 3, 1, 128, 10);
    net.install();
    auto histogram_equal = [](const std::int8_t* stored, const unsigned char* file, int n) {
        int counts[256] = {};
        for (int i = 0; i < n; ++i) ++counts[static_cast<unsigned char>(stored[i])];
        for (int i = 0; i < n; ++i) --counts[file[i]];
        for (int c : counts)
            if (c != 0) return false;
        return true;
    };
    EXPECT_TRUE(histogram_equal(nnue_network.layer1_weights, &net.bytes[NNUE_OFFSET_LAYER1_WEIGHTS], 16384));
    EXPECT_TRUE(histogram_equal(nnue_network.layer2_weights, &net.bytes[NNUE_OFFSET_LAYER2_WEIGHTS], 1024));
    EXPECT_TRUE(histogram_equal(nnue_network.output_layer_weights, &net.bytes[NNUE_OFFSET_OUTPUT_WEIGHTS], 32));
    EXPECT_EQ(0, std::memcmp(nnue_network.layer1_biases, &net.bytes[NNUE_OFFSET_LAYER1_BIASES], 128));
    EXPECT_EQ(0, std::memcmp(nnue_network.transformer_biases, &net.bytes[NNUE_OFFSET_TRANSFORMER_BIASES],
                             NNUE_TRANSFORMER_BLOCK_SIZE));
}
#endif

}  // namespace
