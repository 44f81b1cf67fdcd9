// Single term groups of the hand-written evaluation against values worked
// out by hand from the evaluation rules. Each case names one group of one
// side; the comment beside it is the working.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "evaluation/classical/material.h"
#include "evaluation/classical/pawns.h"
#include "eval_test_board.h"

using eval_test::TestBoard;

namespace {

enum TermGroup { KNIGHTS, BISHOPS, ROOKS, QUEENS, MOBILITY, SHELTER, KING, KING_DANGER, PASSED, THREATS, SPACE };

struct TermCase {
    const char* name;
    const char* fen;
    TermGroup group;
    int colour;
    int mg, eg;
};

void PrintTo(const TermCase& c, std::ostream* os) {
    *os << c.name;
}

// Black king e8 in most cases: its ring is d6-f8 (centre clamped to e7).
const TermCase TERM_CASES[] = {
    // Mobility: the count of attacked squares inside the mobility area.
    // Knight d4: b3 b5 c2 c6 e2 e6 f3 f5 = 8.
    {"knight mobility 8", "4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", MOBILITY, WHITE, 37, 26},
    // Pinned on the e-file: the knight's set cut to the pin line is empty.
    {"pinned knight mobility 0", "k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1", MOBILITY, WHITE, -62, -79},
    // Pawn d7 covers c6 and e6: 6 squares.
    {"knight mobility enemy pawn", "4k3/3p4/8/8/3N4/8/8/4K3 w - - 0 1", MOBILITY, WHITE, 21, 16},
    // Bishop d4 on an open board: 3 + 4 + 3 + 3 = 13 squares.
    {"bishop mobility 13", "4k3/8/8/8/3B4/8/8/4K3 w - - 0 1", MOBILITY, WHITE, 96, 98},
    // Rook a1: a2-a8 and b1-e1 = 11, own king e1 outside the area = 10.
    {"rook mobility 10", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", MOBILITY, WHITE, 41, 153},
    // Queen d4: 14 rook squares + 13 bishop squares.
    {"queen mobility 27", "k7/8/8/8/3Q4/8/8/7K w - - 0 1", MOBILITY, WHITE, 119, 221},
    // Black queen d5 attacks 27 squares, one is its own king on a8.
    {"black queen mobility 26", "k7/8/8/3q4/8/8/8/6K1 w - - 0 1", MOBILITY, BLACK, 114, 187},

    // Knights. d5 outpost (pawn c4) on a centre file: (57, 38); king
    // protector 4 x (8, 9).
    {"knight outpost", "4k3/8/8/3N4/2P5/8/8/4K3 w - - 0 1", KNIGHTS, WHITE, 25, 2},
    // b5 outpost on the b-file, no target in reach, no target on files a-d:
    // (1, 10) x 1 pawn on that half; protector 4 x (8, 9).
    {"knight uncontested outpost", "4k3/8/8/1N6/P7/8/8/4K3 w - - 0 1", KNIGHTS, WHITE, -31, -26},
    // The same with a black knight on c7 in reach: plain outpost.
    {"knight outpost with target", "4k3/2n5/8/1N6/P7/8/8/4K3 w - - 0 1", KNIGHTS, WHITE, 25, 2},
    // c3 reaches the outpost d5 (pawn e4): (31, 22); protector 2 x (8, 9).
    {"knight reachable outpost", "4k3/8/8/8/4P3/2N5/8/4K3 w - - 0 1", KNIGHTS, WHITE, 15, 4},
    // Lone knight d4: protector 3 x (8, 9) only.
    {"knight king protector", "4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", KNIGHTS, WHITE, -24, -27},

    // Bishops. d5 outpost (31, 24), protector 4 x (6, 9); the light pawn c4
    // protects d5, so the bishop-pawns factor is 1 x (0 + 0).
    {"bishop outpost", "4k3/8/8/3B4/2P5/8/8/4K3 w - - 0 1", BISHOPS, WHITE, 7, -12},
    // e3 (dark, not pawn-protected), dark pawn d4 blocked by d5:
    // (3, 8) x 1 x (1 + 1); protector 2 x (6, 9).
    {"bishop pawns", "4k3/8/8/3p4/3P4/4B3/8/4K3 w - - 0 1", BISHOPS, WHITE, -18, -34},
    // c3: enemy pawn g7 on its diagonal (4, 5); d4 and e5 in its pawn-only
    // attacks +45 mg; protector 2 x (6, 9); f6 hits the ring (no 24 mg).
    {"bishop x-ray and long diagonal", "4k3/6p1/8/8/8/2B5/8/4K3 w - - 0 1", BISHOPS, WHITE, 29, -23},
    // a1 blocked by its own knight b2: 24 mg for the ring through the pawns,
    // +45 long diagonal, protector 4 x (6, 9).
    {"bishop on king ring", "4k3/8/8/8/8/8/1N6/B3K3 w - - 0 1", BISHOPS, WHITE, 45, -36},

    // Rooks.
    {"rook open file", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", ROOKS, WHITE, 47, 26},
    {"rook semi-open file", "4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", ROOKS, WHITE, 19, 6},
    // h1 with king f1: 1 counted square (g1), no castling right: 2 x (55, 13).
    {"rook trapped no rights", "4k3/8/8/8/8/8/6PP/5K1R w - - 0 1", ROOKS, WHITE, -110, -26},
    // h1 with king e1 and the right K: 2 counted squares (g1, f1).
    {"rook trapped with right", "4k3/8/8/8/8/8/6PP/4K2R w K - 0 1", ROOKS, WHITE, -55, -13},
    // a1 with king g1 and 3 counted squares (b1, c1, knight d1): not trapped.
    {"rook a1 king g1 free", "4k3/8/8/8/8/8/P7/R2N2K1 w - - 0 1", ROOKS, WHITE, 0, 0},
    // a1 with king b1: 0 counted squares, trapped, no right.
    {"rook a1 king b1 trapped", "4k3/8/8/8/8/8/P7/RK6 w - - 0 1", ROOKS, WHITE, -110, -26},
    // Own pawn a2 blocked by a3: (10, 5); 5 counted squares.
    {"rook closed file", "4k3/8/8/8/8/p7/P7/R5K1 w - - 0 1", ROOKS, WHITE, -10, -5},
    // d1 behind its pawn d2 on the file of the ring squares d6-d8: 16 mg;
    // 3 counted squares but king e1 and rook on the same side: not trapped.
    {"rook on king ring file", "4k3/8/8/8/8/8/3P4/3RK3 w - - 0 1", ROOKS, WHITE, 16, 0},

    // Queens: knight a4 alone between queen a1 and rook a8.
    {"weak queen", "r3k3/8/8/8/N7/8/8/Q3K3 w - - 0 1", QUEENS, WHITE, -56, -15},

    // King g1 alone against queen d5 (king a8). Shelter: (5, 5) + bonus
    // (-11 - 44 - 5) - storm (-8 + 42 + 87) - file (9, -4) - (0, 16 x 6).
    {"shelter no pawns", "k7/8/8/3q4/8/8/8/6K1 w - - 0 1", SHELTER, WHITE, -185, -87},
    // Danger: safe queen checks d1 g5 g8 d4 c5 (1132) + 183 x 3 ring squares
    // (f3 g2 h1) + 1 x 10 + 69 x 2 + 3 x 8^2 / 8 + 114 mobility - 4 x 5 + 37
    // - 6 x (-185) / 8 = 2122 -> (1099, 132); pawnless flank (17, 95);
    // flank attack 8 x 8 mg.
    {"king danger queen", "k7/8/8/3q4/8/8/8/6K1 w - - 0 1", KING_DANGER, WHITE, -1180, -227},
    {"king term queen", "k7/8/8/3q4/8/8/8/6K1 w - - 0 1", KING, WHITE, -1365, -314},
    // Knight d4 checks safely from e2 and f3: 1292 once. Danger 1292 + 183
    // (f3) + 81 + 3 x 3^2 / 8 + 37 mobility - 4 x 5 + 37 - 873 (no queen)
    // + 138 (shelter) = 878 -> (188, 54); (17, 95); flank attack 3 x 8 mg.
    {"king danger knight two checks", "k7/8/8/8/3n4/8/8/6K1 w - - 0 1", KING_DANGER, WHITE, -229, -149},
    // A danger above 13,000 (eg: shelter -88 - danger / 16 = -920): the
    // squared penalty is far beyond the 16-bit middlegame half, which
    // saturates instead of wrapping into a bonus.
    {"king term saturates", "6bb/2pp4/r2p4/1qKbq3/8/6k1/nn6/6b1 w - - 0 1", KING, WHITE, -32768, -920},

    // Passed pawns. e5, r = 4, w = 7: eg 71 + (9 - 10) x 7 - 5 x 7 = 29;
    // unsafe squares ahead on the file but not e6: k = 7; minus (33, 24).
    {"passed e5", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", PASSED, WHITE, 80, 54},
    // r = 2: rank and file terms only.
    {"passed b3", "4k3/8/8/8/8/1P6/8/4K3 w - - 0 1", PASSED, WHITE, 5, 24},
    // a7, r = 6, w = 17: eg 262 + (19 - 10) x 17; no unsafe square: k = 36.
    {"passed a7", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", PASSED, WHITE, 890, 1027},

    // e5 with an enemy rook behind: the whole zone stays unsafe, e6 among
    // it: k = 0; eg 71 + (9 - 2 x 4) x 7 - 5 x 7 = 43.
    {"passed enemy rook behind", "4k3/8/8/4P3/8/8/K7/4r3 w - - 0 1", PASSED, WHITE, 31, 19},
    // Own rook behind: unsafe only where black attacks or stands, k = 7 + 5.
    {"passed own rook behind", "4k3/8/8/4P3/8/8/K7/4R3 w - - 0 1", PASSED, WHITE, 115, 103},

    // Threats. Knight e3 on the loose rook d5: minor (89, 119), hanging
    // (69, 36), restricted d1 d2 f5 3 x (7, 7).
    {"knight on loose rook", "4k3/8/8/3r4/8/4N3/8/4K3 w - - 0 1", THREATS, WHITE, 179, 176},
    // Pawn e4 on knight d5: hanging (69, 36) + safe pawn (173, 94).
    {"safe pawn threat", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", THREATS, WHITE, 242, 130},
    // e2-e3 would hit f4: push (48, 39); restricted e2 d3 2 x (7, 7).
    {"pawn push threat", "4k3/8/8/8/5n2/8/4P3/4K3 w - - 0 1", THREATS, WHITE, 62, 53},
    // Knight c1 reaches d3, a knight square of the lone queen e5, and white
    // has no queen: 2 x (16, 11); restricted e2 h2 2 x (7, 7).
    {"knight on queen doubled", "4k3/8/8/4q3/8/8/8/2N3K1 w - - 0 1", THREATS, WHITE, 46, 36},
    // Rook a1 on the loose knight a5: rook threat (37, 68), hanging (69, 36).
    {"rook on loose knight", "4k3/8/8/n7/8/8/8/R3K3 w - - 0 1", THREATS, WHITE, 106, 104},
    // Rook b4 and king a4 both hit b5 on a rook line of the lone queen e5,
    // white has no queen: 2 x (60, 18); restricted a5 b5 d4 e4 f4 b2 b8
    // 7 x (7, 7).
    {"slider on queen doubled", "4k3/8/8/4q3/KR6/8/8/8 w - - 0 1", THREATS, WHITE, 169, 85},

    // Space. Pawns c4-f4: 8 safe squares + 8 behind; weight 5 + 0 - 3.
    {"space free pawns", "4k3/8/8/8/2PPPP2/8/8/4K3 w - - 0 1", SPACE, WHITE, 4, 0},
    // Black: 8 safe squares, none behind; weight 1 - 3 = -2.
    {"space no pawns", "4k3/8/8/8/2PPPP2/8/8/4K3 w - - 0 1", SPACE, BLACK, 2, 0},
    // Blocked chain: weight 5 + 8 - 3 = 10, 16 x 100 / 16.
    {"space blocked chain", "4k3/8/8/2pppp2/2PPPP2/8/8/4K3 w - - 0 1", SPACE, WHITE, 100, 0},
    {"space blocked chain black", "4k3/8/8/2pppp2/2PPPP2/8/8/4K3 w - - 0 1", SPACE, BLACK, 100, 0},
};

std::int32_t group_value(const ClassicalTerms& t, TermGroup g, int colour) {
    switch (g) {
    case KNIGHTS: return t.pieces[colour][KNIGHT];
    case BISHOPS: return t.pieces[colour][BISHOP];
    case ROOKS: return t.pieces[colour][ROOK];
    case QUEENS: return t.pieces[colour][QUEEN];
    case MOBILITY: return t.mobility[colour];
    case SHELTER: return t.shelter[colour];
    case KING: return t.king[colour];
    case KING_DANGER:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(t.king[colour])
                                         - static_cast<std::uint32_t>(t.shelter[colour]));
    case PASSED: return t.passed[colour];
    case THREATS: return t.threats[colour];
    case SPACE: return t.space[colour];
    }
    return 0;
}

class ClassicalTermFixtures : public ::testing::TestWithParam<TermCase> {};

TEST_P(ClassicalTermFixtures, MatchHandWorkedValue) {
    const TermCase& c = GetParam();
    TestBoard b;
    b.set(c.fen);
    ClassicalTerms t;
    classical_terms(&b.pos, b.material_table, b.pawn_table, &t);
    const std::int32_t v = group_value(t, c.group, c.colour);
    EXPECT_EQ(packed_mg(v), c.mg) << c.fen;
    EXPECT_EQ(packed_eg(v), c.eg) << c.fen;

    // The colour-flipped position gives the same value to the other side.
    TestBoard f;
    f.set(eval_test::flip_fen(c.fen));
    classical_terms(&f.pos, f.material_table, f.pawn_table, &t);
    const std::int32_t w = group_value(t, c.group, c.colour ^ 1);
    EXPECT_EQ(packed_mg(w), c.mg) << eval_test::flip_fen(c.fen);
    EXPECT_EQ(packed_eg(w), c.eg) << eval_test::flip_fen(c.fen);
}

INSTANTIATE_TEST_SUITE_P(HandWorked, ClassicalTermFixtures, ::testing::ValuesIn(TERM_CASES),
                         [](const auto& info) { return eval_test::test_name(info.param.name); });

// The king term around the danger at which the squared penalty outgrows the
// 16-bit middlegame half: 11,585^2 / 4096 = 32,766 still fits, 11,586 gives
// 32,772. Below that nothing changes; above it the middlegame half stops at
// the lowest value instead of wrapping into a bonus, unless the shelter
// leaves room for the exact value.
TEST(KingTerm, DangerPenaltySaturatesAtTheMiddlegameLimit) {
    struct Case {
        int shelter_mg, shelter_eg, danger;
        bool pawnless;
        int flank_attack;
        int mg, eg;
    } cases[] = {
        {0, 0, 100, false, 0, 0, 0},
        {0, 0, 101, false, 0, -2, -6},
        {0, 0, -500, false, 0, 0, 0},
        {0, 0, 11200, true, 5, -30625 - 17 - 40, -700 - 95},
        {0, 0, 11585, false, 0, -32766, -724},
        {0, 0, 11586, false, 0, -32768, -724},
        {40, 10, 11586, false, 0, 40 - 32772, 10 - 724},
        {-103, -88, 11585, false, 10, -32768, -88 - 724},
        {0, 0, 30000, true, 15, -32768, -1875 - 95},
    };
    for (const Case& c : cases) {
        const std::int32_t t =
            king_term_value(make_packed_score(c.shelter_mg, c.shelter_eg), c.danger, c.pawnless, c.flank_attack);
        EXPECT_EQ(packed_mg(t), c.mg) << c.danger << " shelter " << c.shelter_mg;
        EXPECT_EQ(packed_eg(t), c.eg) << c.danger << " shelter " << c.shelter_mg;
    }

    // More danger never scores better, for any shelter and flank.
    for (int shelter_mg : {-300, -103, 0, 250})
        for (int flank_attack : {0, 20}) {
            const std::int32_t shelter = make_packed_score(shelter_mg, 12);
            int previous = packed_mg(king_term_value(shelter, 0, true, flank_attack));
            for (int danger = 1; danger <= 40000; ++danger) {
                const int mg = packed_mg(king_term_value(shelter, danger, true, flank_attack));
                ASSERT_LE(mg, previous) << danger << " shelter " << shelter_mg;
                previous = mg;
            }
        }
}

// Knights on a3 and h3 share their piece-square score. Far ahead in material
// the first lazy exit is taken and no piece term is looked at, so the two
// placements score the same; with little material they do not.
TEST(ClassicalLazyExit, FarAheadSkipsThePieceTerms) {
    TestBoard b;
    b.set("4k3/pppp4/8/8/8/N7/8/QQRR2K1 w - - 0 1");
    const int a3 = b.classical();
    b.set("4k3/pppp4/8/8/8/7N/8/QQRR2K1 w - - 0 1");
    EXPECT_EQ(b.classical(), a3);

    b.set("4k3/pppp4/8/8/8/N7/8/6K1 w - - 0 1");
    const int near_a3 = b.classical();
    b.set("4k3/pppp4/8/8/8/7N/8/6K1 w - - 0 1");
    EXPECT_NE(b.classical(), near_a3);
}

struct ScaleRuleCase {
    const char* name;
    const char* fen;
    int strong;
    int expected;
};

void PrintTo(const ScaleRuleCase& c, std::ostream* os) {
    *os << c.name;
}

// Scale factors from the general rules (the material record gives 64).
const ScaleRuleCase SCALE_RULE_CASES[] = {
    // Opposite bishops, nothing else: 18 + 4 x 2 passed pawns.
    {"opposite bishops two passers", "2b1k3/8/8/8/P6P/8/8/2B1K3 w - - 0 1", WHITE, 26},
    // The same with all pawns on the queen side: 26 - 4.
    {"opposite bishops one flank", "2b1k3/8/8/8/P1P5/8/8/2B1K3 w - - 0 1", WHITE, 22},
    // Opposite bishops with a rook each: 22 + 3 x 5 men.
    {"opposite bishops and rooks", "r1b1k3/8/8/8/8/8/P6P/R1B1K3 w - - 0 1", WHITE, 37},
    // Rook each, g2 against h7 beside the king g8: 36, one flank: 32.
    {"rook ending weak pawn by king", "r5k1/7p/8/8/8/8/6P1/R3K3 w - - 0 1", WHITE, 32},
    // The weak pawn far from its king: min(64, 36 + 7), both flanks.
    {"rook ending weak pawn away", "r5k1/p7/8/8/8/8/6P1/R3K3 w - - 0 1", WHITE, 43},
    // One queen against knight and bishop: 37 + 3 x 2.
    {"lone queen", "1nb1k3/p6p/8/8/8/8/P6P/3QK3 w - - 0 1", WHITE, 43},
    // Three pawns on one flank: 36 + 21 - 4 - 4.
    {"pawns on one flank", "r6k/pp6/8/8/8/8/PPP5/R6K w - - 0 1", WHITE, 49},
    // Four pawns on both flanks: capped at 64.
    {"pawns on both flanks", "r6k/pp6/8/8/8/8/PPP4P/R6K w - - 0 1", WHITE, 64},
};

class ScaleRules : public ::testing::TestWithParam<ScaleRuleCase> {};

TEST_P(ScaleRules, MatchHandWorkedFactor) {
    const ScaleRuleCase& c = GetParam();
    for (bool flipped : {false, true}) {
        TestBoard b;
        const std::string fen = flipped ? eval_test::flip_fen(c.fen) : std::string(c.fen);
        b.set(fen);
        const PlyRecord* rec = b.pos.current_record;
        const MaterialRecord* me = material_probe(b.material_table, &b.pos, rec->material_key);
        const PawnRecord* pe = pawn_probe(b.pawn_table, &b.pos, rec->pawn_key);
        EXPECT_EQ(endgame_scale_factor(&b.pos, me, pe, c.strong ^ (flipped ? 1 : 0)), c.expected) << fen;
    }
}

INSTANTIATE_TEST_SUITE_P(HandWorked, ScaleRules, ::testing::ValuesIn(SCALE_RULE_CASES),
                         [](const auto& info) { return eval_test::test_name(info.param.name); });

}  // namespace
