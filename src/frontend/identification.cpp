/*
 * Builds the identification line and the compiler block from string constants that the
 * preprocessor picks for the instruction set, compiler and system of the build. Exactly one branch
 * supplies both BUILD_TAG and SETTINGS_LIST, and a build without a known macro does not compile.
 */
#include "frontend/identification.h"

#include <cstdio>

namespace {

constexpr const char* VERSION_TEXT = "12.5";
// Starts with a line feed, so inside the uci reply it ends the "id name" line and opens the author
// line.
constexpr const char* AUTHOR_TAIL = "\nid author The Selvarin developers";
constexpr const char* CREDIT_TAIL = " by the Selvarin developers";

#if defined(KORVEL_BUILD_VNNI)
constexpr const char* BUILD_TAG = " 64 BMI2-VNNI NUMA%s\n";
constexpr const char* SETTINGS_LIST = "64bit VNNI BMI2 AVX2 SSE41 SSSE3 SSE2 POPCNT";
#elif defined(KORVEL_BUILD_AVX512)
constexpr const char* BUILD_TAG = " 64 AVX512 NUMA%s\n";
constexpr const char* SETTINGS_LIST = "64bit AVX512 BMI2 AVX2 SSE41 SSSE3 SSE2 POPCNT";
#elif defined(KORVEL_BUILD_SSE41)
constexpr const char* BUILD_TAG = " 64 NUMA%s\n";
constexpr const char* SETTINGS_LIST = "64bit SSE41 SSSE3 SSE2 sparse";
#elif defined(KORVEL_BUILD_AVX2)
constexpr const char* BUILD_TAG = " 64 AVX2 NUMA%s\n";
constexpr const char* SETTINGS_LIST = "64bit AVX2 SSE41 SSSE3 SSE2 POPCNT";
#else
#error "no build macro defined"
#endif

// Two levels are needed: an operand of # is not expanded, so the inner macro alone would give
// "__GNUC__", while the detour through the outer one gives "13" for major version 13.
#define KORVEL_STRINGIFY_(x) #x
#define KORVEL_STRINGIFY(x) KORVEL_STRINGIFY_(x)

#if defined(__clang__)
constexpr const char* COMPILER_TEXT = "clang++ " KORVEL_STRINGIFY(__clang_major__) "." KORVEL_STRINGIFY(
    __clang_minor__) "." KORVEL_STRINGIFY(__clang_patchlevel__);
#elif defined(__GNUC__)
constexpr const char* COMPILER_TEXT = "g++ (GNUC) " KORVEL_STRINGIFY(__GNUC__) "." KORVEL_STRINGIFY(
    __GNUC_MINOR__) "." KORVEL_STRINGIFY(__GNUC_PATCHLEVEL__);
#else
constexpr const char* COMPILER_TEXT = "an unknown compiler";
#endif

#if defined(__linux__)
constexpr const char* TOOLCHAIN_TEXT = "Linux";
#else
constexpr const char* TOOLCHAIN_TEXT = "an unknown system";
#endif

}  // namespace

void print_identification(bool to_uci) {
    std::printf("Talvik %s Korvel", VERSION_TEXT);
    // BUILD_TAG is the format string; its single %s takes the tail.
    std::printf(BUILD_TAG, to_uci ? AUTHOR_TAIL : CREDIT_TAIL);
    std::fflush(stdout);
}

void print_compiler_block() {
    std::printf("\nCompiled by %s on %s\nCompilation settings include: %s\n__VERSION__ macro expands to: %s\n\n",
                COMPILER_TEXT, TOOLCHAIN_TEXT, SETTINGS_LIST, __VERSION__);
}
