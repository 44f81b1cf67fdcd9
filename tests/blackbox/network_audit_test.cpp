// Positive checks of the network kernels in the object files: korvel-vnni
// really uses the byte dot product, korvel-avx512 really uses 512-bit
// registers and never the dot product it must not need.
#include <gtest/gtest.h>

#include <string>

#include "blackbox/instruction_audit.h"

namespace {

struct KernelUse {
    std::size_t dot_products = 0;   // vpdpbusd
    std::size_t zmm_operands = 0;   // instructions naming a 512-bit register
};

KernelUse kernel_use(const std::string& build, const std::string& object_part) {
    KernelUse use;
    bool ok = false;
    for (const korvel_test::Instruction& i : korvel_test::disassemble_library(build, &ok)) {
        if (i.object.find(object_part) == std::string::npos) continue;
        if (i.mnemonic.rfind("vpdpbusd", 0) == 0) ++use.dot_products;
        if (i.text.find("%zmm") != std::string::npos) ++use.zmm_operands;
    }
    EXPECT_TRUE(ok) << "objdump failed on korvel_" << build;
    return use;
}

TEST(NetworkKernelAudit, VnniLayersUseTheByteDotProduct) {
    if (korvel_test::library_objects("vnni").empty()) GTEST_SKIP() << "korvel_vnni not built";
    EXPECT_GT(kernel_use("vnni", "inference_vnni").dot_products, 0u);
}

TEST(NetworkKernelAudit, Avx512KernelsUse512BitRegistersAndNoDotProduct) {
    if (korvel_test::library_objects("avx512").empty()) GTEST_SKIP() << "korvel_avx512 not built";
    KernelUse layers = kernel_use("avx512", "network_avx512");
    EXPECT_GT(layers.zmm_operands, 0u);
    EXPECT_EQ(layers.dot_products, 0u);
    EXPECT_GT(kernel_use("avx512", "accumulator").zmm_operands, 0u);
    EXPECT_EQ(kernel_use("avx512", "").dot_products, 0u);
}

}  // namespace
