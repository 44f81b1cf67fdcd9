/*
 * Checks the two decimal parsers: leading blanks and a sign are accepted, reading stops at the
 * first non-digit, text without digits gives 0, and values out of range clamp to the nearest
 * limit.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "system/decimal.h"

namespace {

struct Int32Case {
    const char* text;
    std::int32_t expected;
};

// The run of nines overflows even 64 bits, so clamping must happen while digits are read; the
// zeros before 42 show that length alone does not saturate.
TEST(Decimal, Int32ReadsLikeTheClassicConversionAndSaturates) {
    const Int32Case cases[] = {
        {"64", 64},
        {"  \t 17abc", 17},
        {"+5", 5},
        {"-100", -100},
        {"", 0},
        {"<empty>", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        // A 64-bit read truncated to 32 bits would give 16 and 1 here.
        {"4294967312", INT32_MAX},
        {"-4294967295", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"00000000000000000000000042", 42},
    };
    for (const Int32Case& c : cases) EXPECT_EQ(parse_int32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Decimal, Int64Saturates) {
    EXPECT_EQ(parse_int64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parse_int64("9223372036854775808"), INT64_MAX);
    EXPECT_EQ(parse_int64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_int64("-99999999999999999999"), INT64_MIN);
    EXPECT_EQ(parse_int64("4294967312"), 4294967312LL);
}

}  // namespace
