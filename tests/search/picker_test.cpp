#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/position.h"
#include "search/history.h"
#include "search/picker.h"
#include "search/worker.h"

namespace {

// A worker record with its own tables on a position, for driving the picker
// directly the way the searches do.
class PickerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_piece_square_scores();
        init_board_tables_for_build();
        init_zobrist_keys();
    }

    void SetUp() override {
        w = create_command_context(64, 4096);
        ASSERT_NE(w, nullptr);
        w->counter_moves = static_cast<Move(*)[64]>(std::calloc(1, COUNTER_MOVES_BYTES));
        w->from_to_history = static_cast<std::int16_t(*)[4096]>(std::calloc(1, FROM_TO_HISTORY_BYTES));
        w->near_root_history = static_cast<std::int16_t(*)[4096]>(std::calloc(1, NEAR_ROOT_HISTORY_BYTES));
        w->capture_history = static_cast<std::int16_t(*)[64][8]>(std::calloc(1, CAPTURE_HISTORY_BYTES));
        w->continuation_block = static_cast<WorkerContinuationBlock*>(std::calloc(1, sizeof(WorkerContinuationBlock)));
        fill_continuation_sentinels(w->continuation_block);
    }

    void TearDown() override {
        std::free(w->counter_moves);
        std::free(w->from_to_history);
        std::free(w->near_root_history);
        std::free(w->capture_history);
        std::free(w->continuation_block);
        free_command_context(w);
    }

    PlyRecord* set(const char* fen) {
        PlyRecord* root = w->stack_base + 8;
        w->position.current_record = root;
        set_position(&w->position, fen, 0);
        for (PlyRecord* r = w->stack_base; r < root; ++r) {
            r->continuation_table = (*w->continuation_block)[0][0][0][0];
            r->current_move = 0;
        }
        (root - 1)->list_end = w->move_buffer;
        return root;
    }

    Move mv(const char* text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        Move m = parse_move(&w->position, buffer);
        EXPECT_NE(m, 0u) << text;
        return m;
    }

    std::vector<std::string> drain(bool skip_quiets) {
        std::vector<std::string> out;
        char text[8];
        for (int guard = 0; guard < 400; ++guard) {
            Move m = pick_next_move(w, skip_quiets);
            if (m == 0) break;
            out.push_back(format_move(text, m, false));
        }
        // Once exhausted it stays exhausted.
        EXPECT_EQ(pick_next_move(w, skip_quiets), 0u);
        return out;
    }

    void prepare_main(PlyRecord* rec, Move hash, Move k0, Move k1, Move counter, int depth) {
        rec->picker_depth = depth;
        rec->picker_ply = 5;
        rec->hash_move = hash;
        rec->picker_killers[0] = k0;
        rec->picker_killers[1] = k1;
        rec->counter_move = counter;
        int stage = rec->checkers ? STAGE_EVASION_HASH_MOVE : STAGE_HASH_MOVE;
        if (hash == 0 || !move_is_pseudo_legal(&w->position, hash)) ++stage;
        rec->stage = static_cast<std::uint8_t>(stage);
    }

    SearchWorker* w = nullptr;
};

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
