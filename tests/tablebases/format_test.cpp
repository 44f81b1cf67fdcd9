/*
 * Tests the loading and decoding of Syzygy table files, from published ones to deliberately
 * damaged copies. Setting the path comes first; entry_of then finds a table's entry by its
 * material key, load maps one kind of it, and lookups_stay_inside probes its decoders against the
 * bounds of the mapping. The entries are global, so a test unloads what it loads in bulk and
 * finally sets the path to "<empty>". Random choices use fixed seeds, so a failure can be
 * repeated.
 */
#include <random>

#include "tb_test_support.h"

using namespace tb_test;

namespace {

// Finds an entry by the material in its name, or returns nullptr when neither array in use has it.
// Letters before the 'v' count in slots 1 to 6 and those after it in 9 to 14: "KQvK" sets slots 6,
// 5 and 14 to one. The key made from these counts is compared with the pieces-only entries first,
// then with those with pawns.
TbEntry* entry_of(const char* name) {
    int counts[16] = {};
    int colour = 0;
    for (const char* c = name; *c; ++c) {
        if (*c == 'v') { colour = 8; continue; }
        static const char letters[] = " PNBRQK";
        for (int t = 1; t <= 6; ++t)
            if (letters[t] == *c) counts[colour + t]++;
    }
    std::uint64_t key = tb_key_of_counts(counts);
    for (int i = 0; i < tb_piece_entries_used; ++i)
        if (tb_piece_entries[i].head.material_key == key) return &tb_piece_entries[i].head;
    for (int i = 0; i < tb_pawn_entries_used; ++i)
        if (tb_pawn_entries[i].head.material_key == key) return &tb_pawn_entries[i].head;
    return nullptr;
}

bool load(TbEntry* entry, const char* name, int kind) {
    // The load runs under the tables' mutex, and the flag is set only after it succeeded, so a
    // refused file is never marked as loaded here.
    std::lock_guard<std::mutex> lock(tb_mutex);
    if (!tb_table_load(entry, name, kind)) return false;
    entry->loaded[kind].store(1);
    return true;
}

// Looks up random indices in every decoder of a loaded kind; each result must
// lie inside the view (or be the decoder's constant).
void lookups_stay_inside(TbEntry* entry, int kind, std::mt19937_64& rng) {
    const std::uint8_t* view = entry->mapped_base[kind];
    std::uint64_t size = entry->mapped_size[kind];
    // DTZ is probed for one side only, WDL for both; slots without a decoder are passed over.
    for (int t = 0; t < tb_kind_slot_count(entry, kind); ++t)
        for (int side = 0; side < (kind == TB_KIND_DTZ ? 1 : 2); ++side) {
            const TbPairsDecoder* d = tb_kind_slot(entry, kind, t, side)->decoder;
            if (!d) continue;
            for (int i = 0; i < 300; ++i) {
                // The test for zero avoids a modulo by zero in a decoder without values.
                std::uint64_t index = d->value_count ? rng() % d->value_count : 0;
                const std::uint8_t* r = tb_pairs_lookup(d, index);
                if (!r || r == d->const_value) continue;
                // A value is taken as three bytes, so in a file of 1000 bytes the last offset
                // allowed is 997. A failed ASSERT leaves only this helper, not the calling test.
                ASSERT_GE(r, view);
                ASSERT_LE(r + 3, view + size);
            }
            // An index past the end must be refused, except by a decoder with zero index bits,
            // which gives its constant for whatever index it gets.
            EXPECT_EQ(tb_pairs_lookup(d, d->value_count + 1), d->index_bits ? nullptr : d->const_value);
        }
}

}  // namespace

TEST(TablebaseFormat, SolverAndEncoderOfTheFixturesAgreeWithPublishedWdl) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    set_path_output(syzygy_dir());
    for (char piece : {'Q', 'R'}) {
        long compared = 0;
        EXPECT_EQ(dtm_fixture::check_against_wdl(solution(piece), &compared), 0) << piece;
        // Guards against an agreement that is empty because hardly any positions were compared.
        EXPECT_GT(compared, 300000);
    }
    // Known facts of the solver: the longest wins are mate in 10 and 16.
    EXPECT_EQ(dtm_fixture::longest_win_plies(solution('Q')), 19);
    // The winner makes the first and the last move, so mate in n takes 2n - 1 plies: 10 gives 19
    // and 16 gives 31.
    EXPECT_EQ(dtm_fixture::longest_win_plies(solution('R')), 31);
    // KQvK stores the strong side to move as one value (a win).
    TbEntry* e = entry_of("KQvK");
    ASSERT_NE(e, nullptr);
    // The cast from the head back to the whole entry holds only for an entry from the pieces-only
    // array, which a name without pawns ensures.
    const TbPairsDecoder* d = reinterpret_cast<TbEntryPieces*>(e)->wdl[0].decoder;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->index_bits, 0);
    EXPECT_EQ(tb_pairs_lookup(d, 12345)[0], 4);
    tb_set_path("<empty>");
}

TEST(TablebaseFormat, EveryPublishedFileLoads) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    set_path_output(syzygy_dir());
    std::mt19937_64 rng(7);
    for (int pawns = 0; pawns < 2; ++pawns)
        for (int i = 0; i < (pawns ? tb_pawn_entries_used : tb_piece_entries_used); ++i) {
            TbEntry* e = pawns ? &tb_pawn_entries[i].head : &tb_piece_entries[i].head;
            // Rebuild the name from the key's piece counts.
            static const char letters[] = " PNBRQK";
            std::string name = "K";
            int order[5] = {5, 4, 3, 2, 1};
            for (int side = 0; side < 2; ++side) {
                if (side) name += "vK";
                for (int t : order) {
                    // Each count takes four bits from bit 8 up, pawn to queen, first side before
                    // second: the first side's queen is at bit 24, the second side's rook at bit
                    // 40. Ones in those two places give "KQvKR". Kings have no field here, so they
                    // are written outright.
                    int count = int(e->material_key >> (8 + 4 * ((t - 1) + 5 * side))) & 15;
                    name.append(std::size_t(count), letters[t]);
                }
            }
            for (int kind : {TB_KIND_WDL, TB_KIND_DTZ}) {
                ASSERT_TRUE(load(e, name.c_str(), kind)) << name << TB_EXTENSIONS[kind];
                lookups_stay_inside(e, kind, rng);
            }
            tb_entry_unload(e);
        }
    tb_set_path("<empty>");
}

TEST(TablebaseFormat, FileOfAnotherKindIsCorrupted) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    const korvel_test::ScratchDir scratch("tb");
    ASSERT_TRUE(scratch.made());
    const std::string& dir = scratch.path();
    // The content is an intact DTZ file under a WDL name, so only a check of the content can
    // refuse it.
    write_file(dir + "/KQvK.rtbw", read_file(syzygy_dir() + "/KQvK.rtbz"));
    set_path_output(dir);
    TbEntry* e = entry_of("KQvK");
    ASSERT_NE(e, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(e, "KQvK", TB_KIND_WDL));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corrupted table.\n");
    // A refused load must leave no mapping behind.
    EXPECT_EQ(e->mapped_base[TB_KIND_WDL], nullptr);
    tb_set_path("<empty>");
}

// Truncated and bit-flipped copies of published files either fail to load
// with "Corrupted table." or load and answer every lookup from inside the
// file (run under the address sanitizer to see any stray read).
TEST(TablebaseFormat, DamagedCopiesNeverReadOutsideTheFile) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    const char* names[] = {"KQvK", "KRvKP", "KPvKP", "KBNvK", "KNPvK", "KPPvK", "KRvKR"};
    const korvel_test::ScratchDir scratch("tb");
    ASSERT_TRUE(scratch.made());
    const std::string& dir = scratch.path();
    for (const char* name : names)
        for (int kind : {TB_KIND_WDL, TB_KIND_DTZ})
            write_file(dir + "/" + name + TB_EXTENSIONS[kind], read_file(syzygy_dir() + "/" + name + TB_EXTENSIONS[kind]));
    set_path_output(dir);
    std::mt19937_64 rng(2024);
    int loaded = 0, rejected = 0;
    testing::internal::CaptureStderr();
    for (const char* name : names)
        for (int kind : {TB_KIND_WDL, TB_KIND_DTZ}) {
            std::string path = dir + "/" + name + TB_EXTENSIONS[kind];
            std::vector<unsigned char> original = read_file(syzygy_dir() + "/" + name + TB_EXTENSIONS[kind]);
            TbEntry* e = entry_of(name);
            ASSERT_NE(e, nullptr);
            std::vector<std::vector<unsigned char>> variants;
            // Cuts are spread over the file in multiples of 64, at least 64 apart. For 10000 bytes
            // the step is 640, giving lengths 16, 656 and so on up to 9616, each 16 above a
            // multiple of 64.
            std::size_t step = std::max<std::size_t>(64, original.size() / 15 / 64 * 64);
            for (std::size_t length = 16; length < original.size(); length += step)
                variants.emplace_back(original.begin(), original.begin() + std::ptrdiff_t(length));
            for (int i = 0; i < 60; ++i) {
                std::vector<unsigned char> v = original;
                // 45 of the 60 flipped copies are hit within the first 600 bytes, the other 15
                // anywhere in the file.
                std::size_t span = i < 45 ? std::min<std::size_t>(v.size(), 600) : v.size();
                int flips = 1 + int(rng() % 3);
                // The first four bytes are spared, so that a copy is not refused merely for its
                // opening bytes. Two flips can cancel each other, and such a copy may rightly
                // load.
                for (int f = 0; f < flips; ++f) v[4 + rng() % (span - 4)] ^= std::uint8_t(1u << (rng() % 8));
                variants.push_back(v);
            }
            for (const auto& v : variants) {
                write_file(path, v);
                if (load(e, name, kind)) {
                    ++loaded;
                    lookups_stay_inside(e, kind, rng);
                    // Unloading comes before the path is written again, so the next variant is
                    // mapped afresh.
                    tb_entry_unload(e);
                } else {
                    ++rejected;
                }
            }
        }
    std::string err = testing::internal::GetCapturedStderr();
    // Both outcomes must be common, or the test would exercise only the refusal or only the
    // lookups.
    EXPECT_GT(rejected, 50);
    EXPECT_GT(loaded, 50);
    EXPECT_NE(err.find("Corrupted table.\n"), std::string::npos);
    tb_set_path("<empty>");
}
