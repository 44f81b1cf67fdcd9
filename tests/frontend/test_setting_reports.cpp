#include <gtest/gtest.h>

#include <string>

#include "frontend/setting_reports.h"

namespace {

// The hash table's pages as the GUI reads them: a line only when large pages
// were asked for (this machine may not offer them, so the texts are pinned
// here as well as in sessions).
TEST(SettingReports, HashTablePagesAreSaidOnlyWhenLargePagesWereAsked) {
    struct Case {
        HashTableStatus status;
        const char* output;
    } cases[] = {
        {HASH_TABLE_ORDINARY_PAGES, ""},
        {HASH_TABLE_LARGE_PAGES, "info string Transposition table allocated using large pages.\n"},
        {HASH_TABLE_LARGE_PAGES_REFUSED, "info string Unable to allocate large pages for the transposition table.\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        report_hash_table(c.status, 16);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.status;
    }
}

}  // namespace
