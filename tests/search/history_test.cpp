/*
 * Pins the arithmetic behind the move histories with exact numbers: the self-limiting entry
 * update, the bonus by depth, the reduction table and the test for a real move. The expected
 * values are written out, so a change to a formula or constant shows up here.
 */
#include <gtest/gtest.h>

#include "search/history.h"

TEST(HistoryUpdate, MovesTowardTheBoundAndStaysInside) {
    std::int16_t e = 0;
    update_history_entry(e, 4204, FROM_TO_DIVISOR);
    EXPECT_EQ(e, 4204);
    update_history_entry(e, 4204, FROM_TO_DIVISOR);
    // The second bonus is reduced in proportion to the entry: 4204 * 4204 / 13365 = 1322 after
    // truncation, which leaves 7086.
    EXPECT_EQ(e, 4204 + 4204 - 1322);

    std::int16_t top = 13365;
    for (int bonus : {1, 66, 4204, 13365}) {
        update_history_entry(top, bonus, FROM_TO_DIVISOR);
        // At the bound the reduction equals the bonus, so the entry stays put whatever the bonus.
        EXPECT_EQ(top, 13365);
    }
    std::int16_t bottom = -13365;
    update_history_entry(bottom, 4204, FROM_TO_DIVISOR);
    // Against the entry's sign the reduction adds to the bonus: -13365 + 4204 + 4204 = -4957.
    EXPECT_EQ(bottom, -4957);

    // Any sequence of bonuses within the divisor keeps every entry in range.
    std::int16_t x = 0;
    for (int i = 0; i < 2000; ++i) {
        int bonus = ((i * 7919) % 29952) - 14976;
        update_history_entry(x, bonus * 2, CONTINUATION_DIVISOR);
        ASSERT_LE(x, CONTINUATION_DIVISOR);
        ASSERT_GE(x, -CONTINUATION_DIVISOR);
    }
}

TEST(HistoryBonus, ScheduleAndItsStepAfterFourteen) {
    const int expected[15] = {0, 31, 280, 541, 814, 1099, 1396, 1705, 2026, 2359, 2704, 3061, 3430, 3811, 4204};
    for (int d = 1; d <= 14; ++d) EXPECT_EQ(history_bonus(d), expected[d]) << d;
    EXPECT_EQ(history_bonus(15), 66);
    EXPECT_EQ(history_bonus(100), 66);
}

TEST(ReductionTable, OneAndEightWorkers) {
    build_reduction_table_for(1);
    const int one[11] = {0, 0, 16, 25, 31, 35, 39, 42, 45, 48, 50};  // i = 1..10
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(reduction_table[i], one[i]) << i;
    EXPECT_EQ(reduction_table[20], 64);
    EXPECT_EQ(reduction_table[64], 88);
    EXPECT_EQ(reduction_table[255], 118);
    build_reduction_table_for(8);
    const int eight[6] = {0, 0, 19, 30, 37, 42};  // i = 1..5
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(reduction_table[i], eight[i]) << i;
    // The table is global, so the one-worker values are put back for whatever runs next in this
    // process.
    build_reduction_table_for(1);
}

TEST(RealMove, NoneAndNullAreNotMoves) {
    EXPECT_FALSE(is_real_move(0));
    // 65 is 1 * 64 + 1, a move from b1 to b1.
    EXPECT_FALSE(is_real_move(65));
    EXPECT_TRUE(is_real_move(12 * 64 + 28));
}
