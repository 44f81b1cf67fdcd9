/*
 * Drives the hash table through its lookup, store, ageing and score conversion functions, and
 * compares the raw entry fields with worked values. A lookup yields an entry pointer and a found
 * flag, and a store then writes through that pointer, so most tests run the two in that order. The
 * table and its generation are global, which is why each fixture test begins with a new 1 MB table
 * at generation 0. Tests that need a certain cluster layout write the entries of cluster 0 by
 * hand. The slice bounds at the end are pure arithmetic and need no table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "frontend/pending_settings.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

// A pool of one worker and a 1 MB table, built once for these tests.
class HashTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (worker_pool.count == 0) create_worker_pool();
        resize_worker_pool(1);
    }
    void SetUp() override {
        release_hash_table();
        reserve_hash_table(1);
        // Reset by hand so that literal generations such as 40 or 248 hold whatever earlier tests
        // did to the shared counter.
        hash_store(transposition_table.generation, 0);
    }
    static void TearDownTestSuite() { release_hash_table(); }

    // Keys whose cluster is cluster 0 (the high bits of key * count are 0).
    static std::uint64_t key_in_cluster0(std::uint16_t low) { return low; }

    // Each advance adds 8 to the generation, leaving the low three bits of an entry's byte for the
    // bound and the flag of value 4. Five searches therefore give 40.
    static void age(int searches) {
        for (int i = 0; i < searches; ++i) advance_hash_generation();
    }
};

TEST_F(HashTable, SizesAndClusterMapping) {
    EXPECT_EQ(transposition_table.cluster_count, 32768u);
    EXPECT_EQ(hash_cluster_of(0), transposition_table.clusters);
    EXPECT_EQ(hash_cluster_of(~0ull), transposition_table.clusters + 32767);
    // The cluster index is the high 64 bits of key * count: 2^63 * 32768 / 2^64 = 16384. The
    // largest key gives count - 1, so the index cannot run past the table, and the count need not
    // be a power of two.
    EXPECT_EQ(hash_cluster_of(1ull << 63), transposition_table.clusters + 16384);
    release_hash_table();
    EXPECT_EQ(reserve_hash_table(3), HASH_TABLE_ORDINARY_PAGES);  // not a power of two
    EXPECT_EQ(transposition_table.cluster_count, 3u * 32768u);
    EXPECT_EQ(hash_cluster_of(~0ull), transposition_table.clusters + 3 * 32768 - 1);
}

TEST_F(HashTable, EmptyLookupGivesEntryZeroWithCurrentGeneration) {
    age(5);
    std::uint8_t found = 9;
    HashEntry* e = lookup_hash_cluster(key_in_cluster0(0x1234), &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(e, &transposition_table.clusters[0].entry[0]);
    // 5 searches * 8 = 40 with no bound bits: the lookup itself stamped the empty entry with the
    // current generation.
    EXPECT_EQ(e->gen_bound8, 40);
}

TEST_F(HashTable, StoreAndFindAgain) {
    const std::uint64_t key = 0xABCDEF0123456789ull;
    std::uint8_t found;
    HashEntry* e = lookup_hash_cluster(key, &found);
    store_hash_entry(e, key, 123, 1, BOUND_LOWER, 9, 0x0ABC, -45, 4);
    HashEntry* again = lookup_hash_cluster(key, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(again, e);
    // Only the low 16 bits of the key are kept. The depth is stored with 7 added, 9 + 7 = 16, and
    // the flag argument of 1 becomes the bit of value 4.
    EXPECT_EQ(e->key16, 0x6789);
    EXPECT_EQ(e->depth8, 16);
    EXPECT_EQ(e->gen_bound8, 4 | BOUND_LOWER);
    EXPECT_EQ(e->move16, 0x0ABC);
    EXPECT_EQ(e->value16, 123);
    EXPECT_EQ(e->eval16, -45);
}

TEST_F(HashTable, EmptyEntryAheadOfAMatchIsReturned) {
    HashEntry* entries = transposition_table.clusters[0].entry;
    entries[1].key16 = 7;
    entries[1].depth8 = 10;
    std::uint8_t found;
    // Depth 0 marks an entry as empty, and the scan ends at the first empty one. Entry 0 is
    // therefore returned even though the key 7 matches entry 1.
    EXPECT_EQ(lookup_hash_cluster(key_in_cluster0(7), &found), &entries[0]);
    EXPECT_EQ(found, 0);
}

struct VictimCase {
    int depth8[3];
    int age[3];  // searches since the write
    int victim;
};

// An entry is worth its stored depth less 8 for each search since it was written, and the lowest
// worth is replaced. With depths of 10 and ages 1, 2, 1 the worths are 2, -6 and 2, so entry 1
// goes.
TEST_F(HashTable, ReplacementVictim) {
    const VictimCase cases[] = {
        {{5, 3, 9}, {0, 0, 0}, 1},    // smallest depth of equal age
        {{4, 4, 4}, {0, 0, 0}, 0},    // ties keep the earlier entry
        {{7, 4, 4}, {0, 0, 0}, 1},
        {{40, 1, 2}, {8, 0, 0}, 0},   // 40 - 64 = -24 is worth less than a current depth 1
        {{10, 10, 10}, {1, 2, 1}, 1}, // older entry goes first
        {{10, 3, 10}, {32, 0, 32}, 1},  // 32 searches old counts as current again
        {{20, 30, 30}, {0, 1, 2}, 2},   // 20, 22, 14
    };
    for (const VictimCase& c : cases) {
        std::memset(transposition_table.clusters, 0, sizeof(HashCluster));
        hash_store(transposition_table.generation, 0);
        HashEntry* entries = transposition_table.clusters[0].entry;
        // Write each entry at generation (40 - its age) * 8, then set the generation to 40 searches.
        for (int i = 0; i < 3; ++i) {
            entries[i].key16 = static_cast<std::uint16_t>(100 + i);
            entries[i].depth8 = static_cast<std::uint8_t>(c.depth8[i]);
            // The cast keeps the generation to one byte. Age 0 gives 320, which wraps to 64, and
            // age 32 gives 8 * 8 = 64 as well, so the two cannot be told apart.
            entries[i].gen_bound8 = static_cast<std::uint8_t>(((40 - c.age[i]) * 8) | BOUND_EXACT | 4);
        }
        hash_store(transposition_table.generation, static_cast<std::uint8_t>(40 * 8));
        std::uint8_t found = 1;
        HashEntry* victim = lookup_hash_cluster(key_in_cluster0(999), &found);
        EXPECT_EQ(found, 0);
        EXPECT_EQ(victim - entries, c.victim) << c.depth8[0] << " " << c.depth8[1] << " " << c.depth8[2];
        // The victim's generation is not refreshed by the lookup.
        EXPECT_EQ(victim->gen_bound8 & 0xF8, ((40 - c.age[victim - entries]) * 8) & 0xF8);
    }
}

// 31 * 8 = 248 is the last value that fits the byte; the next step reaches 256 and wraps to 0.
TEST_F(HashTable, GenerationWrapsAfter32Searches) {
    age(31);
    EXPECT_EQ(transposition_table.generation, 248);
    age(1);
    EXPECT_EQ(transposition_table.generation, 0);
}

TEST_F(HashTable, StoreKeepsOrClearsTheMove) {
    const std::uint64_t key = key_in_cluster0(0x0042);
    std::uint8_t found;
    HashEntry* e = lookup_hash_cluster(key, &found);
    store_hash_entry(e, key, 10, 0, BOUND_EXACT, 5, 0x0123, 0, 0);
    // A store without a move keeps the old one only while the key stays the same; otherwise the
    // entry would offer a move that belongs to another position.
    store_hash_entry(e, key, 20, 0, BOUND_EXACT, 6, 0, 0, 0);  // same key, no move: kept
    EXPECT_EQ(e->move16, 0x0123);
    EXPECT_EQ(e->value16, 20);
    store_hash_entry(e, key_in_cluster0(0x0043), 30, 0, BOUND_EXACT, 6, 0, 0, 0);  // other key: cleared
    EXPECT_EQ(e->move16, 0);
    EXPECT_EQ(e->key16, 0x0043);
}

TEST_F(HashTable, ShallowerResultKeepsTheDeeperOneUnlessExact) {
    const std::uint64_t key = key_in_cluster0(0x0777);
    std::uint8_t found;
    HashEntry* e = lookup_hash_cluster(key, &found);
    store_hash_entry(e, key, 50, 0, BOUND_LOWER, 10, 0x0101, 7, 0);  // depth8 17
    // depth 6: 6 + 6 = 12 < 17 - 4 = 13: skipped, only the move is written.
    store_hash_entry(e, key, 60, 1, BOUND_UPPER, 6, 0x0202, 8, 0);
    EXPECT_EQ(e->depth8, 17);
    EXPECT_EQ(e->value16, 50);
    EXPECT_EQ(e->move16, 0x0202);
    // The skipped store passed a flag of 1, yet the bit of value 4 is absent, so neither its bound
    // nor its flag was written.
    EXPECT_EQ(e->gen_bound8, BOUND_LOWER);
    // depth 7: 13 < 13 is false: written.
    store_hash_entry(e, key, 70, 0, BOUND_UPPER, 7, 0, 9, 0);
    EXPECT_EQ(e->depth8, 14);
    EXPECT_EQ(e->value16, 70);
    EXPECT_EQ(e->move16, 0x0202);
    // An exact result always overwrites.
    store_hash_entry(e, key, 80, 1, BOUND_EXACT, -6, 0, 9, 0);
    // Depth -6 is stored as -6 + 7 = 1, the smallest value that still differs from the empty mark
    // 0.
    EXPECT_EQ(e->depth8, 1);
    EXPECT_EQ(e->value16, 80);
    EXPECT_EQ(e->gen_bound8, 4 | BOUND_EXACT);
}

TEST_F(HashTable, NoScoreIsStoredUnconverted) {
    const std::uint64_t key = key_in_cluster0(0x0999);
    std::uint8_t found;
    HashEntry* e = lookup_hash_cluster(key, &found);
    // 32002 lies above the mate scores, so an ordinary conversion at ply 20 would shift it. It has
    // to pass unchanged in both directions to remain recognisable as no score.
    store_hash_entry(e, key, HASH_VALUE_NONE, 0, BOUND_NONE, -6, 0, 33, 20);
    EXPECT_EQ(e->value16, 32002);
    EXPECT_EQ(hash_value_to_score(e->value16, 20, 0), 32002);
}

struct ScoreCase {
    int value;  // stored form
    int ply;
    int fifty;
    int score;
};

// Scores of at least 31508 in size are stored as a distance from the node rather than the root:
// 31992 at ply 3 becomes 31995. Reading subtracts the reader's ply again, so one entry serves
// nodes at different depths. 31507 is the largest score left alone.
TEST_F(HashTable, MateScoresAreNodeRelative) {
    EXPECT_EQ(score_to_hash_value(32000 - 8, 3), 32000 - 5);
    EXPECT_EQ(score_to_hash_value(-(32000 - 8), 3), -(32000 - 5));
    EXPECT_EQ(score_to_hash_value(31508, 2), 31510);
    EXPECT_EQ(score_to_hash_value(31507, 2), 31507);
    EXPECT_EQ(score_to_hash_value(-31508, 2), -31510);
    // With the counter at 97, a mate 2 plies away still counts and becomes 31998 - 7 = 31991,
    // while one 3 plies away is cut to 31753. The cut value is not adjusted for ply, unlike a
    // stored 31753, which at ply 2 reads as 31751.
    const ScoreCase cases[] = {
        {32000 - 5, 7, 0, 32000 - 12},
        {-(32000 - 5), 7, 0, -(32000 - 12)},
        {32000 - 3, 7, 97, 31753},     // mate 3 plies below: not before the fifty-move draw
        {32000 - 2, 7, 97, 32000 - 9},
        {-(32000 - 3), 7, 97, -31753},
        {31753 + 4, 2, 99, 31753},     // any mate with the counter at 99
        {31753, 2, 99, 31751},         // a tablebase win is never capped
        {-31753, 2, 99, -31751},
        {31507, 9, 0, 31507},
        {100, 9, 50, 100},
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(hash_value_to_score(c.value, c.ply, c.fifty), c.score) << c.value << " " << c.ply << " " << c.fifty;
}

TEST_F(HashTable, HashfullCountsCurrentEntriesOfTheSample) {
    EXPECT_EQ(hash_fill_permille(), 0);
    age(1);
    // The sample is the first 333 clusters of three entries, 999 in all. Only filled entries of
    // the current generation count, so the two changes inside the sample leave 997, and 997000 /
    // 999 truncates to 997.
    for (int c = 0; c < 333; ++c)
        for (HashEntry& e : transposition_table.clusters[c].entry) {
            e.depth8 = 3;
            e.gen_bound8 = 8 | BOUND_EXACT;
        }
    EXPECT_EQ(hash_fill_permille(), 1000);
    transposition_table.clusters[0].entry[0].gen_bound8 = 0;  // an older write
    transposition_table.clusters[1].entry[0].depth8 = 0;      // empty
    transposition_table.clusters[333].entry[0].gen_bound8 = 0;  // outside the sample
    EXPECT_EQ(hash_fill_permille(), 997 * 1000 / 999);
    age(1);
    EXPECT_EQ(hash_fill_permille(), 0);
}

TEST(HashSlices, AlignedSlicesCoverTheTable) {
    std::uint64_t begin, end;
    const std::uint64_t mib = 1u << 20;
    // A third of 32 MiB is about 10.7 MiB, which is rounded up to a multiple of 2 MiB, giving 12.
    // The last worker takes the 8 MiB that remain.
    const std::uint64_t expected[3][2] = {{0, 12 * mib}, {12 * mib, 24 * mib}, {24 * mib, 32 * mib}};
    for (int i = 0; i < 3; ++i) {
        hash_slice_bounds(32 * mib, 3, i, &begin, &end);
        EXPECT_EQ(begin, expected[i][0]);
        EXPECT_EQ(end, expected[i][1]);
    }
    // More workers than 2 MiB slices: the last ones get nothing.
    hash_slice_bounds(4 * mib, 3, 2, &begin, &end);
    EXPECT_EQ(begin, end);
    hash_slice_bounds(4 * mib, 3, 1, &begin, &end);
    EXPECT_EQ(end, 4 * mib);
    hash_slice_bounds(1 * mib, 1, 0, &begin, &end);
    EXPECT_EQ(end - begin, mib);
}

}  // namespace
