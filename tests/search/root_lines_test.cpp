/*
 * Checks two choices made from search results: the order of root lines under several sort keys,
 * and the vote that turns the workers' scores, moves and depths into one worker index.
 */
#include <gtest/gtest.h>

#include "search/iterate.h"
#include "search/launch.h"

namespace {

RootLine line(Move m, int tb_rank, int score, int last) {
    RootLine l{};
    l.pv[0] = m;
    l.pv_size = 1;
    l.tb_rank = tb_rank;
    l.score = score;
    l.last_iteration_score = last;
    return l;
}

}  // namespace

TEST(SortRootLines, DescendingByRankScoreThenLastScoreAndStable) {
    RootLine lines[6] = {
        line(1, 0, 10, 0), line(2, 0, -SCORE_INFINITE, 5), line(3, 0, 10, 0),
        line(4, 1000, -50, 0), line(5, 0, 10, 3), line(6, 0, -SCORE_INFINITE, 7),
    };
    sort_root_lines(lines, 6);
    const Move order[6] = {4, 5, 1, 3, 6, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[i].pv[0], order[i]) << i;
    sort_root_lines(lines, 1);
    EXPECT_EQ(lines[0].pv[0], 4u);
}

TEST(BestLineVote, CasesOfTheVote) {
    struct Case {
        const char* name;
        int n;
        int scores[4];
        Move moves[4];
        int depths[4];
        int expected;
    };
    // In the second case move 1 gets 14*10 = 140 and move 2 gets 44*10 + 44*12 = 968. Workers 1
    // and 2 both back move 2 with equal scores, and the lower index is expected although worker 2
    // searched deeper.
    const Case cases[] = {
        // A: (0+14)*10 + (30+14)*10 = 580, B: 44*12 = 528: the lead stays.
        {"votes keep the lead", 3, {20, 50, 50}, {1, 1, 2}, {10, 10, 12}, 0},
        {"a deeper agreeing majority wins", 3, {20, 50, 50}, {1, 2, 2}, {10, 10, 12}, 1},
        {"a mate score replaces an ordinary lead", 3, {30, 31990, 40}, {1, 2, 3}, {20, 1, 20}, 1},
        {"only a higher score replaces a mate", 3, {31990, 31995, 31980}, {1, 2, 3}, {5, 5, 30}, 1},
        {"an unsearched line never wins", 2, {10, -SCORE_INFINITE}, {1, 2}, {5, 0}, 0},
        {"single worker", 1, {0}, {7}, {3}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vote_best_worker(c.scores, c.moves, c.depths, c.n), c.expected) << c.name;
}
