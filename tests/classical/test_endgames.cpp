// Endgame value and scaling functions on small positions, the phase blend
// and the winnable adjustment, all against values worked out by hand.
#include <gtest/gtest.h>

#include "eval_test_board.h"

using eval_test::TestBoard;

using eval_test::test_name;

namespace {

struct ValueCase {
    const char* name;
    const char* fen;
    int expected;  // whole evaluation, side to move
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// KQkp: pawn a2 next to the black king, a rook-file pawn one step from
// promotion: no 2474; kings e4-b1 at distance 3 -> 140 - 60 = 80. Pawn b2
// (king a1, distance 4): 60 + 2474.
// Lone king, queen: 2538 + edge(a8) 90 + distance 7 -> 0, + 10000.
// KBNk, light bishop c4, king a8 (mirrored to a1): 13520 + 100 + 2940; dark
// bishop d4: corner bonus of a8 itself, 0.
// KRkb: edge bonus of d5 = 90 - 31 - 31 = 28. KRkn: edge(a1) 90 + knight at
// distance 2 (20). KQkr: 1302 + 90 + distance 2 (100).
// KRkp, white king in front of the pawn on its file: 1380 - distance 2.
// KPk, h-pawn outside the king's reach: 10208 + rank 4 of the pawn (h5
// mirrored to a5); a-pawn with the king in the corner: 0.
const ValueCase VALUE_CASES[] = {
    {"kqkp rook pawn fortress", "7Q/8/8/8/4K3/8/p7/1k6 w - - 0 1", 80},
    {"kqkp fortress black to move", "7Q/8/8/8/4K3/8/p7/1k6 b - - 0 1", -80},
    {"kqkp knight pawn", "7Q/8/8/8/4K3/8/1p6/k7 w - - 0 1", 2534},
    {"lone king stalemated", "k7/8/1Q6/8/8/8/8/4K3 b - - 0 1", 0},
    {"lone king strong to move", "k7/8/1Q6/8/8/8/8/4K3 w - - 0 1", 12628},
    {"kbnk light bishop", "k7/8/2K5/8/2B1N3/8/8/8 w - - 0 1", 16560},
    {"kbnk dark bishop", "k7/8/2K5/8/3BN3/8/8/8 w - - 0 1", 13620},
    {"knnk", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 0},
    {"krkb", "8/8/8/3k4/8/8/1b6/R3K3 w - - 0 1", 28},
    {"krkn", "8/8/8/8/8/2n5/8/k3K2R w - - 0 1", 110},
    {"kqkr", "7k/8/5K2/8/8/8/r7/1Q6 w - - 0 1", 1492},
    {"kqkr black strong", "1q6/R7/8/8/8/5k2/8/7K b - - 0 1", 1492},
    {"krkp king in front", "7R/8/8/8/4p3/8/4K3/k7 w - - 0 1", 1378},
    {"kpk runaway pawn", "k7/8/8/7P/8/8/8/K7 w - - 0 1", 10212},
    {"kpk runaway pawn black to move", "k7/8/8/7P/8/8/8/K7 b - - 0 1", -10212},
    {"kpk corner draw", "k7/8/P7/8/8/8/8/7K w - - 0 1", 0},
};

class ValueFunctions : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueFunctions, ReplaceTheWholeEvaluation) {
    TestBoard b;
    b.set(GetParam().fen);
    EXPECT_EQ(b.classical(), GetParam().expected);
    // No contempt, tempo or scaling is applied to a value function.
    EXPECT_EQ(b.classical(make_packed_score(300, 300)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ValueFunctions, ::testing::ValuesIn(VALUE_CASES),
                         [](const auto& info) { return test_name(info.param.name); });

struct ScaleCase {
    const char* name;
    const char* fen;
    int function;
    int strong;
    int expected;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

// KRPkr, pawn d7 with the rook behind it on the d-file, king e6 two steps
// from d8, the black king far: 128 - 2 x 2.
const ScaleCase SCALE_CASES[] = {
    {"krpkr seventh rank supported", "8/3P4/4K3/8/8/7k/r7/3R4 w - - 0 1", 11, WHITE, 124},
    {"kbpkb opposite bishops", "4k3/8/8/3b4/8/8/4P3/2B1K3 w - - 0 1", 13, WHITE, 0},
    {"kbpkb same bishops", "k7/8/3b4/8/8/8/4P3/2B1K3 w - - 0 1", 13, WHITE, 255},
    {"pawn v pawn e5 no probe", "4k3/8/8/4P3/8/8/p7/4K3 w - - 0 1", 20, WHITE, 255},
    {"pawn v pawn a6 drawn", "k7/8/P7/8/8/8/7p/4K3 w - - 0 1", 20, WHITE, 0},
    {"pawn v pawn a6 won", "8/8/P7/8/8/8/7p/k3K3 w - - 0 1", 20, WHITE, 255},
    {"pawns v king rook pawn in front of king", "k7/8/P7/8/8/8/8/4K3 b - - 0 1", 19, WHITE, 0},
};

class ScalingFunctions : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScalingFunctions, MatchHandWorkedFactor) {
    const ScaleCase& c = GetParam();
    TestBoard b;
    b.set(c.fen);
    EXPECT_EQ(endgame_table[c.function](&b.pos, c.strong), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScalingFunctions, ::testing::ValuesIn(SCALE_CASES),
                         [](const auto& info) { return test_name(info.param.name); });

TEST(EndgameTables, EdgeAndCornerBonuses) {
    eval_test::init_tables();
    EXPECT_EQ(king_edge_bonus[SQ_A1], 90);
    EXPECT_EQ(king_edge_bonus[SQ_H8], 90);
    EXPECT_EQ(king_edge_bonus[SQ_D4], 28);
    EXPECT_EQ(king_edge_bonus[SQ_E5], 28);
    EXPECT_EQ(king_edge_bonus[SQ_B1], 90 - 3);
    EXPECT_EQ(king_corner_bonus[SQ_A1], 2940);
    EXPECT_EQ(king_corner_bonus[SQ_H8], 2940);
    EXPECT_EQ(king_corner_bonus[SQ_A8], 0);
    EXPECT_EQ(king_corner_bonus[SQ_D5], 0);
    EXPECT_EQ(king_corner_bonus[SQ_B1], 420 * 6);
}

TEST(EndgameTables, CodeKeysMatchPositionMaterialKeys) {
    TestBoard b;
    b.set("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(endgame_code_keys[0][0], b.pos.current_record->material_key);
    b.set("4k3/4p3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(endgame_code_keys[0][1], b.pos.current_record->material_key);
    b.set("r3k3/2p5/8/8/8/8/3PP3/R3K3 w - - 0 1");
    EXPECT_EQ(endgame_code_keys[14][0], b.pos.current_record->material_key);
}

// ---------------------------------------------------------------------------

struct WinnableCase {
    int mg, eg, complexity;
    int mg_out, eg_out;
};

const WinnableCase WINNABLE_CASES[] = {
    {0, 0, -500, 0, 0},
    {0, 100, -150, 0, 0},
    {0, 100, -60, 0, 40},
    {0, -100, -60, 0, -40},
    {0, -100, 30, 0, -130},
    {200, 0, -300, 0, 0},
    {-200, 0, -100, -150, 0},
    {-200, 0, 0, -200, 0},
    {120, -80, -70, 100, -10},
};

TEST(FinalValue, WinnableAdjustmentTable) {
    for (const WinnableCase& c : WINNABLE_CASES) {
        int mg = c.mg, eg = c.eg;
        winnable_adjust(&mg, &eg, c.complexity);
        EXPECT_EQ(mg, c.mg_out) << c.mg << " " << c.eg << " " << c.complexity;
        EXPECT_EQ(eg, c.eg_out) << c.mg << " " << c.eg << " " << c.complexity;
    }
}

struct BlendCase {
    int mg, eg, phase, scale;
    int expected;
};

// (-6400 - 2368) / 2048 = -4.28 -> -4 (a floor gives -5), x 16.
// 28 x -1000 x 37 / 64 = -16187 (truncated); / 2048 = -7 -> -112.
const BlendCase BLEND_CASES[] = {
    {-100, -37, 64, 64, -64},
    {100, 37, 64, 64, 64},
    {0, -1000, 100, 37, -112},
    {0, 1000, 0, 128, 2000},
    {-2047, 0, 128, 64, -2032},
    {-15, 0, 128, 64, 0},
    {3000, -3000, 64, 0, 1488},
};

TEST(FinalValue, PhaseBlendTruncatesTowardZero) {
    for (const BlendCase& c : BLEND_CASES)
        EXPECT_EQ(blend_phases(c.mg, c.eg, c.phase, c.scale), c.expected)
            << c.mg << " " << c.eg << " " << c.phase << " " << c.scale;
}

}  // namespace
