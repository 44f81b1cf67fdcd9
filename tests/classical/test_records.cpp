// Material and pawn records against values worked out by hand from the
// evaluation rules.
#include <gtest/gtest.h>

#include "evaluation/classical/material.h"
#include "evaluation/classical/pawns.h"
#include "eval_test_board.h"

using eval_test::TestBoard;

namespace {

struct MaterialCase {
    const char* name;
    const char* fen;
    int phase;
    bool imbalance_known;
    int imbalance_mg, imbalance_eg;
    int value_fn, value_fn_side;
    int scale_white, scale_black;
    int default_white, default_black;
};

void PrintTo(const MaterialCase& c, std::ostream* os) {
    *os << c.name;
}

// Imbalance of KNP v KBP: white rows pawn (37,39), knight (249,187)+(106,84)
// +(-49,-62) = (343,248); black rows pawn (37,39), bishop (118,137)+(59,44)
// +(60,15) = (274,235); difference (69,13) / 16 truncated = (4,0). The
// colour-flipped material gives (-69,-13) / 16 = (-4,0), not the floored
// (-5,-1). Two white pawns v one: (2 x 2 x (37,39)) - (37,39) = (111,117)
// -> (6,7); two pawns v none: (148,156) -> (9,9).
const MaterialCase MATERIAL_CASES[] = {
    {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, true, 0, 0, 0, 0, 0, 0, 0, 0},
    {"bishop only", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, true, 0, 0, 0, 0, 0, 0, 0, 0},
    {"two knights", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 0, false, 0, 0, 2, 0, 0, 0, 64, 64},
    {"two knights black", "1n2k1n1/8/8/8/8/8/8/4K3 w - - 0 1", 0, false, 0, 0, 2, 1, 0, 0, 64, 64},
    {"rook v lone king", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, false, 0, 0, 10, 0, 0, 0, 64, 64},
    {"queen v pawn", "4k3/4p3/8/8/8/8/8/3QK3 w - - 0 1", 0, false, 0, 0, 8, 0, 0, 0, 64, 64},
    {"rook pawn v rook", "r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", 0, true, 0, 0, 0, 0, 11, 0, 64, 64},
    {"rook pawn v rook black", "r3k3/4p3/8/8/8/8/8/R3K3 w - - 0 1", 0, true, 0, 0, 0, 0, 0, 11, 64, 64},
    {"rook bishop v knight", "1n2k3/8/8/8/8/8/8/R1B1K3 w - - 0 1", 0, false, 0, 0, 0, 0, 0, 0, 64, 0},
    {"rook v bishop", "2b1k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, false, 0, 0, 6, 0, 0, 0, 64, 64},
    {"knight pawn v bishop pawn", "2b1k3/4p3/8/8/8/8/4P3/1N2K3 w - - 0 1", 0, true, 4, 0, 0, 0, 0, 17, 64, 64},
    {"bishop pawn v knight pawn", "1n2k3/4p3/8/8/8/8/4P3/2B1K3 w - - 0 1", 0, true, -4, 0, 0, 0, 17, 0, 64, 64},
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 128, true, 0, 0, 0, 0, 0, 0, 64, 64},
    // npm = 2 x (2538 + 1276) = 7628: (7628 - 3915) * 128 / 11343 = 41.
    {"queen and rook each", "r2qk3/pppp4/8/8/8/8/PPPP4/R2QK3 w - - 0 1", 41, true, 0, 0, 0, 0, 0, 0, 64, 64},
    {"pawns only", "4k3/4p3/8/8/8/8/3PP3/4K3 w - - 0 1", 0, true, 6, 7, 0, 0, 0, 0, 64, 64},
    {"one pawn each", "4k3/4p3/8/8/8/8/3P4/4K3 w - - 0 1", 0, true, 0, 0, 0, 0, 20, 20, 64, 64},
    {"pawns against king", "4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", 0, true, 9, 9, 0, 0, 19, 0, 64, 0},
    {"rook knight v rook", "r3k3/8/8/8/8/8/8/RN2K3 w - - 0 1", 0, false, 0, 0, 0, 0, 0, 0, 14, 14},
    {"queen v rook and pawns", "r3k3/5pp1/8/8/8/8/8/3QK3 w - - 0 1", 0, false, 0, 0, 0, 0, 18, 0, 64, 64},
};

class MaterialRecords : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialRecords, MatchHandWorkedFields) {
    const MaterialCase& c = GetParam();
    TestBoard b;
    b.set(c.fen);
    MaterialRecord e{};
    material_record_compute(&b.pos, &e, b.pos.current_record->material_key);
    EXPECT_EQ(e.key, b.pos.current_record->material_key);
    EXPECT_EQ(e.phase, c.phase);
    if (c.imbalance_known) {
        EXPECT_EQ(packed_mg(e.imbalance), c.imbalance_mg);
        EXPECT_EQ(packed_eg(e.imbalance), c.imbalance_eg);
    }
    EXPECT_EQ(e.value_fn, c.value_fn);
    if (c.value_fn) {
        EXPECT_EQ(e.value_fn_side, c.value_fn_side);
    }
    EXPECT_EQ(e.scale_fn[0], c.scale_white);
    EXPECT_EQ(e.scale_fn[1], c.scale_black);
    EXPECT_EQ(e.default_scale[0], c.default_white);
    EXPECT_EQ(e.default_scale[1], c.default_black);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MaterialRecords, ::testing::ValuesIn(MATERIAL_CASES),
                         [](const auto& info) { return eval_test::test_name(info.param.name); });

TEST(MaterialRecords, ScalingConfigurationKeepsZeroImbalance) {
    TestBoard b;
    b.set("r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    MaterialRecord e{};
    material_record_compute(&b.pos, &e, b.pos.current_record->material_key);
    EXPECT_EQ(e.imbalance, 0);
}

TEST(MaterialRecords, ImbalanceIsAntisymmetricUnderColourFlip) {
    TestBoard b;
    for (const std::string& fen : eval_test::random_game_positions(4, 120, 77)) {
        b.set(fen);
        MaterialRecord e{};
        material_record_compute(&b.pos, &e, b.pos.current_record->material_key);
        b.set(eval_test::flip_fen(fen));
        MaterialRecord f{};
        material_record_compute(&b.pos, &f, b.pos.current_record->material_key);
        ASSERT_EQ(packed_mg(e.imbalance), -packed_mg(f.imbalance)) << fen;
        ASSERT_EQ(packed_eg(e.imbalance), -packed_eg(f.imbalance)) << fen;
        ASSERT_EQ(e.phase, f.phase);
    }
}

TEST(MaterialRecords, SharedSlotIsRecomputedOnKeyChange) {
    TestBoard b;
    b.set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    std::uint64_t key = b.pos.current_record->material_key;
    MaterialRecord* first = material_probe(b.material_table, &b.pos, key);
    EXPECT_EQ(first->value_fn, 10);
    // Same slot, different key: the entry is overwritten in place.
    b.set("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1");
    std::uint64_t other = b.pos.current_record->material_key;
    MaterialRecord* slot = &b.material_table[other >> 51];
    slot->key = 0;
    MaterialRecord* second = material_probe(b.material_table, &b.pos, other);
    EXPECT_EQ(second, slot);
    EXPECT_EQ(second->key, other);
    EXPECT_EQ(second->value_fn, 0);
}

// ---------------------------------------------------------------------------

struct PawnCase {
    const char* name;
    const char* fen;
    int score_mg, score_eg;
    std::uint64_t passed_white, passed_black;
    int passed_count;
};

void PrintTo(const PawnCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::uint64_t sq(int s) {
    return 1ull << s;
}

// a2 b2 v a7: a2 opposed phalanx v = 5 x 2 = 10 -> (10, -10/4 = -2);
// b2 unopposed v = 15 -> (15, -3); a7 isolated, opposed: (-3, -15).
// (25, -5) - (-3, -15) = (28, 10).
// e2 e3 v e6: e3 doubled early (20,7), doubled isolated (13,51), doubled
// (13,51); e2 isolated (3,15); e6 isolated (3,15): (-49,-124) - (-3,-15).
// d5 e5 v f7: e5 passed by its phalanx (stoppers = lever push f7); d5 has
// no stopper. d5: phalanx v = 23 x (2 + 1) = 69 -> (69, 69 x 2 / 4 = 34),
// e5 the same: (138, 68); f7 has no neighbour, not opposed: isolated and
// weak unopposed (3,15) + (13,24): (138 + 16, 68 + 39).
// e3 d4 v f5: e3 has no neighbour on its rank or behind and f5 is a lever
// of its push: backward and unopposed on the e-file (9,22) + (13,24); d4 is
// supported by e3: v = 11 x (1 + 1) + 22 = 44 -> (44, 11), and passed; f5 is
// isolated and unopposed (3,15) + (13,24). (22, -35) - (-16, -39).
// e5 v d6 e6 f6: e5 isolated opposed (3,15), two levers (4,58), blocked on
// its fifth rank (-17,-6); d6 and f6 are phalanx pawns whose only stopper is
// their lever: passed, v = 7 x 3 = 21; e6 opposed phalanx v = 7 x 2 = 14.
const PawnCase PAWN_CASES[] = {
    {"no pawns", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 0, 0, 0},
    {"second rank phalanx", "4k3/p7/8/8/8/8/PP6/4K3 w - - 0 1", 28, 10, 0, 0, 0},
    {"doubled isolated opposed", "4k3/8/4p3/8/8/4P3/4P3/K7 w - - 0 1", -46, -109, 0, 0, 0},
    {"backward pawn", "4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1", 38, 4, sq(SQ_D4), 0, 1},
    {"weak lever blocked", "4k3/8/3ppp2/4P3/8/8/8/4K3 w - - 0 1", -80, -79, 0, sq(SQ_D6) | sq(SQ_F6), 2},
    {"phalanx passer", "4k3/5p2/8/3PP3/8/8/8/4K3 w - - 0 1", 154, 107, sq(SQ_D5) | sq(SQ_E5), 0, 2},
};

class PawnRecords : public ::testing::TestWithParam<PawnCase> {};

TEST_P(PawnRecords, MatchHandWorkedFields) {
    const PawnCase& c = GetParam();
    TestBoard b;
    b.set(c.fen);
    PawnRecord e{};
    pawn_record_compute(&b.pos, &e, b.pos.current_record->pawn_key);
    EXPECT_EQ(packed_mg(e.score), c.score_mg);
    EXPECT_EQ(packed_eg(e.score), c.score_eg);
    EXPECT_EQ(e.passed[WHITE], c.passed_white);
    EXPECT_EQ(e.passed[BLACK], c.passed_black);
    EXPECT_EQ(e.passed_count, c.passed_count);
    EXPECT_EQ(e.king_square[WHITE], 64);
    EXPECT_EQ(e.king_square[BLACK], 64);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PawnRecords, ::testing::ValuesIn(PAWN_CASES),
                         [](const auto& info) { return eval_test::test_name(info.param.name); });

TEST(PawnRecords, NoPawnsLeavesEveryFileSemiOpen) {
    TestBoard b;
    b.set("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    PawnRecord e{};
    pawn_record_compute(&b.pos, &e, b.pos.current_record->pawn_key);
    EXPECT_EQ(e.semi_open[WHITE], 255);
    EXPECT_EQ(e.semi_open[BLACK], 255);
    EXPECT_EQ(e.pawn_attacks[WHITE] | e.pawn_attacks[BLACK], 0u);
}

struct ShelterCase {
    const char* name;
    const char* fen;
    int colour;
    int mg, eg;
};

void PrintTo(const ShelterCase& c, std::ostream* os) {
    *os << c.name;
}

// No pawns, king g1: files f, g, h give bonus -11 - 44 - 5 and storm
// -8 + 42 + 87; (5,5) - 60 - 121 = -176, king file [1][1] (9,-4) -> (-185, 9),
// no pawn within 5 squares -> eg - 96.
// King e1, pawns f2 g2 h2: e1 (37, 9), g1 (113, 4), c1 (-115, 9); with both
// rights g1 wins; pawn next to the king -> eg - 16. Without rights e1 stays.
const ShelterCase SHELTER_CASES[] = {
    {"bare king g1", "4k3/8/8/8/8/8/8/6K1 w - - 0 1", WHITE, -185, -87},
    {"bare king g8", "6k1/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, -185, -87},
    {"castling picks g1", "r3k2r/8/8/8/8/8/5PPP/R3K2R w KQkq - 0 1", WHITE, 113, -12},
    {"no rights keeps e1", "r3k2r/8/8/8/8/8/5PPP/R3K2R w kq - 0 1", WHITE, 37, -7},
    {"castling picks g8 for black", "r3k2r/5ppp/8/8/8/8/8/R3K2R b KQkq - 0 1", BLACK, 113, -12},
};

class KingShelter : public ::testing::TestWithParam<ShelterCase> {};

TEST_P(KingShelter, MatchesHandWorkedValue) {
    const ShelterCase& c = GetParam();
    TestBoard b;
    b.set(c.fen);
    PawnRecord e{};
    pawn_record_compute(&b.pos, &e, b.pos.current_record->pawn_key);
    int k = king_square_of(&b.pos, c.colour);
    std::int32_t v = c.colour == WHITE ? king_shelter_white(&e, &b.pos, k) : king_shelter_black(&e, &b.pos, k);
    EXPECT_EQ(packed_mg(v), c.mg);
    EXPECT_EQ(packed_eg(v), c.eg);
    EXPECT_EQ(e.king_square[c.colour], k);
    EXPECT_EQ(e.castling[c.colour], b.pos.current_record->castling_rights & (c.colour == WHITE ? 3 : 12));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KingShelter, ::testing::ValuesIn(SHELTER_CASES),
                         [](const auto& info) { return eval_test::test_name(info.param.name); });

}  // namespace
