/*
 * Checks how apply_pending_settings brings the hash table and the worker pool in line with
 * requested_settings and records the result in applied_settings. Each test edits the request,
 * applies it and then looks at the table, the pool and both records, all of which are globals
 * reset by the fixture. No real search runs: a test imitates one by setting the searching flag and
 * lowering the done_event of worker 0. Whether a stop was requested then decides between
 * postponing the changes and waiting for the lead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "frontend/options.h"
#include "frontend/pending_settings.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

class PendingSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool has to exist before it can be resized to one worker below.
        if (worker_pool.count == 0) create_worker_pool();
        release_hash_table();
        resize_worker_pool(1);
        worker_pool.stop_requested.store(0);
        // Work is done only for differences, so this record must match the real state: no table,
        // hence 0, and one worker. The request then differs in hash size and has a clear pending.
        applied_settings = PendingSettings{0, 1, 0, 0, 0};
        requested_settings = PendingSettings{16, 1, 0, 0, 1};
    }
    void TearDown() override {
        // Lowered before the release and the resize, so that neither happens while the pool is
        // still marked as searching.
        worker_pool.searching.store(0);
        release_hash_table();
        resize_worker_pool(1);
        applied_settings = PendingSettings{};
        requested_settings = PendingSettings{};
    }
};

TEST_F(PendingSettingsTest, FirstApplyReservesTheTableAndRunsTheReset) {
    apply_pending_settings();
    EXPECT_EQ(applied_settings.hash_mb, 16u);
    // Each unit of hash size gives 32768 clusters, so 16 gives 524288.
    EXPECT_EQ(transposition_table.cluster_count, 16u * 32768u);
    EXPECT_NE(transposition_table.clusters, nullptr);
    EXPECT_EQ(requested_settings.clear_pending, 0);
    EXPECT_EQ(worker_pool.count, 1);
}

TEST_F(PendingSettingsTest, OnlyDifferencesAreCarriedOut) {
    apply_pending_settings();
    HashCluster* table = transposition_table.clusters;
    SearchWorker* lead = worker_pool.workers[0];
    // A mark in the table: it survives only if the table is neither cleared nor replaced, which
    // the pointer comparison alone could not tell.
    table[5].entry[0].depth8 = 9;
    apply_pending_settings();  // nothing changed
    EXPECT_EQ(transposition_table.clusters, table);
    EXPECT_EQ(table[5].entry[0].depth8, 9);

    requested_settings.threads = 4;  // the table stays
    apply_pending_settings();
    EXPECT_EQ(worker_pool.count, 4);
    // Growing the pool keeps the existing lead worker instead of making a new one.
    EXPECT_EQ(worker_pool.workers[0], lead);
    EXPECT_EQ(transposition_table.clusters, table);
    EXPECT_EQ(table[5].entry[0].depth8, 9);

    requested_settings.hash_mb = 2;  // a new, empty table
    apply_pending_settings();
    EXPECT_EQ(applied_settings.hash_mb, 2u);
    EXPECT_EQ(transposition_table.cluster_count, 2u * 32768u);
    // Read through the global, because the local pointer still refers to the released table.
    EXPECT_EQ(transposition_table.clusters[5].entry[0].depth8, 0);

    transposition_table.clusters[5].entry[0].depth8 = 9;
    requested_settings.large_pages = 1;  // same size, other pages: reallocated
    testing::internal::CaptureStdout();
    apply_pending_settings();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(applied_settings.large_pages, 1);
    EXPECT_EQ(transposition_table.clusters[5].entry[0].depth8, 0);
}

TEST_F(PendingSettingsTest, NumaChangeRebuildsThePool) {
    requested_settings.threads = 3;
    apply_pending_settings();
    // Only this field changes, yet the pool is rebuilt so that the workers can bind themselves;
    // the count must still be 3 afterwards.
    requested_settings.numa = 1;
    testing::internal::CaptureStdout();
    apply_pending_settings();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(applied_settings.numa, 1);
    EXPECT_EQ(applied_settings.threads, 3u);
    EXPECT_EQ(worker_pool.count, 3);
    // Every worker bound itself on its own thread.
    EXPECT_NE(output.find("info string Binding thread 0 to node "), std::string::npos) << output;
    // Threads are numbered from 0, so this is the last of the three.
    EXPECT_NE(output.find("info string Binding thread 2 to node "), std::string::npos) << output;
    requested_settings.numa = 0;
    apply_pending_settings();
    EXPECT_EQ(worker_pool.count, 3);
}

TEST_F(PendingSettingsTest, NothingChangesUnderARunningSearch) {
    apply_pending_settings();
    HashCluster* table = transposition_table.clusters;
    table[1].entry[1].depth8 = 4;
    // A lead that has not finished yet.
    worker_pool.searching.store(1);
    // A raised searching flag with a lowered done state looks like a running search.
    // stop_requested is still 0 from SetUp, so the apply below must return without waiting.
    done_state_lower(&worker_pool.workers[0]->done_event);
    requested_settings.threads = 3;
    requested_settings.hash_mb = 4;
    requested_settings.clear_pending = 1;
    apply_pending_settings();
    EXPECT_EQ(worker_pool.count, 1);
    EXPECT_EQ(transposition_table.clusters, table);
    EXPECT_EQ(table[1].entry[1].depth8, 4);
    // The request is postponed, not dropped: it stays pending for a later apply.
    EXPECT_EQ(requested_settings.clear_pending, 1);
    EXPECT_TRUE(search_in_progress());

    // Once the lead is done, the next apply collects it and catches up.
    done_state_raise(&worker_pool.workers[0]->done_event);
    apply_pending_settings();
    EXPECT_EQ(worker_pool.searching.load(), 0);
    EXPECT_EQ(worker_pool.count, 3);
    EXPECT_EQ(applied_settings.hash_mb, 4u);
    EXPECT_EQ(requested_settings.clear_pending, 0);
}

TEST_F(PendingSettingsTest, AStoppedSearchIsAwaitedNotSkipped) {
    apply_pending_settings();
    worker_pool.searching.store(1);
    // The one difference from the test above: with a stop requested the lead will end soon, so
    // apply waits for it.
    worker_pool.stop_requested.store(1);
    DoneState* lead_done = &worker_pool.workers[0]->done_event;
    // Must come before the thread starts; lowered later, it could wipe out the raise and leave
    // apply waiting forever.
    done_state_lower(lead_done);
    requested_settings.threads = 2;
    std::thread lead([lead_done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done_state_raise(lead_done);  // the lead prints its move and ends
    });
    apply_pending_settings();
    lead.join();
    EXPECT_EQ(worker_pool.searching.load(), 0);
    EXPECT_EQ(worker_pool.count, 2);
    // TearDown does not reset this flag, so it is cleared here for whatever runs next.
    worker_pool.stop_requested.store(0);
}

TEST_F(PendingSettingsTest, UncheckedBenchWordsAreKeptInRange) {
    // Written directly into the record, past the range check of the options, so apply has to limit
    // the values itself: 0 threads becomes 1, and 0 hash becomes 1.
    requested_settings.threads = 0;
    apply_pending_settings();
    EXPECT_EQ(worker_pool.count, 1);
    requested_settings.hash_mb = 0;
    apply_pending_settings();
    EXPECT_EQ(applied_settings.hash_mb, 1u);
#ifndef KORVEL_SANITIZED  // 512 threads take long under a sanitizer
    // The upper end is limited as well, to MAX_WORKERS.
    requested_settings.threads = 100000;
    apply_pending_settings();
    EXPECT_EQ(worker_pool.count, MAX_WORKERS);
#endif
}

}  // namespace
