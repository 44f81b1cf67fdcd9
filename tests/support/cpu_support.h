// Test-harness check of what the processor running the tests can execute.
// Only the tests look at the processor; the engine never does.
#pragma once

#include <string>

namespace korvel_test {

struct CpuFeatures {
    bool popcnt, bmi2, avx2, avx512f, avx512bw, avx512vl, avx512vnni, sse41;
};

inline CpuFeatures cpu_features() {
    __builtin_cpu_init();
    return CpuFeatures{
        __builtin_cpu_supports("popcnt") != 0,   __builtin_cpu_supports("bmi2") != 0,
        __builtin_cpu_supports("avx2") != 0,     __builtin_cpu_supports("avx512f") != 0,
        __builtin_cpu_supports("avx512bw") != 0, __builtin_cpu_supports("avx512vl") != 0,
        __builtin_cpu_supports("avx512vnni") != 0, __builtin_cpu_supports("sse4.1") != 0};
}

// Instructions a named build ("vnni", "avx512", "sse41", "avx2") needs that
// this processor lacks; empty when it can run the build.
inline std::string missing_instructions_for(const std::string& build) {
    CpuFeatures f = cpu_features();
    std::string missing;
    auto need = [&](bool have, const char* name) {
        if (!have) missing += missing.empty() ? name : std::string(", ") + name;
    };
    need(f.sse41, "SSE4.1");
    if (build == "sse41") return missing;
    need(f.popcnt, "POPCNT");
    need(f.avx2, "AVX2");
    if (build == "avx2") return missing;
    need(f.bmi2, "BMI2");
    need(f.avx512f && f.avx512bw && f.avx512vl, "AVX-512 (F, BW, VL)");
    if (build == "avx512") return missing;
    need(f.avx512vnni, "AVX-512 VNNI");
    return missing;
}

#ifdef KORVEL_BUILD_NAME
inline std::string missing_instructions() { return missing_instructions_for(KORVEL_BUILD_NAME); }
#endif

}  // namespace korvel_test
