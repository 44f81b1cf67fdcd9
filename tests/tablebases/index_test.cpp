/*
 * Checks the square-to-index arithmetic on hand-built entries and slots, so no table file is
 * needed. The small helpers fill just the fields the index functions need, and the cases then look
 * for full coverage of the range, equal results under board symmetry, and refusal of placements
 * that have no index.
 */
#include <set>

#include "tb_test_support.h"

namespace {

void three_men_entry(TbEntry& e, bool kk) {
    e.piece_count = 3;
    e.kk_encoding = kk;
}

// With one group and factor 1, the returned index is the number of the leading group itself.
TbIndexSlot leading_group_slot(int n) {
    TbIndexSlot s{};
    s.group_size[0] = std::uint8_t(n);
    s.factor[0] = 1;
    return s;
}

// Bit 0 flips files, bit 1 flips ranks, and bit 2 then swaps the two, giving the eight board
// symmetries. Square 1 with symmetry 5 becomes file 6, rank 0, and after the swap square 48.
int mirror(int sq, int symmetry) {
    int f = sq & 7, r = sq >> 3;
    if (symmetry & 1) f = 7 - f;
    if (symmetry & 2) r = 7 - r;
    if (symmetry & 4) std::swap(f, r);
    return r * 8 + f;
}

}  // namespace

TEST(TablebaseIndex, KingPairNumbersAreDenseWithDiagonalPairsLast) {
    std::set<int> seen;
    int valid = 0;
    for (int t = 0; t < 10; ++t)
        for (int q = 0; q < 64; ++q) {
            int v = TB_KK_INDEX[t][q];
            if (v < 0) continue;
            ++valid;
            seen.insert(v);
        }
    // 462 valid cells, 462 distinct non-negative values and a maximum of 461 together mean that 0
    // to 461 are each used exactly once.
    EXPECT_EQ(valid, 462);
    EXPECT_EQ(seen.size(), 462u);
    EXPECT_EQ(*seen.rbegin(), 461);
    // a1 (triangle 6) with h8: both on the diagonal, among the last 21.
    EXPECT_GE(TB_KK_INDEX[6][63], 441);
    EXPECT_EQ(TB_KK_INDEX[6][9], -1);   // adjacent
    EXPECT_EQ(TB_KK_INDEX[6][8], -1);   // above the diagonal
    EXPECT_EQ(TB_KK_INDEX[0][2], -1);   // b1 next to c1
}

TEST(TablebaseIndex, ThreeLeadingMenCoverEveryIndexAndIgnoreSymmetry) {
    tb_set_path("<empty>");
    TbEntry e{};
    three_men_entry(e, false);
    TbIndexSlot slot = leading_group_slot(3);
    // By how many leading men stand on the diagonal: 6*63*62 + 4*28*62 + 4*7*28 + 4*7*6 = 31332.
    std::vector<char> hit(31332, 0);
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            for (int c = 0; c < 64; ++c) {
                if (a == b || a == c || b == c) continue;
                int p[3] = {a, b, c};
                std::uint64_t idx = tb_index_no_pawns(p, &slot, &e);
                ASSERT_LT(idx, 31332u);
                hit[idx] = 1;
                if ((a * 7 + b * 3 + c) % 17) continue;  // the symmetries on a sample
                for (int s = 1; s < 8; ++s) {
                    // Built from a, b and c rather than from p, so it does not matter what the
                    // first call did to its array.
                    int q[3] = {mirror(a, s), mirror(b, s), mirror(c, s)};
                    ASSERT_EQ(tb_index_no_pawns(q, &slot, &e), idx) << a << " " << b << " " << c << " sym " << s;
                }
            }
    for (int i = 0; i < 31332; ++i) ASSERT_TRUE(hit[i]) << i;
}

TEST(TablebaseIndex, AdjacentKingsCannotBeEncoded) {
    TbEntry e{};
    three_men_entry(e, true);
    e.piece_count = 4;
    TbIndexSlot slot = leading_group_slot(2);
    // A group is stored at the position of its first man, here man 2 after the two kings. Its
    // factor is 462, the number of king pairs.
    slot.group_size[2] = 2;
    slot.factor[2] = 462;
    int p[4] = {0, 9, 20, 30};  // a1, b2 adjacent
    EXPECT_EQ(tb_index_no_pawns(p, &slot, &e), TB_INDEX_INVALID);
    int q[4] = {0, 18, 20, 30};
    EXPECT_NE(tb_index_no_pawns(q, &slot, &e), TB_INDEX_INVALID);
}

TEST(TablebaseIndex, OneLeadingPawnIndexIsItsRankOnEachFile) {
    tb_set_path("<empty>");
    TbEntry e{};
    e.piece_count = 3;
    e.has_pawns = 1;
    e.pawn_count[0] = 1;
    TbIndexSlot slot{};
    slot.group_size[0] = 1;
    slot.factor[0] = 1;
    slot.group_size[1] = 2;  // two single men after it, factor 0: only the pawn counts
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(tb_pawn_factor_by_file[0][f], 6u);
        for (int r = 1; r < 7; ++r) {
            // Ranks 1 to 6 must give 0 to 5, and the mirrored file 7 - f the same number, so four
            // files stand for eight.
            int p[3] = {r * 8 + f, 0, 0};
            p[1] = 63, p[2] = 62;
            EXPECT_EQ(tb_index_pawns_by_file(p, &slot, &e), std::uint64_t(r - 1));
            int m[3] = {r * 8 + (7 - f), 63, 62};
            EXPECT_EQ(tb_index_pawns_by_file(m, &slot, &e), std::uint64_t(r - 1));
        }
        int bad[3] = {f, 63, 62};  // a pawn on the first rank
        EXPECT_EQ(tb_index_pawns_by_file(bad, &slot, &e), TB_INDEX_INVALID);
    }
}
