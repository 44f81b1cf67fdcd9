/*
 * Allocates, clears and frees the shared hash table and samples how full it is. Clearing is split
 * among the workers: each is signalled, works out its own byte range from the table size and the
 * worker count, and zeroes it. The table's pointer and cluster count must therefore be set before
 * the workers are signalled.
 */
#include "search/transposition_table.h"

#include <cstdlib>
#include <cstring>

#include "search/worker.h"

TranspositionTable transposition_table;

namespace {

constexpr std::uint64_t SLICE_ALIGNMENT = 2u << 20;

// Every worker clears its own slice on its own thread; waits for all.
void clear_with_all_workers() {
    // All are signalled before the first wait, so the slices are cleared in parallel.
    for (int i = 0; i < worker_pool.count; ++i)
        signal_worker(worker_pool.workers[i], WORKER_ACTION_CLEAR_HASH_SLICE);
    for (int i = 0; i < worker_pool.count; ++i) await_worker_done(worker_pool.workers[i]);
}

}  // namespace

// Overwrites the pointer without freeing, so an existing table must be released first, as
// resize_hash_table does. 16 megabytes give 16 * 1048576 / 32 = 524288 clusters.
HashTableStatus reserve_hash_table(std::uint64_t mb, bool large_pages) {
    transposition_table.clusters = nullptr;
    transposition_table.cluster_count = mb * (1u << 20) / sizeof(HashCluster);
    const std::uint64_t bytes = mb << 20;
    HashTableStatus status = HASH_TABLE_ORDINARY_PAGES;
    if (large_pages) {
        transposition_table.clusters =
            static_cast<HashCluster*>(memory_alloc(bytes, true, &transposition_table.allocation));
        status = transposition_table.clusters != nullptr ? HASH_TABLE_LARGE_PAGES : HASH_TABLE_LARGE_PAGES_REFUSED;
    }
    if (transposition_table.clusters == nullptr) {
        transposition_table.clusters =
            static_cast<HashCluster*>(memory_alloc(bytes, false, &transposition_table.allocation));
        if (transposition_table.clusters == nullptr) return HASH_TABLE_FAILED;
    }
    clear_with_all_workers();
    return status;
}

void release_hash_table() {
    if (transposition_table.clusters == nullptr) return;
    memory_free(&transposition_table.allocation);
    transposition_table.allocation = MemoryAllocation{};
    transposition_table.clusters = nullptr;
}

HashTableStatus resize_hash_table(std::uint64_t mb, bool large_pages) {
    release_hash_table();
    return reserve_hash_table(mb, large_pages);
}

void wipe_hash_table() {
    if (transposition_table.clusters == nullptr || worker_pool.count == 0) return;
    clear_with_all_workers();
}

// The share is rounded up to whole 2 MiB blocks and clipped to the table. For 16 MiB and 3 workers
// the slices are 6, 6 and 4 MiB; in a small table later workers get an empty range. workers must
// be at least 1.
void hash_slice_bounds(std::uint64_t table_bytes, int workers, int index, std::uint64_t* begin,
                       std::uint64_t* end) {
    std::uint64_t slice = (table_bytes + workers - 1) / workers;
    slice = (slice + SLICE_ALIGNMENT - 1) / SLICE_ALIGNMENT * SLICE_ALIGNMENT;
    const std::uint64_t first = static_cast<std::uint64_t>(index) * slice;
    *begin = first < table_bytes ? first : table_bytes;
    *end = first + slice < table_bytes ? first + slice : table_bytes;
}

void wipe_hash_slice(int index) {
    if (transposition_table.clusters == nullptr) return;
    std::uint64_t begin, end;
    hash_slice_bounds(transposition_table.cluster_count * sizeof(HashCluster), worker_pool.count, index,
                      &begin, &end);
    if (end > begin) std::memset(reinterpret_cast<char*>(transposition_table.clusters) + begin, 0, end - begin);
}

int hash_fill_permille() {
    const std::uint8_t generation = hash_load(transposition_table.generation);
    unsigned count = 0;
    // The depth test matters because lookup_hash_cluster stamps the current generation even on an
    // empty entry it returns. Old entries it matched count as current too.
    for (int c = 0; c < 333; ++c)
        for (const HashEntry& e : transposition_table.clusters[c].entry)
            if (hash_load(e.depth8) != 0 && (hash_load(e.gen_bound8) & 0xF8) == generation) ++count;
    return static_cast<int>(count * 1000u / 999u);
}
