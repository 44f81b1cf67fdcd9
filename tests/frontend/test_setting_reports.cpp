#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "frontend/setting_reports.h"

namespace {

// The hash table's pages as the GUI reads them: a line only when large pages
// were asked for (this machine may not offer them, so the texts are pinned
// here as well as in sessions).
TEST(SettingReports, HashTablePagesAreSaidOnlyWhenLargePagesWereAsked) {
    struct Case {
        HashTableStatus status;
        bool large_pages;
        const char* output;
    } cases[] = {
        {HASH_TABLE_ORDINARY_PAGES, false, ""},
        {HASH_TABLE_LARGE_PAGES, true, "info string Transposition table allocated using large pages.\n"},
        {HASH_TABLE_LARGE_PAGES_REFUSED, true,
         "info string Unable to allocate large pages for the transposition table.\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        report_hash_table(c.status, 16, c.large_pages);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.status;
    }
}

// A table that finds no memory ends the engine; when it had asked for large
// pages, the refusal of those comes first. (The child's standard output is
// sent to its standard error, so that both lines are seen in order.)
TEST(SettingReportsDeathTest, HashTableWithoutMemoryEndsTheEngine) {
    const auto fail = [](bool large_pages) {
        dup2(2, 1);
        report_hash_table(HASH_TABLE_FAILED, 33554432, large_pages);
    };
    EXPECT_EXIT(fail(false), testing::ExitedWithCode(1), "^Failed to allocate 33554432MB for transposition table[.]\n$");
    EXPECT_EXIT(fail(true), testing::ExitedWithCode(1),
                "^info string Unable to allocate large pages for the transposition table[.]\n"
                "Failed to allocate 33554432MB for transposition table[.]\n$");
}

}  // namespace
