// Resizing, reallocation and clearing cycles; meant above all for the
// ThreadSanitizer build, which must find no race in them.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "frontend/pending_settings.h"
#include "search/new_game.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

TEST(PoolCycles, ResizeTablesAndClearsInTurn) {
    if (worker_pool.count == 0) create_worker_pool();
    const int sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1};
    std::uint64_t mb = 1;
    for (int n : sizes) {
        requested_settings.threads = static_cast<std::uint64_t>(n);
        requested_settings.hash_mb = mb;
        requested_settings.clear_pending = 1;
        apply_pending_settings();
        ASSERT_EQ(worker_pool.count, n);
        ASSERT_EQ(transposition_table.cluster_count, mb * 32768);
        transposition_table.clusters[transposition_table.cluster_count - 1].entry[2].depth8 = 5;
        reset_search_memory();
        EXPECT_EQ(transposition_table.clusters[transposition_table.cluster_count - 1].entry[2].depth8, 0);
        wipe_hash_table();
        mb = mb % 5 + 1;
    }
    release_hash_table();
    applied_settings = PendingSettings{};
    requested_settings = PendingSettings{};
    resize_worker_pool(1);
}

// Several threads probe and store into the same few clusters at once, as
// the searches do: the races are by design and go through relaxed atomics.
TEST(PoolCycles, ConcurrentProbesAndStores) {
    if (worker_pool.count == 0) create_worker_pool();
    release_hash_table();
    reserve_hash_table(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::uint64_t key = 0x9E3779B97F4A7C15ull * (t + 1);
            for (int i = 0; i < 20000; ++i) {
                key ^= key << 13;
                key ^= key >> 7;
                key ^= key << 17;
                const std::uint64_t probe = key & 0x00FF00000000FFFFull;  // few clusters, many keys
                std::uint8_t found;
                HashEntry* e = lookup_hash_cluster(probe, &found);
                if (found) (void)hash_value_to_score(hash_load(e->value16), 3, 0);
                store_hash_entry(e, probe, i % 200 - 100, i & 1, BOUND_LOWER, i % 20, i & 0xFFF, 0, 3);
                if (i % 5000 == 0 && t == 0) advance_hash_generation();
                (void)hash_fill_permille();
            }
        });
    for (std::thread& thread : threads) thread.join();
    release_hash_table();
}

}  // namespace
