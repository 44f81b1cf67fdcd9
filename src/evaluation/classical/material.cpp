/*
 * Fills a material record when a probe misses. The tests run from the specific to the general:
 * exact keys with a value function, a bare king against enough material, exact keys with a scaling
 * function, then rules on piece counts. The first three return at once and leave the imbalance at
 * 0. The key must belong to the position, because counts are read from both.
 */
#include "evaluation/classical/material.h"

#include "board/position.h"
#include "evaluation/classical/endgame.h"
#include "evaluation/classical/score_ops.h"

using namespace classical;

namespace {

constexpr int NPM_BISHOP = 825;
constexpr int NPM_BELOW_ROOK = 1275;
constexpr int NPM_QUEEN = 2538;
constexpr int PHASE_ENDGAME_NPM = 3915;
constexpr int PHASE_MIDDLEGAME_NPM = 15258;

// Rows and columns: bishop pair, pawn, knight, bishop, rook, queen.
constexpr std::int32_t IMBALANCE_OWN[6][6] = {
    {packed(1419, 1455)},
    {packed(101, 28), packed(37, 39)},
    {packed(57, 64), packed(249, 187), packed(-49, -62)},
    {packed(0, 0), packed(118, 137), packed(10, 27), packed(0, 0)},
    {packed(-63, -68), packed(-5, 3), packed(100, 81), packed(132, 118), packed(-246, -244)},
    {packed(-210, -211), packed(37, 14), packed(147, 141), packed(161, 105), packed(-158, -174), packed(-9, -31)},
};

// The diagonal is zero because such a term would be equal for both sides and cancel in the
// difference; entries beyond it are never read.
constexpr std::int32_t IMBALANCE_OPPONENT[6][6] = {
    {packed(0, 0)},
    {packed(33, 30), packed(0, 0)},
    {packed(46, 18), packed(106, 84), packed(0, 0)},
    {packed(75, 35), packed(59, 44), packed(60, 15), packed(0, 0)},
    {packed(26, 35), packed(6, 22), packed(38, 39), packed(-12, -2), packed(0, 0)},
    {packed(97, 93), packed(100, 163), packed(-58, -91), packed(112, 192), packed(276, 225), packed(0, 0)},
};

// Piece-count vector of one colour from the 4-bit fields of the material key.
void material_counts(std::uint64_t key, int colour, int counts[6]) {
    int base = colour == 0 ? 8 : 28;
    for (int t = 0; t < 5; ++t)
        counts[t + 1] = static_cast<int>((key >> (base + 4 * t)) & 15);
    counts[0] = counts[3] >= 2 ? 1 : 0;
}

std::int32_t imbalance_total(const int us[6], const int them[6]) {
    std::int32_t total = 0;
    for (int i = 0; i < 6; ++i) {
        if (!us[i])
            continue;
        std::int32_t row = 0;
        for (int j = 0; j <= i; ++j)
            row = padd(row, padd(pmul(IMBALANCE_OWN[i][j], us[j]), pmul(IMBALANCE_OPPONENT[i][j], them[j])));
        // Multiplying the row by the count again makes the term quadratic. From own pieces alone,
        // two knights beside three pawns give 2 * (3 * 249 - 2 * 49) = 1298 in the knight row's
        // middlegame half.
        total = padd(total, pmul(row, us[i]));
    }
    return total;
}

int men_of(const Position* pos, int colour) {
    return popcount(pos->by_colour[colour]);
}

int pawns_of(const Position* pos, int colour) {
    return pos->piece_count[colour * 8 + 1];
}

}  // namespace

void material_record_compute(const Position* pos, MaterialRecord* entry, std::uint64_t key) {
    const PlyRecord* rec = pos->current_record;
    const int npm_side[2] = {rec->non_pawn_material[0], rec->non_pawn_material[1]};
    const int npm = npm_side[0] + npm_side[1];

    *entry = MaterialRecord{};
    entry->default_scale[0] = entry->default_scale[1] = 64;
    entry->key = key;

    int clamped = npm < PHASE_ENDGAME_NPM ? PHASE_ENDGAME_NPM : npm > PHASE_MIDDLEGAME_NPM ? PHASE_MIDDLEGAME_NPM : npm;
    // A total of 9000 gives 5085 * 128 / 11343 = 57.
    entry->phase = static_cast<std::int16_t>((clamped - PHASE_ENDGAME_NPM) * 128 / (PHASE_MIDDLEGAME_NPM - PHASE_ENDGAME_NPM));

    for (int code = 0; code <= 8; ++code)
        for (int side = 0; side < 2; ++side)
            if (endgame_code_keys[code][side] == key) {
                entry->value_fn = static_cast<std::uint8_t>(code + 1);
                entry->value_fn_side = static_cast<std::uint8_t>(side);
                return;
            }

    // The count includes the king, so 1 means a bare king. The exact keys are tried first so that
    // an ending with its own function keeps it.
    if (men_of(pos, 1) == 1 && npm_side[0] > NPM_BELOW_ROOK) {
        entry->value_fn = 10;
        entry->value_fn_side = 0;
        return;
    }
    if (men_of(pos, 0) == 1 && npm_side[1] > NPM_BELOW_ROOK) {
        entry->value_fn = 10;
        entry->value_fn_side = 1;
        return;
    }

    for (int code = 9; code <= 14; ++code)
        for (int side = 0; side < 2; ++side)
            if (endgame_code_keys[code][side] == key) {
                // The offset is 2 here and 1 above because value function 10 sits between the two
                // groups and has no key.
                entry->scale_fn[side] = static_cast<std::uint8_t>(code + 2);
                return;
            }

    for (int us = 0; us < 2; ++us) {
        int them = us ^ 1;
        if (npm_side[us] == NPM_BISHOP && pawns_of(pos, us) >= 1)
            entry->scale_fn[us] = 17;
        else if (pawns_of(pos, us) == 0 && npm_side[us] == NPM_QUEEN && pos->piece_count[them * 8 + 4] == 1
                 && pawns_of(pos, them) >= 1)
            entry->scale_fn[us] = 18;
    }

    // One pawn against a bare king has already returned through its key, so function 19 meets two
    // or more pawns. Function 20 takes exactly one pawn each, where either side may be the strong
    // one.
    if (npm == 0 && (pos->by_type[PAWN] != 0)) {
        if (pawns_of(pos, 1) == 0)
            entry->scale_fn[0] = 19;
        else if (pawns_of(pos, 0) == 0)
            entry->scale_fn[1] = 19;
        else if (popcount(pos->by_type[PAWN]) == 2)
            entry->scale_fn[0] = entry->scale_fn[1] = 20;
    }

    for (int us = 0; us < 2; ++us) {
        int them = us ^ 1;
        // The difference is signed, so the weaker side qualifies too. In a pawnless 1650 against
        // 825 the stronger side gets 4 and the other, not above 1275, gets 0.
        if (pawns_of(pos, us) == 0 && npm_side[us] - npm_side[them] <= NPM_BISHOP)
            entry->default_scale[us] = npm_side[us] <= NPM_BELOW_ROOK ? 0 : npm_side[them] <= NPM_BISHOP ? 4 : 14;
    }

    int counts[2][6];
    material_counts(key, 0, counts[0]);
    material_counts(key, 1, counts[1]);
    std::int32_t d = psub(imbalance_total(counts[0], counts[1]), imbalance_total(counts[1], counts[0]));
    // Each half is divided separately, toward zero; dividing the packed word would carry the
    // endgame remainder into the middlegame half.
    entry->imbalance = packed(packed_mg(d) / 16, packed_eg(d) / 16);
}
