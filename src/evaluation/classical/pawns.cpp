/*
 * Builds a pawn record in one pass per colour and works out king shelters on demand. The pass over
 * a side's pawns collects attacks, spans, passed pawns and open files while it sums the structure
 * score. The shelter code reads both sides' attacks and open files, so the record must be complete
 * before it runs. It returns its score and notes the king square and castling rights it was made
 * for, but does not write king_safety. Recomputing a record resets both king squares to 64, which
 * invalidates old shelters.
 */
#include "evaluation/classical/pawns.h"

#include "board/bitboard.h"
#include "board/position.h"
#include "evaluation/classical/bb_ops.h"
#include "evaluation/classical/score_ops.h"

using namespace classical;

namespace {

constexpr std::int32_t DOUBLED_EARLY = packed(20, 7);
constexpr std::int32_t ISOLATED = packed(3, 15);
constexpr std::int32_t WEAK_UNOPPOSED = packed(13, 24);
constexpr std::int32_t DOUBLED_ISOLATED = packed(13, 51);
constexpr std::int32_t BACKWARD = packed(9, 22);
constexpr std::int32_t DOUBLED = packed(13, 51);
constexpr std::int32_t WEAK_LEVER = packed(4, 58);

constexpr int CONNECTED_BONUS[8] = {0, 5, 7, 11, 23, 48, 87, 0};
// By relative rank minus 4; a pawn on its seventh rank has no pawn ahead.
constexpr std::int32_t BLOCKED_PAWN_SCORE[3] = {packed(-17, -6), packed(-9, 2), packed(0, 0)};

// Rows are the file's distance to the nearest edge, columns the relative rank from nearest_rank,
// where 0 means no pawn. The plain integers change only the middlegame half when added to a packed
// score.
constexpr int PAWN_SHELTER_BONUS[4][8] = {
    {-5, 82, 92, 54, 36, 22, 28, 0},
    {-44, 63, 33, -50, -30, -12, -62, 0},
    {-11, 77, 22, -6, 31, 8, -45, 0},
    {-39, -12, -29, -50, -43, -68, -164, 0},
};
constexpr int PAWN_STORM_PENALTY[4][8] = {
    {87, -288, -168, 96, 47, 44, 46, 0},
    {42, -25, 120, 45, 34, -9, 24, 0},
    {-8, 51, 167, 35, -4, -16, -12, 0},
    {-17, -13, 100, 4, 9, -16, -31, 0},
};
constexpr std::int32_t BLOCKED_STORM_PENALTY[8] = {
    packed(0, 0), packed(0, 0), packed(75, 78), packed(-8, 16),
    packed(-6, 10), packed(-6, 6), packed(0, 2), packed(0, 0),
};
// [own side semi-open on the file][enemy side semi-open on the file]
constexpr std::int32_t KING_FILE_SCORE[2][2] = {
    {packed(-21, 10), packed(-7, 1)},
    {packed(0, -3), packed(9, -4)},
};

std::int32_t pawn_side_compute(const Position* pos, PawnRecord* e, int us) {
    const int them = us ^ 1;
    const std::uint64_t ours = pos->by_type[PAWN] & pos->by_colour[us];
    const std::uint64_t theirs = pos->by_type[PAWN] & pos->by_colour[them];
    const std::uint64_t their_attacks = pawn_attacks_bb(them, theirs);
    const std::uint64_t their_double = pawn_double_attacks_bb(them, theirs);

    e->passed[us] = 0;
    e->king_square[us] = 64;
    e->semi_open[us] = 0xFF;
    e->pawn_attacks[us] = e->attack_span[us] = pawn_attacks_bb(us, ours);
    e->pawns_on_colour[us][0] = static_cast<std::uint8_t>(popcount(ours & ~DARK_SQUARES));
    e->pawns_on_colour[us][1] = static_cast<std::uint8_t>(popcount(ours & DARK_SQUARES));
    // Adds to the other side's count, so pawn_record_compute clears it first. A pawn counts when
    // the square ahead holds an enemy pawn or is attacked by two.
    e->blocked_count = static_cast<std::uint8_t>(e->blocked_count + popcount(ours & shift_down(us, theirs | their_double)));

    // Own pawns standing right behind an enemy pawn or an enemy pawn attack.
    const bool early_contact = (ours & shift_down(us, theirs | their_attacks)) != 0;

    std::int32_t score = 0;
    for (std::uint64_t b = ours; b; b &= b - 1) {
        const int s = lowest_square(b);
        const int r = relative_rank(us, s);
        const int ahead = us == 0 ? s + 8 : s - 8;
        const int behind = us == 0 ? s - 8 : s + 8;
        const std::uint64_t file_bb = file_mask[s & 7];

        e->semi_open[us] &= static_cast<std::uint8_t>(~(1u << (s & 7)));

        const std::uint64_t opposed = theirs & file_ahead_mask[us][s];
        const std::uint64_t blocked = theirs & square_mask[ahead];
        const std::uint64_t stoppers = theirs & passed_pawn_zone[us][s];
        const std::uint64_t lever = theirs & pawn_attack_mask[us][s];
        const std::uint64_t lever_push = theirs & pawn_attack_mask[us][ahead];
        const std::uint64_t doubled = ours & square_mask[behind];
        const std::uint64_t neighbours = ours & adjacent_files(file_bb);
        const std::uint64_t phalanx = neighbours & rank_mask[s >> 3];
        const std::uint64_t support = neighbours & rank_mask[behind >> 3];

        if (doubled && !early_contact)
            score = psub(score, DOUBLED_EARLY);

        // No neighbour stands level or behind to help, and the step forward is barred by an enemy
        // pawn or attacked by one.
        const bool backward = !(neighbours & (rank_mask[s >> 3] | ranks_ahead_mask[them][s >> 3]))
                              && (lever_push || blocked);

        // A pawn that is free to advance adds the squares it may attack later; the others count
        // just their present attacks.
        if (!backward && !blocked)
            e->attack_span[us] |= pawn_attack_zone[us][s];

        // With no own pawn ahead, three cases pass: each stopper can be captured at once, or there
        // is none; the stoppers only guard the next square and at least as many pawns stand
        // alongside; or the sole stopper is the blocker and a supporter can step up. With white
        // pawns on e5 and d4 against one on e6, d5 is empty and attacked just once, so e5 is
        // passed.
        const bool passed =
            !(ours & file_ahead_mask[us][s])
            && (stoppers == lever
                || (stoppers == lever_push && popcount(phalanx) >= popcount(lever_push))
                || (stoppers == blocked && r >= 4 && (shift_up(us, support) & ~(theirs | their_double))));
        if (passed)
            e->passed[us] |= square_mask[s];

        if (support | phalanx) {
            // On r = 3 an unopposed pawn with a phalanx and one supporter gets 11 * 3 + 22 = 55,
            // and 55 * 1 / 4 = 13 for the endgame. The endgame half is negative on r = 1 and zero
            // on r = 2.
            int v = CONNECTED_BONUS[r] * ((phalanx ? 2 : 1) + (opposed ? 0 : 1)) + 22 * popcount(support);
            score = padd(score, packed(v, v * (r - 2) / 4));
        } else if (!neighbours) {
            if (opposed && (ours & file_ahead_mask[them][s]) && !(theirs & adjacent_files(file_bb)))
                score = psub(score, DOUBLED_ISOLATED);
            else {
                score = psub(score, ISOLATED);
                if (!opposed)
                    score = psub(score, WEAK_UNOPPOSED);
            }
        } else if (backward) {
            score = psub(score, BACKWARD);
            if (!opposed && !(file_bb & (FILE_A_BB | FILE_H_BB)))
                score = psub(score, WEAK_UNOPPOSED);
        }

        if (!support) {
            if (doubled)
                score = psub(score, DOUBLED);
            if (popcount(lever) >= 2)
                score = psub(score, WEAK_LEVER);
        }

        if (blocked && r >= 4)
            score = padd(score, BLOCKED_PAWN_SCORE[r - 4]);
    }
    return score;
}

// Relative rank of the pawn of a set on a file that is nearest to the
// given colour's own side; 0 when the file holds none.
int nearest_rank(int colour, std::uint64_t pawns_on_file) {
    // Pawns never stand on relative rank 0, so it is free as the marker; the leading-zero count
    // below is undefined for an empty set.
    if (!pawns_on_file)
        return 0;
    int sq = colour == 0 ? lowest_square(pawns_on_file) : 63 - __builtin_clzll(pawns_on_file);
    return relative_rank(colour, sq);
}

std::int32_t shelter_of_square(const PawnRecord* e, const Position* pos, int us, int q) {
    const int them = us ^ 1;
    const std::uint64_t zone = rank_mask[q >> 3] | ranks_ahead_mask[us][q >> 3];
    // Own pawns that an enemy pawn attacks give no shelter, and pawns behind the square lie
    // outside the zone.
    const std::uint64_t ours = pos->by_type[PAWN] & pos->by_colour[us] & zone & ~e->pawn_attacks[them];
    const std::uint64_t theirs = pos->by_type[PAWN] & pos->by_colour[them] & zone;

    std::int32_t bonus = packed(5, 5);
    int centre = q & 7;
    // Keeps three files in view at the edge: a king on the h-file looks at f, g and h, as one on
    // the g-file does.
    centre = centre < 1 ? 1 : centre > 6 ? 6 : centre;
    for (int f = centre - 1; f <= centre + 1; ++f) {
        const int d = f < 7 - f ? f : 7 - f;
        const int our_rank = nearest_rank(us, ours & file_mask[f]);
        const int their_rank = nearest_rank(us, theirs & file_mask[f]);
        bonus = padd(bonus, PAWN_SHELTER_BONUS[d][our_rank]);
        // Without the first test, an enemy pawn on relative rank 1 would count as blocked by a
        // pawn that is not there.
        if (our_rank && their_rank == our_rank + 1)
            bonus = psub(bonus, BLOCKED_STORM_PENALTY[their_rank]);
        else
            bonus = psub(bonus, PAWN_STORM_PENALTY[d][their_rank]);
    }
    const int f = q & 7;
    bonus = psub(bonus, KING_FILE_SCORE[(e->semi_open[us] >> f) & 1][(e->semi_open[them] >> f) & 1]);
    return bonus;
}

std::int32_t king_shelter(PawnRecord* e, const Position* pos, int us, int k) {
    const int rights = pos->current_record->castling_rights & (us == 0 ? 3 : 12);
    e->king_square[us] = static_cast<std::uint8_t>(k);
    e->castling[us] = static_cast<std::uint8_t>(rights);

    const std::uint64_t own_pawns = pos->by_type[PAWN] & pos->by_colour[us];
    int pawn_distance = 6;
    if (own_pawns & empty_board_attacks[KING][k])
        pawn_distance = 1;
    else
        for (int d = 1; d <= 5; ++d)
            if (own_pawns & distance_ring_mask[k][d]) {
                pawn_distance = d;
                break;
            }

    // Castling squares still within the rights compete with the present one on the middlegame half
    // alone; the pawn distance stays measured from the king's actual square.
    std::int32_t best = shelter_of_square(e, pos, us, k);
    const int back = us == 0 ? 0 : 56;
    if (rights & (us == 0 ? 1 : 4)) {
        std::int32_t s = shelter_of_square(e, pos, us, back + 6);
        if (packed_mg(s) > packed_mg(best))
            best = s;
    }
    if (rights & (us == 0 ? 2 : 8)) {
        std::int32_t s = shelter_of_square(e, pos, us, back + 2);
        if (packed_mg(s) > packed_mg(best))
            best = s;
    }
    // The endgame half loses 16 per step to the nearest own pawn: 48 at distance 3, and 96 when
    // none is within five.
    return psub(best, packed(0, 16 * pawn_distance));
}

}  // namespace

void pawn_record_compute(const Position* pos, PawnRecord* entry, std::uint64_t key) {
    entry->key = key;
    entry->blocked_count = 0;
    std::int32_t white = pawn_side_compute(pos, entry, 0);
    std::int32_t black = pawn_side_compute(pos, entry, 1);
    entry->score = psub(white, black);
    entry->passed_count = static_cast<std::uint8_t>(popcount(entry->passed[0] | entry->passed[1]));
}

std::int32_t king_shelter_white(PawnRecord* entry, const Position* pos, int king_square) {
    return king_shelter(entry, pos, 0, king_square);
}

std::int32_t king_shelter_black(PawnRecord* entry, const Position* pos, int king_square) {
    return king_shelter(entry, pos, 1, king_square);
}
