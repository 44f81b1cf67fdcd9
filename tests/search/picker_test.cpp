#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/position.h"
#include "frontend/uci_text.h"
#include "search/history.h"
#include "search/picker.h"
#include "search/worker.h"

#include "search_tables_fixture.h"

namespace {

using PickerFixture = SearchTablesFixture;

// White: pawn d4 and queen h5 can take the undefended knight c5; the queen
// can also take the pawn f7 that the king guards (a losing capture).
const char* const FEN = "4k3/5p2/8/2n4Q/3P4/8/8/4K3 w - - 0 1";

}  // namespace

TEST_F(PickerFixture, SkippedQuietsLeaveCapturesKillersCounterThenLosingCaptures) {
    PlyRecord* rec = set(FEN);
    prepare_main(rec, 0, mv("e1d1"), mv("h5h6"), mv("e1f1"), 6);
    std::vector<std::string> order = drain(true);
    std::vector<std::string> expected = {"d4c5", "h5c5", "e1d1", "h5h6", "e1f1", "h5f7"};
    EXPECT_EQ(order, expected);
}

TEST_F(PickerFixture, EveryMoveOnceWithTheHashMoveFirst) {
    PlyRecord* rec = set(FEN);
    prepare_main(rec, mv("e1d2"), mv("e1d1"), mv("h5h6"), mv("e1f1"), 1);
    std::vector<std::string> order = drain(false);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order[0], "e1d2");
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_capture_moves(&w->position, list);
    end = generate_quiet_moves(&w->position, end);
    EXPECT_EQ(order.size(), static_cast<std::size_t>(end - list));
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a move came twice";
    // The losing capture comes last of all.
    EXPECT_EQ(order.back(), "h5f7");
}

TEST_F(PickerFixture, QuiescenceStagesByDepth) {
    struct Case {
        int depth;
        std::vector<std::string> expected_prefix;
        bool checks;
    };
    for (int depth : {0, -1, -5}) {
        PlyRecord* rec = set(FEN);
        rec->hash_move = 0;
        rec->recapture_square = SQ_C5;
        rec->picker_depth = depth;
        rec->stage = STAGE_GENERATE_QUIESCENCE_CAPTURES;
        std::vector<std::string> order = drain(false);
        int captures = 0, others = 0;
        for (const std::string& m : order) {
            bool capture = m == "d4c5" || m == "h5c5" || m == "h5f7";
            captures += capture;
            others += !capture;
        }
        if (depth == -5) {
            EXPECT_EQ(order, (std::vector<std::string>{"d4c5", "h5c5"}));
        } else {
            EXPECT_EQ(captures, 3) << depth;
            EXPECT_EQ(others > 0, depth == 0) << depth;  // quiet checks only at depth 0
        }
    }
}

TEST_F(PickerFixture, ProbcutReturnsOnlyCapturesReachingTheThreshold) {
    PlyRecord* rec = set(FEN);
    rec->hash_move = 0;
    rec->probcut_threshold = 700;
    rec->stage = STAGE_GENERATE_PROBCUT_CAPTURES;
    EXPECT_EQ(drain(false), (std::vector<std::string>{"d4c5", "h5c5"}));
}

TEST_F(PickerFixture, EqualScoresReorderedBySelection) {
    // Generated: c4d5, c4b5 (pawn captures), e3d5, e3f5 (knight); the queen
    // capture scores highest and is exchanged with the first entry, so the
    // first generated pawn capture comes out last.
    PlyRecord* rec = set("4k3/8/8/1p1p1q2/2P5/4N3/8/4K3 w - - 0 1");
    rec->hash_move = 0;
    rec->recapture_square = 64;
    rec->picker_depth = -1;
    rec->stage = STAGE_GENERATE_QUIESCENCE_CAPTURES;
    EXPECT_EQ(drain(false), (std::vector<std::string>{"e3f5", "c4b5", "e3d5", "c4d5"}));
}

TEST_F(PickerFixture, DepthOneSortsOnlyTheFirstQuietAndThoseAboveTheLimit) {
    // King and pawns only: no threat term, so a quiet score is its from-to
    // history plus the sentinel reads (2 * C1 + C2 + C4 + C6 = -5).
    PlyRecord* rec = set("4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1");
    ScoredMove generated[MAX_MOVES];
    ScoredMove* end = generate_quiet_moves(&w->position, generated);
    const int count = static_cast<int>(end - generated);
    ASSERT_GE(count, 8);
    const int pattern[] = {-8000, 2000, -4000, 500, -2995, -3100, 500, 100, -9000, 1500, -3000};
    std::vector<std::pair<int, std::string>> front, rest;
    char text[8];
    for (int i = 0; i < count; ++i) {
        int history = pattern[i % 11];
        w->from_to_history[WHITE][move_from_to(generated[i].move)] = static_cast<std::int16_t>(history);
        int score = history - 5;
        std::string name = format_move(text, generated[i].move, false);
        (i == 0 || score >= -3000 ? front : rest).push_back({score, name});
    }
    std::stable_sort(front.begin(), front.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    prepare_main(rec, 0, 0, 0, 0, 1);
    std::vector<std::string> order = drain(false);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < front.size(); ++i) EXPECT_EQ(order[i], front[i].second) << i;
    std::vector<std::string> tail(order.begin() + static_cast<long>(front.size()), order.end());
    std::vector<std::string> expected_tail;
    for (const auto& r : rest) expected_tail.push_back(r.second);
    std::sort(tail.begin(), tail.end());
    std::sort(expected_tail.begin(), expected_tail.end());
    EXPECT_EQ(tail, expected_tail);
}
