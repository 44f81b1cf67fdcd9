/*
 * Checks how a path value becomes registered tables: splitting into directories, looking up file
 * names, testing file sizes, and filling the entry arrays and the material hash. Each test sets a
 * path through set_path_output, compares the returned text, and often reads the global tb_
 * counters as well. Setting a path replaces the earlier registrations, so the tests do not rely on
 * their order. Several build small directories of their own, where a file needs only a plausible
 * size because nothing is probed.
 */
#include <cstring>
#include <functional>
#include <set>

#include "board/position.h"
#include "tb_test_support.h"

using namespace tb_test;

TEST(TablebaseRegistry, ScanOfSharedDirectoryCountsFilesAndMen) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    EXPECT_EQ(set_path_output(syzygy_dir()), "info string Found 35 WDL, 0 DTM and 35 DTZ tablebase files.\n");
    EXPECT_EQ(tb_max_pieces, 4);
    EXPECT_EQ(tb_max_pieces_dtm, 0);
    // WDL and DTZ files of one material share an entry, so 70 files give 35 entries.
    EXPECT_EQ(tb_piece_entries_used + tb_pawn_entries_used, 35);

    // Again with the same value: the same registrations.
    EXPECT_EQ(set_path_output(syzygy_dir()), "info string Found 35 WDL, 0 DTM and 35 DTZ tablebase files.\n");
    EXPECT_EQ(tb_piece_entries_used + tb_pawn_entries_used, 35);

    // Symmetric materials take one hash slot, all others two.
    int used = 0;
    // A material such as KQvK is reachable under two keys, one for each colour assignment, while
    // KQvKQ has just one: 2 * 35 - 5 = 65 slots.
    for (const auto& slot : tb_hash) used += slot.entry.load() != nullptr;
    int symmetric = 0;
    for (int i = 0; i < tb_piece_entries_used; ++i) symmetric += tb_piece_entries[i].head.symmetric;
    for (int i = 0; i < tb_pawn_entries_used; ++i) symmetric += tb_pawn_entries[i].head.symmetric;
    EXPECT_EQ(symmetric, 5);  // KQvKQ, KRvKR, KBvKB, KNvKN, KPvKP
    EXPECT_EQ(used, 2 * 35 - symmetric);
}

TEST(TablebaseRegistry, EmptyValuesScanNothing) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    // Registers tables first, so the zeros below show that old registrations were cleared.
    set_path_output(syzygy_dir());
    EXPECT_EQ(set_path_output("<empty>"), "");
    EXPECT_EQ(tb_max_pieces, 0);
    EXPECT_EQ(set_path_output(""), "");
    EXPECT_EQ(tb_max_pieces, 0);
    // Separators alone are still a value: the scan runs and reports zeros, unlike the two silent
    // cases above.
    EXPECT_EQ(set_path_output(";;;"), "info string Found 0 WDL, 0 DTM and 0 DTZ tablebase files.\n");
    EXPECT_EQ(tb_directory_count, 0);
}

TEST(TablebaseRegistry, SeparatorsGiveTheNonEmptyDirectoriesInOrder) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    set_path_output("a;;b;");
    ASSERT_EQ(tb_directory_count, 2);
    EXPECT_STREQ(tb_directories[0], "a");
    EXPECT_STREQ(tb_directories[1], "b");
    EXPECT_EQ(set_path_output(";x;" + syzygy_dir()), "info string Found 35 WDL, 0 DTM and 35 DTZ tablebase files.\n");
}

TEST(TablebaseRegistry, IncompleteFirstCopyHidesCompleteSecondCopy) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    const korvel_test::ScratchDir first_dir("tb"), second_dir("tb");
    ASSERT_TRUE(first_dir.made() && second_dir.made());
    const std::string& first = first_dir.path();
    const std::string& second = second_dir.path();
    std::vector<unsigned char> good = read_file(syzygy_dir() + "/KQvK.rtbw");
    // The size rule this test relies on: a complete file leaves 16 bytes modulo 64. Dropping one
    // byte leaves 15, and the 100-byte file below leaves 36.
    ASSERT_EQ(good.size() % 64, 16u);
    write_file(first + "/KQvK.rtbw", std::vector<unsigned char>(good.begin(), good.end() - 1));
    write_file(second + "/KQvK.rtbw", good);
    write_file(second + "/KRvK.rtbw", read_file(syzygy_dir() + "/KRvK.rtbw"));
    write_file(first + "/KRvK.rtbz", std::vector<unsigned char>(100, 0));
    write_file(second + "/KRvK.rtbz", read_file(syzygy_dir() + "/KRvK.rtbz"));
    testing::internal::CaptureStderr();
    // The first directory holding a name settles it. The cut KQvK.rtbw therefore loses its good
    // copy, while KRvK.rtbw exists only in the second directory and is registered without its DTZ
    // file.
    std::string out = set_path_output(first + ";" + second);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out,
              "info string Incomplete tablebase file KQvK.rtbw\n"
              "info string Incomplete tablebase file KRvK.rtbz\n"
              "info string Found 1 WDL, 0 DTM and 0 DTZ tablebase files.\n");
    EXPECT_EQ(err, "Incomplete tablebase file KQvK.rtbw\nIncomplete tablebase file KRvK.rtbz\n");
    // Three men, from the one registered table, KRvK.
    EXPECT_EQ(tb_max_pieces, 3);
    tb_set_path("<empty>");
}

TEST(TablebaseRegistry, EveryNameOfThreeToSevenMenIsEnumeratedOnce) {
    // A directory with a complete-sized file for every ordering of every
    // material up to five men besides the kings: the scan registers exactly
    // the names it enumerates.
    const korvel_test::ScratchDir scratch("tb");
    ASSERT_TRUE(scratch.made());
    const std::string& dir = scratch.path();
    const char letters[] = "QRBNP";
    std::vector<std::string> sides;
    // Builds each multiset of letters once by never going back to an earlier letter: "QR" is
    // produced, "RQ" is not. It is a std::function because it calls itself.
    std::function<void(std::string, int, int)> grow = [&](std::string s, int from, int left) {
        sides.push_back(s);
        if (!left) return;
        for (int i = from; i < 5; ++i) grow(s + letters[i], i, left - 1);
    };
    grow("", 0, 5);
    // The smallest size that passes the completeness rule, as 16 % 64 is 16.
    std::vector<unsigned char> sixteen(16, 0);
    int files = 0;
    for (const auto& a : sides)
        for (const auto& b : sides)
            if (a.size() + b.size() >= 1 && a.size() + b.size() <= 5) {
                write_file(dir + "/K" + a + "vK" + b + ".rtbw", sixteen);
                ++files;
            }
    // Both KQvKR and KRvKQ are written, but the scan looks for one of them. That makes 3002 files,
    // 20 of them symmetric, and (3002 + 20) / 2 = 1511 names.
    EXPECT_GT(files, 1511);
    EXPECT_EQ(set_path_output(dir), "info string Found 1511 WDL, 0 DTM and 0 DTZ tablebase files.\n");
    EXPECT_EQ(tb_piece_entries_used, 650);
    EXPECT_EQ(tb_pawn_entries_used, 861);
    EXPECT_EQ(tb_max_pieces, 7);
    // A set drops duplicates, so 1511 keys prove that no two entries share a material.
    std::set<std::uint64_t> keys;
    for (int i = 0; i < tb_piece_entries_used; ++i) keys.insert(tb_piece_entries[i].head.material_key);
    for (int i = 0; i < tb_pawn_entries_used; ++i) keys.insert(tb_pawn_entries[i].head.material_key);
    EXPECT_EQ(keys.size(), 1511u);
    tb_set_path("<empty>");
}

TEST(TablebaseRegistry, DtmFilesRegisterOnlyBesideAWdlFile) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    std::string out = set_path_output(full_path());
    EXPECT_EQ(out, "info string Found 35 WDL, 2 DTM and 35 DTZ tablebase files.\n");
    EXPECT_EQ(tb_max_pieces_dtm, 3);
    // The DTM files on their own register nothing, as no WDL file stands beside them.
    EXPECT_EQ(set_path_output(dtm_fixture_dir()), "info string Found 0 WDL, 0 DTM and 0 DTZ tablebase files.\n");
    tb_set_path("<empty>");
}

TEST(TablebaseRegistry, LongDirectoryNamesAreNotTruncated) {
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    const korvel_test::ScratchDir scratch("tb");
    ASSERT_TRUE(scratch.made());
    const std::string& dir = scratch.path();
    std::string deep = dir;
    // The path grows by several components because file systems limit the length of a single name.
    while (deep.size() < 600) {
        deep += "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
        ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
    }
    write_file(deep + "/KQvK.rtbw", read_file(syzygy_dir() + "/KQvK.rtbw"));
    EXPECT_EQ(set_path_output(deep), "info string Found 1 WDL, 0 DTM and 0 DTZ tablebase files.\n");
    tb_set_path("<empty>");
}
