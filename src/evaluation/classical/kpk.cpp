/*
 * Solves the ending by iteration. Each index first gets whatever result its own squares decide,
 * and the undecided ones are then settled from their successors, pass after pass, until a pass
 * changes nothing. What is still unknown then counts as not won, and just the wins go into the
 * bitset. The attack, distance and square tables must be filled beforehand.
 */
#include "evaluation/classical/kpk.h"

#include <cstring>

#include "board/bitboard.h"

std::uint32_t kpk_bitset[KPK_INDEX_COUNT / 32];

namespace {

// One bit per state, so successor results can be ORed together; an invalid successor is 0 and
// leaves no trace.
enum : std::uint8_t { KPK_INVALID = 0, KPK_UNKNOWN = 1, KPK_DRAW = 2, KPK_WIN = 4 };

// Work buffer of the construction: static, so building can never fail.
std::uint8_t kpk_work[KPK_INDEX_COUNT];

// The men of an index as kpk_index numbers them: the kings, the side to
// move (1: the pawnless side) and the pawn, on files a..d.
struct KpkPlacement {
    int wk, bk, stm, pawn;
};

KpkPlacement kpk_placement(int index) {
    // The rank is stored counted down from the seventh: a2 (square 8) has field 5 and decodes as 8
    // * (6 - 5).
    return {index & 63, (index >> 6) & 63, (index >> 12) & 1, ((index >> 13) & 3) + 8 * (6 - ((index >> 15) & 7))};
}

std::uint8_t kpk_classify(int index) {
    const auto [wk, bk, stm, pawn] = kpk_placement(index);
    std::uint64_t pawn_bb = square_mask[pawn];
    std::uint64_t pawn_att = pawn_attack_mask[0][pawn];

    if (king_distance[wk][bk] < 2 || wk == pawn || bk == pawn)
        return KPK_INVALID;
    if (stm == 1) {
        std::uint64_t flight = empty_board_attacks[KING][bk] & ~(empty_board_attacks[KING][wk] | pawn_att);
        if (!flight)
            return KPK_DRAW;
        if ((empty_board_attacks[KING][bk] & pawn_bb) && !(empty_board_attacks[KING][wk] & pawn_bb))
            return KPK_DRAW;
        return KPK_UNKNOWN;
    }
    if (pawn_att & square_mask[bk])
        return KPK_INVALID;
    int promo = pawn + 8;
    // A black king on the promotion square fails both tests: its distance is 0, and a white king
    // guarding that square would touch it, which was rejected above.
    if ((pawn >> 3) == 6 && wk != promo
        && (king_distance[bk][promo] > 1 || (empty_board_attacks[KING][wk] & square_mask[promo])))
        return KPK_WIN;
    return KPK_UNKNOWN;
}

std::uint8_t kpk_successors(int index) {
    const auto [wk, bk, stm, pawn] = kpk_placement(index);
    std::uint8_t seen = 0;

    if (stm == 0) {
        for (std::uint64_t b = empty_board_attacks[KING][wk]; b; b &= b - 1)
            seen |= kpk_work[kpk_index(lowest_square(b), bk, 1, pawn)];
        if ((pawn >> 3) < 6)
            seen |= kpk_work[kpk_index(wk, bk, 1, pawn + 8)];
        // Only the square passed over needs a test; an occupied target gives an invalid index.
        if ((pawn >> 3) == 1 && wk != pawn + 8 && bk != pawn + 8)
            seen |= kpk_work[kpk_index(wk, bk, 1, pawn + 16)];
        return (seen & KPK_WIN) ? KPK_WIN : (seen & KPK_UNKNOWN) ? KPK_UNKNOWN : KPK_DRAW;
    }
    for (std::uint64_t b = empty_board_attacks[KING][bk]; b; b &= b - 1)
        seen |= kpk_work[kpk_index(wk, lowest_square(b), 0, pawn)];
    // At least one legal move exists here, since a king without flight was already classified as a
    // draw.
    return (seen & KPK_DRAW) ? KPK_DRAW : (seen & KPK_UNKNOWN) ? KPK_UNKNOWN : KPK_WIN;
}

}  // namespace

void init_kpk_bitset() {
    for (int i = 0; i < KPK_INDEX_COUNT; ++i)
        kpk_work[i] = kpk_classify(i);

    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < KPK_INDEX_COUNT; ++i) {
            if (kpk_work[i] != KPK_UNKNOWN)
                continue;
            std::uint8_t v = kpk_successors(i);
            if (v != KPK_UNKNOWN) {
                kpk_work[i] = v;
                changed = true;
            }
        }
    }

    std::memset(kpk_bitset, 0, sizeof(kpk_bitset));
    for (int i = 0; i < KPK_INDEX_COUNT; ++i)
        if (kpk_work[i] == KPK_WIN)
            kpk_bitset[i >> 5] |= 1u << (i & 31);
}
