/*
 * Checks how the argument text of bench becomes settings and what the built-in list of lines
 * contains. The parsing cases reuse one argument structure, so they also show that a call puts
 * back the defaults for words it doesn't find.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/bench.h"

TEST(BenchArguments, DefaultsAndWords) {
    BenchArguments a;
    parse_bench_arguments("", &a);
    EXPECT_EQ(a.hash_mb, 16);
    EXPECT_EQ(a.threads, 1);
    EXPECT_EQ(a.limit, 13);
    EXPECT_STREQ(a.source, "default");
    EXPECT_STREQ(a.limit_type, "depth");
    EXPECT_STREQ(a.evaluation, "mixed");

    // Runs of spaces count as one separator, and the words after the sixth are ignored.
    parse_bench_arguments("64   4 1000 default time pure extra words", &a);
    EXPECT_EQ(a.hash_mb, 64);
    EXPECT_EQ(a.threads, 4);
    EXPECT_EQ(a.limit, 1000);
    EXPECT_STREQ(a.limit_type, "time");
    EXPECT_STREQ(a.evaluation, "pure");

    // Tabs do not separate the words of bench.
    parse_bench_arguments("32\t2", &a);
    // The text is a single word whose number ends at the tab. Threads is therefore back at its
    // default 1, not at 2 and not at the 4 of the earlier call.
    EXPECT_EQ(a.hash_mb, 32);
    EXPECT_EQ(a.threads, 1);

    // Numbers beyond their range saturate instead of wrapping into it
    // (2^32 + 16 MB is no 16 MB, 2^32 + 1 threads no single thread).
    parse_bench_arguments("4294967312 4294967297 99999999999999999999", &a);
    EXPECT_EQ(a.hash_mb, 2147483647);
    EXPECT_EQ(a.threads, 2147483647);
    EXPECT_EQ(a.limit, 9223372036854775807LL);
    parse_bench_arguments("-4294967312 -4294967297 -99999999999999999999", &a);
    EXPECT_EQ(a.hash_mb, -2147483648LL);
    EXPECT_EQ(a.threads, -2147483648LL);
    EXPECT_EQ(a.limit, -9223372036854775807LL - 1);
}

TEST(BenchList, FortySevenPositionsAndThreeOptionLines) {
    int options = 0;
    for (int i = 0; i < BENCH_DEFAULT_LINE_COUNT; ++i)
        if (std::strncmp(BENCH_DEFAULT_LINES[i], "setoption", 9) == 0) ++options;
    // 50 lines less the 3 option lines leave the 47 positions.
    EXPECT_EQ(BENCH_DEFAULT_LINE_COUNT, 50);
    EXPECT_EQ(options, 3);
    EXPECT_EQ(std::string(BENCH_DEFAULT_LINES[47]), "setoption name UCI_Chess960 value true");
    EXPECT_EQ(std::string(BENCH_DEFAULT_LINES[48]).substr(0, 9), "bbqnnrkr/");
}
