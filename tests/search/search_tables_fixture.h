// A worker with its own history tables on a position, for driving the picker
// and the history updates directly the way the searches do.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/position.h"
#include "frontend/uci_text.h"
#include "support/board_tables.h"
#include "search/history.h"
#include "search/picker.h"
#include "search/worker.h"

class SearchTablesFixture : public ::testing::Test {
protected:
    // The board tables are shared by the whole suite and must exist before a test sets a position.
    static void SetUpTestSuite() {
        korvel_test::init_board_tables_once();
    }

    void SetUp() override {
        // A worker that no thread runs, with the records and moves a pool
        // worker would have.
        worker = std::make_unique<SearchWorker>();
        // w is a plain alias for the object that worker owns. The record and move pointers borrow
        // the vectors' storage, so those vectors must not be resized while a test runs.
        w = worker.get();
        w->stack_base = records.data();
        w->move_buffer = moves.data();
        // calloc makes every history start at zero, so a score a test expects comes only from what
        // it writes itself and from the sentinels. TearDown must release these blocks with free.
        w->counter_moves = static_cast<Move(*)[64]>(std::calloc(1, COUNTER_MOVES_BYTES));
        w->from_to_history = static_cast<std::int16_t(*)[4096]>(std::calloc(1, FROM_TO_HISTORY_BYTES));
        w->near_root_history = static_cast<std::int16_t(*)[4096]>(std::calloc(1, NEAR_ROOT_HISTORY_BYTES));
        w->capture_history = static_cast<std::int16_t(*)[64][8]>(std::calloc(1, CAPTURE_HISTORY_BYTES));
        w->continuation_block = static_cast<WorkerContinuationBlock*>(std::calloc(1, sizeof(WorkerContinuationBlock)));
        // This has to follow the allocation, because the sentinel entries are not zero.
        fill_continuation_sentinels(w->continuation_block);
    }

    void TearDown() override {
        std::free(w->counter_moves);
        std::free(w->from_to_history);
        std::free(w->near_root_history);
        std::free(w->capture_history);
        std::free(w->continuation_block);
    }

    // Puts the position's root at record 8, leaving eight earlier records for code that looks back
    // over previous plies. Those get move 0 and the sentinel continuation table, and the last of
    // them has its list end at the start of the move buffer.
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

    // Needs the position to be set first, since the text is parsed against it. A text that does
    // not parse fails the test but still returns 0.
    Move mv(const char* text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        Move m = parse_move(&w->position, buffer);
        EXPECT_NE(m, 0u) << text;
        return m;
    }

    // Collects moves until the picker returns 0. The bound of 400 calls keeps a picker that never
    // finishes from hanging the test; the check after the loop then fails instead.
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
        // A missing or unplayable hash move starts the picker one stage later, which relies on the
        // stage after each hash-move stage being the next enumerator.
        if (hash == 0 || !move_is_pseudo_legal(&w->position, hash)) ++stage;
        rec->stage = static_cast<std::uint8_t>(stage);
    }

    std::unique_ptr<SearchWorker> worker;
    std::vector<PlyRecord> records = std::vector<PlyRecord>(64);
    std::vector<ScoredMove> moves = std::vector<ScoredMove>(4096);
    SearchWorker* w = nullptr;
};
