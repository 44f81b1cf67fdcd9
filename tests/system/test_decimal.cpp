#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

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

// Written text reads back as the same number, and matches the standard
// library's text for the ends of the range and around zero.
TEST(Decimal, Int32TextRoundTrips) {
    const std::int32_t values[] = {0, 1, -1, 9, 10, -10, 99, 100, 1234567, -7654321, INT32_MAX, INT32_MIN};
    for (std::int32_t v : values) {
        char text[16];
        std::memset(text, 'x', sizeof text);
        char* end = format_int32(text, v);
        EXPECT_EQ(std::string(text), std::to_string(v));
        EXPECT_EQ(end, text + std::to_string(v).size());
        EXPECT_EQ(parse_int32(text), v);
    }
}

}  // namespace
