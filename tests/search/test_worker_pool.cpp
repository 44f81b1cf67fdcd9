/*
 * Checks the life of the search workers and of the memory they share: resizing the pool, clearing
 * the hash table in slices, waiting for workers and resetting for a new game. The pool, the table,
 * the continuation blocks and the settings are globals. Each test therefore starts from one
 * worker, and tests that change the settings put them back. Clearing is checked by filling memory
 * with a nonzero pattern first, because newly reserved memory may already read as zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>

#include "frontend/pending_settings.h"
#include "search/new_game.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

class WorkerPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (worker_pool.count == 0) create_worker_pool();
        resize_worker_pool(1);
    }
    void TearDown() override {
        release_hash_table();
        resize_worker_pool(1);
    }
};

// Needs a reserved table, since it reads the last byte without a check. It samples every 997th
// byte, which is enough to notice a slice that a worker left out, as slices are far longer than
// that.
bool table_is_zero() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(transposition_table.clusters);
    const std::uint64_t size = transposition_table.cluster_count * sizeof(HashCluster);
    for (std::uint64_t i = 0; i < size; i += 997)
        if (bytes[i] != 0) return false;
    return bytes[size - 1] == 0;
}

TEST_F(WorkerPoolTest, GrowsAndShrinksWithFreshRecords) {
    resize_worker_pool(4);
    ASSERT_EQ(worker_pool.count, 4);
    for (int i = 0; i < 4; ++i) {
        SearchWorker* w = worker_pool.workers[i];
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->index, i);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w->stack_base) % 64, 0u);
        // The position must be the worker's first member, so that both have the same address.
        EXPECT_EQ(static_cast<void*>(w), static_cast<void*>(&w->position));
        EXPECT_EQ(w->action.load(), WORKER_ACTION_IDLE);
        EXPECT_EQ(w->continuation_block, continuation_blocks.blocks[i]);
        EXPECT_EQ((*w->continuation_block)[1][1][0][0][15][63], -1);  // sentinel
        EXPECT_EQ((*w->continuation_block)[1][1][0][1][0][0], 0);
        EXPECT_EQ(w->from_to_history[1][4095], 0);
        EXPECT_NE(w->pawn_table, nullptr);
        EXPECT_NE(w->material_table, nullptr);
        EXPECT_NE(w->root_lines, nullptr);
        EXPECT_NE(w->move_buffer, nullptr);
    }
    resize_worker_pool(2);
    EXPECT_EQ(worker_pool.count, 2);
    // Slots above the new count are set to null, not left pointing at workers that are gone.
    EXPECT_EQ(worker_pool.workers[2], nullptr);
    EXPECT_EQ(worker_pool.workers[3], nullptr);
}

TEST_F(WorkerPoolTest, ContinuationBlocksOutliveShrinkingUntilEmpty) {
    resize_worker_pool(4);
    // The block belongs to continuation_blocks, not to the worker, so this pointer stays valid
    // when the pool shrinks to 2. Only shrinking to 0 releases the blocks, after which the value
    // 1234 is gone.
    WorkerContinuationBlock* block3 = worker_pool.workers[3]->continuation_block;
    (*block3)[0][1][2][3][4][5] = 1234;
    resize_worker_pool(2);
    resize_worker_pool(4);
    EXPECT_EQ(worker_pool.workers[3]->continuation_block, block3);
    EXPECT_EQ((*worker_pool.workers[3]->continuation_block)[0][1][2][3][4][5], 1234);

    // No search runs here; the flag is raised by hand to show that emptying the pool lowers it.
    worker_pool.searching.store(1);
    resize_worker_pool(0);
    EXPECT_EQ(continuation_blocks.capacity, 0);
    EXPECT_EQ(continuation_blocks.blocks, nullptr);
    EXPECT_EQ(worker_pool.searching.load(), 0);
    resize_worker_pool(4);
    EXPECT_EQ((*worker_pool.workers[3]->continuation_block)[0][1][2][3][4][5], 0);
}

TEST_F(WorkerPoolTest, EveryWorkerClearsItsSliceOfANewTable) {
    for (int workers : {1, 3, 8}) {
        resize_worker_pool(workers);
        release_hash_table();
        reserve_hash_table(20);
        ASSERT_TRUE(table_is_zero());
        std::memset(transposition_table.clusters, 0x5A, transposition_table.cluster_count * sizeof(HashCluster));
        wipe_hash_table();
        EXPECT_TRUE(table_is_zero()) << workers << " workers";
    }
}

TEST_F(WorkerPoolTest, DoneIsAStateSoLaterWaitsAreNotFooled) {
    resize_worker_pool(3);
    release_hash_table();
    reserve_hash_table(8);
    // Finished workers: waiting returns at once, any number of times.
    for (int i = 0; i < 3; ++i) {
        await_worker_done(worker_pool.workers[i]);
        await_worker_done(worker_pool.workers[i]);
    }
    // A later clear really waits for every slice.
    for (int round = 0; round < 20; ++round) {
        // Refilled in each round, so a wait that returned on the strength of an earlier finish
        // would leave 0xFF bytes for the check to find.
        std::memset(transposition_table.clusters, 0xFF, transposition_table.cluster_count * sizeof(HashCluster));
        wipe_hash_table();
        ASSERT_TRUE(table_is_zero()) << "round " << round;
    }
}

TEST_F(WorkerPoolTest, WakeLeavesTheActionAndOnlyTheLeadClearsSearching) {
    resize_worker_pool(2);
    SearchWorker* helper = worker_pool.workers[1];
    signal_worker(helper, WORKER_ACTION_WAKE);  // an idle worker ignores a stray wake-up
    EXPECT_EQ(helper->action.load(), WORKER_ACTION_IDLE);
    // Both workers are idle, so each wait returns at once. Waiting for worker 1 leaves the flag
    // up, and waiting for worker 0 lowers it.
    worker_pool.searching.store(1);
    await_worker_done(helper);
    EXPECT_EQ(worker_pool.searching.load(), 1);
    await_worker_done(worker_pool.workers[0]);
    EXPECT_EQ(worker_pool.searching.load(), 0);
}

TEST_F(WorkerPoolTest, NewGameResetClearsTableAndHistoriesOfEveryBlock) {
    resize_worker_pool(4);
    // Set to match the table reserved below, because with default settings reset_search_memory
    // returns false.
    applied_settings.hash_mb = 4;
    release_hash_table();
    reserve_hash_table(4);
    WorkerContinuationBlock* block3 = worker_pool.workers[3]->continuation_block;
    resize_worker_pool(2);  // block 3 stays, without a live worker
    (*block3)[1][0][5][6][7][8] = 99;
    (*block3)[1][0][0][0][3][3] = 5;  // a sentinel overwritten
    SearchWorker* w = worker_pool.workers[1];
    w->counter_moves[3][4] = 77;
    w->from_to_history[1][100] = 5;
    w->capture_history[2][3][4] = 6;
    w->near_root_history[3][200] = 7;
    w->pawn_table[5].key = 11;
    // 4 << 20 bytes is the whole 4 MB table.
    std::memset(transposition_table.clusters, 0x11, 4u << 20);

    reset_search_memory();
    EXPECT_TRUE(table_is_zero());
    EXPECT_EQ((*block3)[1][0][5][6][7][8], 0);
    // Zeroing a block is not enough: its sentinel entries must be written back as -1, even in a
    // block that no worker uses at the moment.
    EXPECT_EQ((*block3)[1][0][0][0][3][3], -1);
    EXPECT_EQ(w->counter_moves[3][4], 0u);
    EXPECT_EQ(w->from_to_history[1][100], 0);
    EXPECT_EQ(w->capture_history[2][3][4], 0);
    EXPECT_EQ(w->near_root_history[3][200], 0);
    EXPECT_EQ(w->pawn_table[5].key, 11u);  // evaluation caches stay
    applied_settings = PendingSettings{};
}

TEST_F(WorkerPoolTest, ResetBeforeAnyTableOnlyMarksItPending) {
    applied_settings = PendingSettings{};
    requested_settings.clear_pending = 0;
    // With no table in the applied settings, the reset reports false and leaves the pending flag
    // alone. It is request_new_game_reset that raises the flag.
    EXPECT_FALSE(reset_search_memory());
    EXPECT_EQ(requested_settings.clear_pending, 0);
    request_new_game_reset();
    EXPECT_EQ(requested_settings.clear_pending, 1);
    requested_settings = PendingSettings{};
}

}  // namespace
