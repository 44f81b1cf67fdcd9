/*
 * Scores a position from hand-written terms, kept as packed middlegame and endgame pairs seen from
 * White, and returns one number for the side to move. The main entry point probes the material and
 * pawn records first, and a material record with its own value function replaces everything else.
 * Cheap terms are summed next, and a lopsided total ends the work early. Otherwise the workspace
 * is seeded with king and pawn attacks, the piece terms extend it, and the king, passed pawn,
 * threat and space terms read it, so their order is fixed. A last stage adjusts, scales and blends
 * the pair.
 */
#include "evaluation/classical/classical.h"

#include "board/bitboard.h"
#include "board/position.h"
#include "evaluation/classical/bb_ops.h"
#include "evaluation/classical/endgame.h"
#include "evaluation/classical/material.h"
#include "evaluation/classical/pawns.h"
#include "evaluation/classical/score_ops.h"

using namespace classical;

namespace {

constexpr int TEMPO_BONUS = 28;
constexpr int LAZY_THRESHOLD_1 = 1565;
constexpr int LAZY_THRESHOLD_2 = 1102;
constexpr int SPACE_NPM_THRESHOLD = 11550;

// Files c to f.
constexpr std::uint64_t CENTRE_FILES = FILE_A_BB * 0x3C;
// The four squares d4, e4, d5 and e5.
constexpr std::uint64_t CENTRE_SQUARES = (FILE_A_BB * 0x18) & (0xFFull << 24 | 0xFFull << 32);

// --- piece terms -----------------------------------------------------------

constexpr int KING_ATTACK_WEIGHT[7] = {0, 0, 81, 52, 44, 10, 0};
constexpr std::int32_t OUTPOST_KNIGHT = packed(57, 38);
constexpr std::int32_t OUTPOST_BISHOP = packed(31, 24);
constexpr std::int32_t REACHABLE_OUTPOST = packed(31, 22);
constexpr std::int32_t UNCONTESTED_OUTPOST = packed(1, 10);
constexpr std::int32_t MINOR_BEHIND_PAWN = packed(18, 3);
constexpr std::int32_t KING_PROTECTOR[7] = {0, 0, packed(8, 9), packed(6, 9), 0, 0, 0};
constexpr int BISHOP_ON_KING_RING = 24;
constexpr std::int32_t BISHOP_XRAY_PAWNS = packed(4, 5);
constexpr int LONG_DIAGONAL_BISHOP = 45;
constexpr std::int32_t CORNERED_BISHOP = packed(150, 150);
constexpr std::int32_t CORNERED_BISHOP_BLOCKED = packed(200, 200);
constexpr int ROOK_ON_KING_RING = 16;
// The second entry applies when the file is semi-open for both sides.
constexpr std::int32_t ROOK_FILE_SCORE[2] = {packed(19, 6), packed(47, 26)};
constexpr std::int32_t ROOK_ON_CLOSED_FILE = packed(10, 5);
constexpr std::int32_t TRAPPED_ROOK = packed(55, 13);
constexpr std::int32_t WEAK_QUEEN = packed(56, 15);

// Indexed by the bishop's file and multiplied by a pawn count in piece_terms.
constexpr std::int32_t BISHOP_PAWNS_SCORE[8] = {
    packed(3, 8), packed(3, 9), packed(2, 8), packed(3, 8), packed(3, 8), packed(2, 8), packed(3, 9), packed(3, 8),
};

// The mobility tables are indexed by the number of attacked squares inside the mobility area.
// Their sizes are the largest possible count plus one: 8 for a knight, 13 for a bishop, 14 for a
// rook and 27 for a queen.
constexpr std::int32_t MOBILITY_KNIGHT[9] = {
    packed(-62, -79), packed(-53, -57), packed(-12, -31), packed(-3, -17), packed(3, 7),
    packed(12, 13), packed(21, 16), packed(28, 21), packed(37, 26),
};
constexpr std::int32_t MOBILITY_BISHOP[14] = {
    packed(-47, -59), packed(-20, -25), packed(14, -8), packed(29, 12), packed(39, 21),
    packed(53, 40), packed(53, 56), packed(60, 58), packed(62, 65), packed(69, 72),
    packed(78, 78), packed(83, 87), packed(91, 88), packed(96, 98),
};
constexpr std::int32_t MOBILITY_ROOK[15] = {
    packed(-60, -82), packed(-24, -15), packed(0, 17), packed(3, 43), packed(4, 72),
    packed(14, 100), packed(20, 102), packed(30, 122), packed(41, 133), packed(41, 139),
    packed(41, 153), packed(45, 160), packed(57, 165), packed(58, 170), packed(67, 175),
};
constexpr std::int32_t MOBILITY_QUEEN[28] = {
    packed(-29, -49), packed(-16, -29), packed(-8, -8), packed(-8, 17), packed(18, 39),
    packed(25, 54), packed(23, 59), packed(37, 73), packed(41, 76), packed(54, 95),
    packed(65, 95), packed(68, 101), packed(69, 124), packed(70, 128), packed(70, 132),
    packed(70, 133), packed(71, 136), packed(72, 140), packed(74, 147), packed(76, 149),
    packed(90, 153), packed(104, 169), packed(105, 171), packed(106, 171), packed(112, 178),
    packed(114, 185), packed(114, 187), packed(119, 221),
};

// --- king safety -----------------------------------------------------------

// [piece type][more than one checking square]
constexpr int SAFE_CHECK_WEIGHT[7][2] = {
    {0, 0}, {0, 0}, {803, 1292}, {639, 974}, {1087, 1878}, {759, 1132}, {0, 0},
};
// Indexed by the king's file: three files at the board's edge, four elsewhere. A king on d or e
// uses files c to f.
constexpr std::uint64_t KING_FLANK[8] = {
    FILE_A_BB * 0x07, FILE_A_BB * 0x0F, FILE_A_BB * 0x0F, FILE_A_BB * 0x3C,
    FILE_A_BB * 0x3C, FILE_A_BB * 0xF0, FILE_A_BB * 0xF0, FILE_A_BB * 0xE0,
};
// Each side's own five ranks; the two camps overlap on ranks 4 and 5.
constexpr std::uint64_t CAMP[2] = {0x000000FFFFFFFFFFull, 0xFFFFFFFFFF000000ull};
constexpr std::int32_t PAWNLESS_FLANK = packed(17, 95);

// --- passed pawns, threats, space -----------------------------------------

constexpr int PASSED_RANK_MG[8] = {0, 7, 16, 17, 64, 170, 278, 0};
constexpr int PASSED_RANK_EG[8] = {0, 27, 32, 40, 71, 174, 262, 0};
// Subtracted from the passed pawn's score, so central files cost the most and edge files nothing.
constexpr std::int32_t PASSED_FILE_SCORE[8] = {
    packed(0, 0), packed(11, 8), packed(22, 16), packed(33, 24),
    packed(33, 24), packed(22, 16), packed(11, 8), packed(0, 0),
};
// Indexed by the type of the attacked piece, taken from the low three bits of its board entry.
constexpr std::int32_t MINOR_THREAT_SCORE[8] = {
    packed(0, 0), packed(5, 32), packed(55, 41), packed(77, 56), packed(89, 119), packed(79, 162), packed(0, 0), 0,
};
constexpr std::int32_t ROOK_THREAT_SCORE[8] = {
    packed(0, 0), packed(3, 44), packed(37, 68), packed(42, 60), packed(0, 39), packed(58, 43), packed(0, 0), 0,
};
constexpr std::int32_t THREAT_BY_KING = packed(24, 89);
constexpr std::int32_t HANGING = packed(69, 36);
constexpr std::int32_t WEAK_QUEEN_PROTECTION = packed(14, 0);
constexpr std::int32_t RESTRICTED_PIECE = packed(7, 7);
constexpr std::int32_t THREAT_BY_SAFE_PAWN = packed(173, 94);
constexpr std::int32_t THREAT_BY_PAWN_PUSH = packed(48, 39);
constexpr std::int32_t KNIGHT_ON_QUEEN = packed(16, 11);
constexpr std::int32_t SLIDER_ON_QUEEN = packed(60, 18);
// Files c to f on ranks 2 to 4 for White and 5 to 7 for Black.
constexpr std::uint64_t SPACE_MASK[2] = {CENTRE_FILES & 0x00000000FFFFFF00ull, CENTRE_FILES & 0x00FFFFFF00000000ull};

// Shared state of one evaluation. The maps, the mobility area and the king ring are indexed by
// their owner, but the three king attack counters are indexed by the attacking side, so
// king_attackers_count[WHITE] concerns Black's king.
struct EvalWorkspace {
    // Type 0 holds the union over all types entered so far. It is complete only after the queens
    // have been visited.
    std::uint64_t attacked_by[2][7];
    std::uint64_t attacked_by_two[2];
    std::uint64_t mobility_area[2];
    std::uint64_t king_ring[2];
    int king_attackers_count[2];
    int king_attackers_weight[2];
    int king_attacks_count[2];
    std::int32_t mobility[2];
};

// The workspace stays unset until init_workspace runs, and final_value can be reached before that.
struct EvalContext {
    const Position* pos;
    const PlyRecord* rec;
    MaterialRecord* me;
    PawnRecord* pe;
    EvalWorkspace ws;
};

inline int abs_value(int v) {
    return v < 0 ? -v : v;
}

// Seeds the workspace with what is known before any piece is visited. It needs the pawn record.
// Each pass writes the attack counters of the other colour, so both passes are needed before any
// entry is complete.
void init_workspace(EvalContext& c) {
    const Position* pos = c.pos;
    EvalWorkspace& ws = c.ws;
    const std::uint64_t occupied = pos->by_type[0];
    for (int us = WHITE; us <= BLACK; ++us) {
        const int them = us ^ 1;
        const int k = king_square_of(pos, us);
        const std::uint64_t own_pawns = pieces_of(pos, us, PAWN);
        const std::uint64_t dbl = pawn_double_attacks_bb(us, own_pawns);

        ws.attacked_by[us][KING] = empty_board_attacks[KING][k];
        ws.attacked_by[us][PAWN] = c.pe->pawn_attacks[us];
        ws.attacked_by[us][0] = ws.attacked_by[us][KING] | ws.attacked_by[us][PAWN];
        // Two pawns, or the king and a pawn, already make a double attack; piece_terms adds the
        // rest.
        ws.attacked_by_two[us] = dbl | (ws.attacked_by[us][KING] & ws.attacked_by[us][PAWN]);
        for (int t = KNIGHT; t <= QUEEN; ++t)
            ws.attacked_by[us][t] = 0;

        // Own pawns on their second or third rank, and pawns with an occupied square directly
        // ahead.
        const std::uint64_t low_pawns =
            own_pawns & (relative_rank_bb(us, 1) | relative_rank_bb(us, 2) | shift_down(us, occupied));
        // Squares holding such pawns, the own king or queen, or king blockers do not count as
        // mobility, nor do squares attacked by enemy pawns. Other own pieces and enemy pieces do
        // not reduce the count.
        ws.mobility_area[us] = ~(low_pawns | (pos->by_colour[us] & (pos->by_type[KING] | pos->by_type[QUEEN]))
                                 | c.rec->king_blockers[us] | c.pe->pawn_attacks[them]);

        int f = k & 7, r = k >> 3;
        // Moving the ring's centre off the edge keeps the ring at nine squares: a king on g1 uses
        // g2 and gets f1 to h3.
        f = f < 1 ? 1 : f > 6 ? 6 : f;
        r = r < 1 ? 1 : r > 6 ? 6 : r;
        const int centre = r * 8 + f;
        ws.king_ring[us] = empty_board_attacks[KING][centre] | square_mask[centre];
        // Enemy pawn attacks are counted on the full ring, before squares covered by two own pawns
        // are removed from it below.
        ws.king_attackers_count[them] = popcount(ws.king_ring[us] & c.pe->pawn_attacks[them]);
        ws.king_ring[us] &= ~dbl;
        ws.king_attackers_weight[them] = 0;
        ws.king_attacks_count[them] = 0;
        ws.mobility[us] = 0;
    }
}

// Scores all pieces of one side and type and enters their attacks in the workspace. Mobility is
// gathered there too and is not part of the returned score. Ring pressure needs only the seeded
// king data, so these calls do not depend on the opponent's piece maps.
template <int Us, int Pt>
std::int32_t piece_terms(EvalContext& c) {
    constexpr int Them = Us ^ 1;
    const Position* pos = c.pos;
    EvalWorkspace& ws = c.ws;
    const std::uint64_t occupied = pos->by_type[0];
    const std::uint64_t pawns = pos->by_type[PAWN];
    const std::uint64_t own_pawns = pawns & pos->by_colour[Us];
    const int k = king_square_of(pos, Us);
    std::int32_t score = 0;

    std::uint64_t outposts = 0;
    if constexpr (Pt == KNIGHT || Pt == BISHOP) {
        const std::uint64_t outpost_ranks = relative_rank_bb(Us, 3) | relative_rank_bb(Us, 4) | relative_rank_bb(Us, 5);
        // Squares on relative ranks 4 to 6 that an own pawn defends or that lie directly behind a
        // pawn of either colour, outside the enemy's attack_span.
        outposts = outpost_ranks & (ws.attacked_by[Us][PAWN] | shift_down(Us, pawns)) & ~c.pe->attack_span[Them];
    }

    for (std::uint64_t set = pieces_of(pos, Us, Pt); set; set &= set - 1) {
        const int s = lowest_square(set);
        const std::uint64_t sbb = square_mask[s];
        std::uint64_t b;
        // Bishops look through queens of both colours, and rooks through queens and their own
        // side's rooks, so pieces lined up on one ray still add their attacks beyond each other.
        if constexpr (Pt == KNIGHT)
            b = empty_board_attacks[KNIGHT][s];
        else if constexpr (Pt == BISHOP)
            b = bishop_attacks(s, occupied & ~pos->by_type[QUEEN]);
        else if constexpr (Pt == ROOK)
            b = rook_attacks(s, occupied & ~pos->by_type[QUEEN] & ~pieces_of(pos, Us, ROOK));
        else
            b = queen_attacks(s, occupied);
        // The cut comes before the maps are updated, so a king blocker's lost squares count
        // neither as attacks nor as mobility.
        if (c.rec->king_blockers[Us] & sbb)
            b &= line_mask[k][s];

        // The double-attack map must be updated before the union: with the lines swapped, every
        // square this piece attacks would appear attacked twice.
        ws.attacked_by_two[Us] |= b & ws.attacked_by[Us][0];
        ws.attacked_by[Us][0] |= b;
        ws.attacked_by[Us][Pt] |= b;

        // The smaller bonuses below are for pieces that miss the ring: a rook sharing a file with
        // it, or a bishop that would reach it if only pawns blocked.
        if (b & ws.king_ring[Them]) {
            ws.king_attackers_count[Us] += 1;
            ws.king_attackers_weight[Us] += KING_ATTACK_WEIGHT[Pt];
            // Counts squares next to the king itself, which can differ from the ring when the king
            // stands on an edge or ring squares were removed.
            ws.king_attacks_count[Us] += popcount(b & ws.attacked_by[Them][KING]);
        } else if (Pt == ROOK && (file_mask[s & 7] & ws.king_ring[Them])) {
            score = padd(score, ROOK_ON_KING_RING);
        } else if (Pt == BISHOP && (bishop_attacks(s, pawns) & ws.king_ring[Them])) {
            score = padd(score, BISHOP_ON_KING_RING);
        }

        // Taken from the reduced attack set, so it stays within the table's bounds.
        const int mob = popcount(b & ws.mobility_area[Us]);
        if constexpr (Pt == KNIGHT)
            ws.mobility[Us] = padd(ws.mobility[Us], MOBILITY_KNIGHT[mob]);
        else if constexpr (Pt == BISHOP)
            ws.mobility[Us] = padd(ws.mobility[Us], MOBILITY_BISHOP[mob]);
        else if constexpr (Pt == ROOK)
            ws.mobility[Us] = padd(ws.mobility[Us], MOBILITY_ROOK[mob]);
        else
            ws.mobility[Us] = padd(ws.mobility[Us], MOBILITY_QUEEN[mob]);

        if constexpr (Pt == KNIGHT || Pt == BISHOP) {
            if constexpr (Pt == KNIGHT) {
                const std::uint64_t targets = pos->by_colour[Them] & ~pawns;
                const std::uint64_t half = (s & 7) < 4 ? QUEEN_SIDE : KING_SIDE;
                // A knight outpost on files a, b, g or h that attacks no enemy piece other than
                // pawns, with at most one such piece on its half of the board, scores by the pawns
                // there: five pawns of either colour give packed(5, 50) instead of the usual
                // bonus.
                if ((outposts & sbb) && (sbb & ~CENTRE_FILES) && !(b & targets) && !more_than_one(targets & half))
                    score = padd(score, pmul(UNCONTESTED_OUTPOST, popcount(pawns & half)));
                else if (outposts & sbb)
                    score = padd(score, OUTPOST_KNIGHT);
                else if (b & outposts & ~pos->by_colour[Us])
                    score = padd(score, REACHABLE_OUTPOST);
            } else if (outposts & sbb) {
                score = padd(score, OUTPOST_BISHOP);
            }

            // The pawn directly ahead may belong to either side.
            if (shift_down(Us, pawns) & sbb)
                score = padd(score, MINOR_BEHIND_PAWN);
            // The penalty grows with each step between the piece and its own king.
            score = psub(score, pmul(KING_PROTECTOR[Pt], king_distance[s][k]));

            if constexpr (Pt == BISHOP) {
                // Own pawns on files c to f with an occupied square in front.
                const int blocked_centre = popcount(own_pawns & CENTRE_FILES & shift_down(Us, occupied));
                const int unprotected = (ws.attacked_by[Us][PAWN] & sbb) ? 0 : 1;
                // The pawns on the bishop's colour are multiplied by the blocked centre pawns,
                // plus one if no own pawn defends the bishop. Four pawns, two blocked and no
                // defender make 4 * 3 = 12 units; a defended bishop with no blocked centre pawn
                // pays nothing.
                score = psub(score, pmul(BISHOP_PAWNS_SCORE[s & 7],
                                         c.pe->pawns_on_colour[Us][is_dark(s) ? 1 : 0] * (unprotected + blocked_centre)));
                // Uses empty-board diagonals, so enemy pawns count even behind other pieces.
                score = psub(score, pmul(BISHOP_XRAY_PAWNS,
                                         popcount(pieces_of(pos, Them, PAWN) & empty_board_attacks[BISHOP][s])));
                // At least two of the four centre squares must be in view with pawns as the only
                // blockers.
                if (more_than_one(bishop_attacks(s, pawns) & CENTRE_SQUARES))
                    score = padd(score, LONG_DIAGONAL_BISHOP);

                if (pos->chess960) {
                    // XOR with 56 flips the rank, so Black's corners a8 and h8 map to 0 and 7 as
                    // well.
                    const int rel = s ^ (Us * 56);
                    if (rel == 0 || rel == 7) {
                        // For a bishop in the a-corner this is b2 with b3 ahead of it, or b7 with
                        // b6 for Black; the h-corner uses the g-file. The penalty is larger when
                        // the square ahead of the pawn is occupied.
                        const int pawn_sq = (rel == 0 ? 9 : 14) ^ (Us * 56);
                        const int ahead_sq = (rel == 0 ? 17 : 22) ^ (Us * 56);
                        if (own_pawns & square_mask[pawn_sq])
                            score = psub(score, (occupied & square_mask[ahead_sq]) ? CORNERED_BISHOP_BLOCKED
                                                                                     : CORNERED_BISHOP);
                    }
                }
            }
        }

        if constexpr (Pt == ROOK) {
            const int f = s & 7;
            if ((c.pe->semi_open[Us] >> f) & 1) {
                score = padd(score, ROOK_FILE_SCORE[(c.pe->semi_open[Them] >> f) & 1]);
            } else {
                // The file holds an own pawn whose next square is occupied.
                if (own_pawns & shift_down(Us, occupied) & file_mask[f])
                    score = psub(score, ROOK_ON_CLOSED_FILE);
                if (mob <= 3) {
                    const int kf = k & 7;
                    // True when the rook stands between its king and the nearer side edge: a king
                    // on g1 with a rook on h1, or a king on b1 with a rook on a1.
                    if ((kf < 4) == (f < kf)) {
                        // Bits 0 and 1 hold White's castling rights and bits 2 and 3 Black's. With
                        // none left the penalty doubles.
                        const bool no_rights = (c.rec->castling_rights & (Us == WHITE ? 3 : 12)) == 0;
                        score = psub(score, pmul(TRAPPED_ROOK, no_rights ? 2 : 1));
                    }
                }
            }
        }

        if constexpr (Pt == QUEEN) {
            std::uint64_t pinners = 0;
            // Enemy queens are left out of the sliders. The penalty is fixed, however many
            // blockers are found.
            const std::uint64_t sliders = pos->by_colour[Them] & (pos->by_type[ROOK] | pos->by_type[BISHOP]);
            if (line_blockers(pos, sliders, s, &pinners))
                score = psub(score, WEAK_QUEEN);
        }
    }
    return score;
}

// Scores the safety of one king, with danger counted against its owner. It reads both sides'
// attack maps and mobility, so it must follow every piece_terms call.
template <int Us>
std::int32_t king_terms(EvalContext& c) {
    constexpr int Them = Us ^ 1;
    const Position* pos = c.pos;
    const EvalWorkspace& ws = c.ws;
    PawnRecord* pe = c.pe;
    const int k = king_square_of(pos, Us);
    const int rights = c.rec->castling_rights & (Us == WHITE ? 3 : 12);

    std::int32_t sh;
    // The cached shelter in the pawn record holds only for the same king square and castling
    // rights of this side; otherwise it is computed again and stored for later calls.
    if (pe->king_square[Us] == k && pe->castling[Us] == rights)
        sh = pe->king_safety[Us];
    else
        sh = pe->king_safety[Us] = Us == WHITE ? king_shelter_white(pe, pos, k) : king_shelter_black(pe, pos, k);

    // Squares the enemy attacks that this side does not defend twice, and whose single defender,
    // if there is one, is the king or queen.
    const std::uint64_t weak = ws.attacked_by[Them][0] & ~ws.attacked_by_two[Us]
                               & (~ws.attacked_by[Us][0] | ws.attacked_by[Us][KING] | ws.attacked_by[Us][QUEEN]);
    // A checking piece may land where no enemy piece already stands and this side has no defence,
    // or on a weak square the enemy attacks twice.
    const std::uint64_t safe = ~pos->by_colour[Them] & (~ws.attacked_by[Us][0] | (weak & ws.attacked_by_two[Them]));
    // The own queen is removed, so checking lines pass through it.
    const std::uint64_t occupancy = pos->by_type[0] & ~pieces_of(pos, Us, QUEEN);
    const std::uint64_t r_lines = rook_attacks(k, occupancy);
    const std::uint64_t d_lines = bishop_attacks(k, occupancy);

    int danger = 0;
    std::uint64_t unsafe = 0;

    // If any safe rook check exists, only its weight counts, raised when there are several.
    // Otherwise the defended checking squares go into the unsafe set, which is weighed per square
    // below.
    const std::uint64_t rook_checks = r_lines & ws.attacked_by[Them][ROOK] & safe;
    if (rook_checks)
        danger += SAFE_CHECK_WEIGHT[ROOK][more_than_one(rook_checks)];
    else
        unsafe |= r_lines & ws.attacked_by[Them][ROOK];

    // Squares the own queen covers, and those already counted for a rook, are left out. Unsafe
    // queen checks add nothing.
    const std::uint64_t queen_checks = (r_lines | d_lines) & ws.attacked_by[Them][QUEEN] & safe
                                       & ~ws.attacked_by[Us][QUEEN] & ~rook_checks;
    if (queen_checks)
        danger += SAFE_CHECK_WEIGHT[QUEEN][more_than_one(queen_checks)];

    // Squares already counted for the queen are not used again.
    const std::uint64_t bishop_checks = d_lines & ws.attacked_by[Them][BISHOP] & safe & ~queen_checks;
    if (bishop_checks)
        danger += SAFE_CHECK_WEIGHT[BISHOP][more_than_one(bishop_checks)];
    else
        unsafe |= d_lines & ws.attacked_by[Them][BISHOP];

    const std::uint64_t knight_checks = empty_board_attacks[KNIGHT][k] & ws.attacked_by[Them][KNIGHT];
    if (knight_checks & safe)
        danger += SAFE_CHECK_WEIGHT[KNIGHT][more_than_one(knight_checks & safe)];
    else
        unsafe |= knight_checks;

    const std::uint64_t flank = KING_FLANK[k & 7] & CAMP[Us];
    const std::uint64_t flank_attacked = ws.attacked_by[Them][0] & flank;
    // Squares attacked twice count double on the attacking side, while defended squares count
    // once.
    const int flank_attack = popcount(flank_attacked) + popcount(flank_attacked & ws.attacked_by_two[Them]);
    const int flank_defence = popcount(ws.attacked_by[Us][0] & flank);

    // Mobility enters as the enemy's middlegame share minus the own one. The flank term is
    // quadratic with integer division: an attack count of 8 adds 3 * 64 / 8 = 24.
    danger += 148 * popcount(unsafe) + 183 * popcount(ws.king_ring[Us] & weak)
              + ws.king_attackers_count[Them] * ws.king_attackers_weight[Them]
              + 98 * popcount(c.rec->king_blockers[Us]) + 69 * ws.king_attacks_count[Them]
              + 3 * flank_attack * flank_attack / 8 + packed_mg(psub(ws.mobility[Them], ws.mobility[Us]))
              - 4 * flank_defence + 37;
    // Without an enemy queen the total often falls below the limit at which king_term_value starts
    // to punish danger.
    if (!pieces_of(pos, Them, QUEEN))
        danger -= 873;
    if (ws.attacked_by[Us][KNIGHT] & ws.attacked_by[Us][KING])
        danger -= 100;
    // A good shelter lowers danger: a middlegame shelter of 80 takes off 60.
    danger -= 6 * packed_mg(sh) / 8;

    return king_term_value(sh, danger, !(pos->by_type[PAWN] & KING_FLANK[k & 7]), flank_attack);
}

// Distances above 5 count as 5, so a far-off king makes no further difference.
inline int king_proximity(const Position* pos, int colour, int square) {
    int d = king_distance[king_square_of(pos, colour)][square];
    return d < 5 ? d : 5;
}

template <int Us>
std::int32_t passed_terms(EvalContext& c) {
    constexpr int Them = Us ^ 1;
    constexpr int Up = Us == WHITE ? 8 : -8;
    const Position* pos = c.pos;
    const EvalWorkspace& ws = c.ws;
    const std::uint64_t own_pawns = pieces_of(pos, Us, PAWN);
    std::int32_t score = 0;

    std::uint64_t candidates = c.pe->passed[Us];
    const std::uint64_t blocked = candidates & shift_down(Us, pieces_of(pos, Them, PAWN));
    if (blocked) {
        // A passer with an enemy pawn directly ahead is kept only if an own pawn on a neighbouring
        // file can step up beside it. With a White pawn on e5 stopped on e6, a pawn on d4
        // qualifies when d5 holds no enemy and is either attacked by White or not attacked twice
        // by Black.
        const std::uint64_t escorts = shift_up(Us, own_pawns) & ~pos->by_colour[Them]
                                      & (~ws.attacked_by_two[Them] | ws.attacked_by[Us][0]);
        candidates &= ~blocked | shift_toward_h(escorts) | shift_toward_a(escorts);
    }

    for (; candidates; candidates &= candidates - 1) {
        const int s = lowest_square(candidates);
        const int r = relative_rank(Us, s);
        const int block = s + Up;
        int mg = PASSED_RANK_MG[r];
        int eg = PASSED_RANK_EG[r];
        // King distance and the state of the path matter only from the fourth rank on.
        if (r > 2) {
            // The weight is 2, 7, 12 and 17 for relative ranks 3 to 6.
            const int w = 5 * r - 13;
            // A distant enemy king helps and a distant own king hurts. At rank 4 with distances 5
            // and 2 this gives (23 - 4) * 7 = 133.
            eg += (19 * king_proximity(pos, Them, block) / 4 - 2 * king_proximity(pos, Us, block)) * w;
            // On rank 6 the next square is the promotion square, and one step further would leave
            // the board.
            if (r != 6)
                eg -= king_proximity(pos, Us, block + Up) * w;
            if (!(pos->by_type[0] & square_mask[block])) {
                // The enemy's view of ahead is the area behind this pawn.
                const std::uint64_t behind = file_ahead_mask[Them][s] & (pos->by_type[ROOK] | pos->by_type[QUEEN]);
                std::uint64_t unsafe = passed_pawn_zone[Us][s];
                // With an enemy rook or queen behind the pawn the whole zone stays unsafe;
                // otherwise only squares the enemy attacks or occupies do.
                if (!(behind & pos->by_colour[Them]))
                    unsafe &= ws.attacked_by[Them][0] | pos->by_colour[Them];
                // The first matching case wins, from no unsafe square at all, through unsafe
                // squares all covered by own pawns and a clear file ahead, down to only the next
                // square being free of danger.
                int k = !unsafe                                            ? 36
                        : !(unsafe & ~ws.attacked_by[Us][PAWN])           ? 30
                        : !(unsafe & file_ahead_mask[Us][s])              ? 17
                        : !(unsafe & square_mask[block])                  ? 7
                                                                          : 0;
                // Added even when the ladder gave 0. The most a pawn can gain here is 41 * 17 =
                // 697 on rank 6.
                if ((behind & pos->by_colour[Us]) || (ws.attacked_by[Us][0] & square_mask[block]))
                    k += 5;
                mg += k * w;
                eg += k * w;
            }
        }
        score = padd(score, psub(packed(mg, eg), PASSED_FILE_SCORE[s & 7]));
    }
    return score;
}

// Scores attacks on enemy pieces, using the finished maps of both sides.
template <int Us>
std::int32_t threat_terms(EvalContext& c) {
    constexpr int Them = Us ^ 1;
    const Position* pos = c.pos;
    const EvalWorkspace& ws = c.ws;
    const std::uint64_t occupied = pos->by_type[0];
    const std::uint64_t own_pawns = pieces_of(pos, Us, PAWN);
    std::int32_t score = 0;

    const std::uint64_t non_pawn_enemies = pos->by_colour[Them] & ~pos->by_type[PAWN];
    // Defended by a pawn, or defended twice while this side does not attack twice.
    const std::uint64_t strongly_protected =
        ws.attacked_by[Them][PAWN] | (ws.attacked_by_two[Them] & ~ws.attacked_by_two[Us]);
    const std::uint64_t defended = non_pawn_enemies & strongly_protected;
    // Enemy pawns are included here, unlike in the defended set.
    const std::uint64_t weak = pos->by_colour[Them] & ~strongly_protected & ws.attacked_by[Us][0];

    if (defended | weak) {
        for (std::uint64_t b = (defended | weak) & (ws.attacked_by[Us][KNIGHT] | ws.attacked_by[Us][BISHOP]); b;
             b &= b - 1)
            score = padd(score, MINOR_THREAT_SCORE[pos->board[lowest_square(b)] & 7]);
        // Rooks gain only from weak targets, since taking a well defended piece would lose
        // material.
        for (std::uint64_t b = weak & ws.attacked_by[Us][ROOK]; b; b &= b - 1)
            score = padd(score, ROOK_THREAT_SCORE[pos->board[lowest_square(b)] & 7]);
        if (weak & ws.attacked_by[Us][KING])
            score = padd(score, THREAT_BY_KING);
        // A weak piece hangs if nothing defends it, or if it is not a pawn and is attacked twice.
        score = padd(score, pmul(HANGING, popcount(weak & (~ws.attacked_by[Them][0]
                                                            | (non_pawn_enemies & ws.attacked_by_two[Us])))));
        score = padd(score, pmul(WEAK_QUEEN_PROTECTION, popcount(weak & ws.attacked_by[Them][QUEEN])));
    }

    // Counts squares both sides attack, occupied or not, that the enemy does not hold firmly.
    score = padd(score, pmul(RESTRICTED_PIECE,
                             popcount(ws.attacked_by[Them][0] & ~strongly_protected & ws.attacked_by[Us][0])));

    // Safe means attacked by this side or not attacked by the enemy.
    const std::uint64_t safe = ws.attacked_by[Us][0] | ~ws.attacked_by[Them][0];
    score = padd(score, pmul(THREAT_BY_SAFE_PAWN, popcount(pawn_attacks_bb(Us, own_pawns & safe) & non_pawn_enemies)));

    // Pushes: one step, and two steps for pawns still on their second rank.
    std::uint64_t pushes = shift_up(Us, own_pawns) & ~occupied;
    // A pushed pawn on the third rank came from the second. Blocked first steps were already
    // removed, so a double step needs both squares empty.
    pushes |= shift_up(Us, pushes & relative_rank_bb(Us, 2)) & ~occupied;
    pushes &= ~ws.attacked_by[Them][PAWN] & safe;
    score = padd(score, pmul(THREAT_BY_PAWN_PUSH, popcount(pawn_attacks_bb(Us, pushes) & non_pawn_enemies)));

    // Exactly one enemy queen is required, so the square taken below is the only one.
    if (pos->piece_count[Them * 8 + QUEEN] == 1) {
        const int q = lowest_square(pieces_of(pos, Them, QUEEN));
        // The bonuses double when this side has no queen of its own.
        const int m = pieces_of(pos, Us, QUEEN) ? 1 : 2;
        const std::uint64_t safe2 = ws.mobility_area[Us] & ~own_pawns & ~strongly_protected;
        // Knight moves are symmetric, so the squares a knight would jump to from the queen are
        // those from which it attacks her.
        score = padd(score, pmul(KNIGHT_ON_QUEEN,
                                 popcount(ws.attacked_by[Us][KNIGHT] & empty_board_attacks[KNIGHT][q] & safe2) * m));
        const std::uint64_t slider_hits = (ws.attacked_by[Us][BISHOP] & bishop_attacks(q, occupied))
                                          | (ws.attacked_by[Us][ROOK] & rook_attacks(q, occupied));
        // The square must be attacked twice, so the slider arrives with support.
        score = padd(score, pmul(SLIDER_ON_QUEEN, popcount(slider_hits & safe2 & ws.attacked_by_two[Us]) * m));
    }
    return score;
}

template <int Us>
std::int32_t space_terms(EvalContext& c) {
    constexpr int Them = Us ^ 1;
    const Position* pos = c.pos;
    const EvalWorkspace& ws = c.ws;
    const std::uint64_t own_pawns = pieces_of(pos, Us, PAWN);
    const std::uint64_t safe = SPACE_MASK[Us] & ~own_pawns & ~ws.attacked_by[Them][PAWN];
    // The two steps extend each pawn to itself and up to three squares behind it: first one
    // square, then that pair moved down two more.
    std::uint64_t behind = own_pawns;
    behind |= shift_down(Us, behind);
    behind |= shift_down(Us, shift_down(Us, behind));
    // Safe squares behind own pawns that the enemy does not attack count twice.
    const int bonus = popcount(safe) + popcount(behind & safe & ~ws.attacked_by[Them][0]);
    const int blocked = c.pe->blocked_count < 9 ? c.pe->blocked_count : 9;
    // Weight enters squared: 14 men and 4 blocked pawns give 15, so a bonus of 12 scores 12 * 225
    // / 16 = 168.
    const int weight = popcount(pos->by_colour[Us]) + blocked - 3;
    return packed(bonus * weight * weight / 16, 0);
}

// Turns the White-minus-Black pair into the result. It uses only the position and the two probed
// records, never the workspace, so the early exits may call it.
int final_value(const EvalContext& c, std::int32_t s) {
    const Position* pos = c.pos;
    const MaterialRecord* me = c.me;
    const PawnRecord* pe = c.pe;
    const int mg = packed_mg(s);
    const int eg = packed_eg(s);

    const int wk = king_square_of(pos, WHITE);
    const int bk = king_square_of(pos, BLACK);
    const std::uint64_t pawns = pos->by_type[PAWN];
    // File distance between the kings plus White's rank minus Black's. Kings on e1 and e8 give -7.
    const int outflanking = abs_value((wk & 7) - (bk & 7)) + ((wk >> 3) - (bk >> 3));
    const bool both_flanks = (pawns & QUEEN_SIDE) && (pawns & KING_SIDE);
    const bool almost_unwinnable = outflanking < 0 && !both_flanks;
    // True once the White king is on its fifth rank or beyond, or the Black king has come down to
    // rank 4 or lower.
    const bool infiltration = (wk >> 3) >= 4 || (bk >> 3) <= 3;
    const int npm_w = c.rec->non_pawn_material[WHITE];
    const int npm_b = c.rec->non_pawn_material[BLACK];
    // At the starting position this is 12 * 16 - 63 + 21 - 110 = 40.
    const int complexity = 9 * pe->passed_count + 12 * popcount(pawns) + 9 * outflanking + 21 * both_flanks
                           + 24 * infiltration + 51 * (npm_w + npm_b == 0) - 43 * almost_unwinnable - 110;

    int mg2 = mg, eg2 = eg;
    winnable_adjust(&mg2, &eg2, complexity);

    // The scale belongs to the side ahead after the adjustment; a zero endgame score uses Black's.
    const int sf = endgame_scale_factor(pos, me, pe, eg2 > 0 ? WHITE : BLACK);

    const int v = blend_phases(mg2, eg2, me->phase, sf);
    // The sign flips for Black but the tempo bonus stays positive: v = 100 returns 128 to White
    // and -72 to Black.
    return pos->side_to_move == WHITE ? v + TEMPO_BONUS : TEMPO_BONUS - v;
}

// Compares the average of both phases with a margin that grows with material: 6400 of non-pawn
// material raises the threshold by 100.
inline bool beyond_lazy_margin(std::int32_t s, int threshold, int npm) {
    return abs_value(packed_mg(s) + packed_eg(s)) / 2 > threshold + npm / 64;
}

// Steps 6 to 9 in their fixed order, white before black: the attack maps and
// the shelter cache fill as the pieces are visited. With Trace each group is
// also written to out, from its own side's view.
template <bool Trace>
std::int32_t piece_king_passed_terms(EvalContext& c, ClassicalTerms* out) {
    std::int32_t v[2][7];
    v[WHITE][KNIGHT] = piece_terms<WHITE, KNIGHT>(c);
    v[BLACK][KNIGHT] = piece_terms<BLACK, KNIGHT>(c);
    v[WHITE][BISHOP] = piece_terms<WHITE, BISHOP>(c);
    v[BLACK][BISHOP] = piece_terms<BLACK, BISHOP>(c);
    v[WHITE][ROOK] = piece_terms<WHITE, ROOK>(c);
    v[BLACK][ROOK] = piece_terms<BLACK, ROOK>(c);
    v[WHITE][QUEEN] = piece_terms<WHITE, QUEEN>(c);
    v[BLACK][QUEEN] = piece_terms<BLACK, QUEEN>(c);
    // Both kings are scored only now, because each needs the attack maps of the two sides
    // complete.
    const std::int32_t king_white = king_terms<WHITE>(c);
    const std::int32_t king_black = king_terms<BLACK>(c);
    const std::int32_t passed_white = passed_terms<WHITE>(c);
    const std::int32_t passed_black = passed_terms<BLACK>(c);
    if constexpr (Trace) {
        for (int colour = WHITE; colour <= BLACK; ++colour) {
            for (int t = KNIGHT; t <= QUEEN; ++t)
                out->pieces[colour][t] = v[colour][t];
            out->mobility[colour] = c.ws.mobility[colour];
            // Valid because the king terms above have just refreshed the cache for both kings.
            out->shelter[colour] = c.pe->king_safety[colour];
        }
        out->king[WHITE] = king_white;
        out->king[BLACK] = king_black;
        out->passed[WHITE] = passed_white;
        out->passed[BLACK] = passed_black;
    }
    std::int32_t s = 0;
    for (int t = KNIGHT; t <= QUEEN; ++t)
        s = psub(padd(s, v[WHITE][t]), v[BLACK][t]);
    // Mobility was collected in the workspace and enters the total only here.
    s = padd(s, psub(c.ws.mobility[WHITE], c.ws.mobility[BLACK]));
    s = psub(padd(s, king_white), king_black);
    return psub(padd(s, passed_white), passed_black);
}

}  // namespace

// Danger up to 100 is ignored. Above that it costs the middlegame its square / 4096 and the
// endgame a sixteenth: 1000 takes 244 and 62. The square is taken in 64 bits.
std::int32_t king_term_value(std::int32_t shelter, int danger, bool pawnless_flank, int flank_attack) {
    long long mg = packed_mg(shelter);
    int eg = packed_eg(shelter);
    if (danger > 100) {
        mg -= static_cast<long long>(danger) * danger / 4096;
        eg -= danger / 16;
    }
    if (pawnless_flank) {
        mg -= packed_mg(PAWNLESS_FLANK);
        eg -= packed_eg(PAWNLESS_FLANK);
    }
    mg -= 8 * flank_attack;
    // The lower clamp keeps an extreme danger within 16 bits before packing.
    return packed(static_cast<int>(mg < INT16_MIN ? INT16_MIN : mg), eg);
}

// Returns the endgame factor for the side named strong, where 64 leaves the score unchanged in
// blend_phases. A dedicated scale function is asked first and the record's default is used if it
// gives no answer. Only a result of exactly 64 is refined by the rules below.
int endgame_scale_factor(const Position* pos, const MaterialRecord* me, const PawnRecord* pe, int strong) {
    const std::uint64_t pawns = pos->by_type[PAWN];
    const bool both_flanks = (pawns & QUEEN_SIDE) && (pawns & KING_SIDE);
    const int npm_w = pos->current_record->non_pawn_material[WHITE];
    const int npm_b = pos->current_record->non_pawn_material[BLACK];
    const int weak = strong ^ 1;
    int sf = SCALE_NONE;
    if (me->scale_fn[strong])
        sf = endgame_table[me->scale_fn[strong]](pos, strong);
    if (sf == SCALE_NONE)
        sf = me->default_scale[strong];

    if (sf == 64) {
        const int npm_strong = strong == WHITE ? npm_w : npm_b;
        const int npm_weak = strong == WHITE ? npm_b : npm_w;
        const std::uint64_t strong_pawns = pieces_of(pos, strong, PAWN);
        const std::uint64_t bishops_w = pieces_of(pos, WHITE, BISHOP);
        const std::uint64_t bishops_b = pieces_of(pos, BLACK, BISHOP);
        const int strong_pawn_count = pos->piece_count[strong * 8 + PAWN];
        const int weak_pawn_count = pos->piece_count[weak * 8 + PAWN];
        // One bishop each, on squares of different colours.
        if (pos->piece_count[WHITE * 8 + BISHOP] == 1 && pos->piece_count[BLACK * 8 + BISHOP] == 1
            && is_dark(lowest_square(bishops_w)) != is_dark(lowest_square(bishops_b))) {
            // With two passed pawns for the strong side this gives 26, or 22 after the deduction
            // when all pawns are on one wing.
            if (npm_w == 825 && npm_b == 825)
                sf = 18 + 4 * popcount(pe->passed[strong]);
            else
                sf = 22 + 3 * popcount(pos->by_colour[strong]);
        } else if (npm_strong == 1276 && npm_weak == 1276 && strong_pawn_count - weak_pawn_count <= 1
                   && strong_pawns && (!(strong_pawns & QUEEN_SIDE) || !(strong_pawns & KING_SIDE))
                   && (pieces_of(pos, weak, PAWN) & empty_board_attacks[KING][king_square_of(pos, weak)])) {
            // Reached with equal non-pawn material of 1276, the strong side at most one pawn up
            // with its pawns all on one wing, and the weak king next to a pawn of its own.
            sf = 36;
        } else if (pos->piece_count[WHITE * 8 + QUEEN] + pos->piece_count[BLACK * 8 + QUEEN] == 1) {
            // Knights and bishops of the side without a queen raise the factor: two of them give
            // 43.
            const int without = pos->piece_count[WHITE * 8 + QUEEN] ? BLACK : WHITE;
            sf = 37 + 3 * (pos->piece_count[without * 8 + KNIGHT] + pos->piece_count[without * 8 + BISHOP]);
        } else {
            const int cap = 36 + 7 * strong_pawn_count;
            // The one-wing deduction here adds to the common one below. Three strong pawns with
            // all pawns on one wing give 57 - 8 = 49.
            sf = (cap < 64 ? cap : 64) - 4 * !both_flanks;
        }
        sf -= 4 * !both_flanks;
    }
    return sf;
}

// Moves both scores along their own sign and never across zero. The middlegame can only shrink,
// while the endgame grows when complexity is positive. With complexity -80, a middlegame of 20 is
// cut to 0 and an endgame of 100 to 20.
void winnable_adjust(int* mg, int* eg, int complexity) {
    const int amg = abs_value(*mg), aeg = abs_value(*eg);
    int mg_adj = complexity + 50;
    mg_adj = mg_adj > 0 ? 0 : mg_adj < -amg ? -amg : mg_adj;
    const int eg_adj = complexity > -aeg ? complexity : -aeg;
    *mg += ((*mg > 0) - (*mg < 0)) * mg_adj;
    *eg += ((*eg > 0) - (*eg < 0)) * eg_adj;
}

// Phase 128 is pure middlegame and phase 0 pure endgame. Dividing before multiplying by 16
// truncates the result to a multiple of 16: mg = 100 at phase 128 gives 12800 / 2048 = 6, hence
// 96.
int blend_phases(int mg, int eg, int phase, int scale) {
    const long long endgame_part = static_cast<long long>(128 - phase) * eg * scale / 64;
    const long long blend = static_cast<long long>(mg) * phase + endgame_part;
    return static_cast<int>(blend / 2048 * 16);
}

int classical_score_with_tables(const Position* pos, MaterialRecord* material_table, PawnRecord* pawn_table,
                                std::int32_t contempt) {
    EvalContext c;
    c.pos = pos;
    c.rec = pos->current_record;
    c.me = material_probe(material_table, pos, c.rec->material_key);
    // A nonzero index names a function that scores this material alone, so the pawn record is not
    // even probed.
    if (c.me->value_fn)
        return endgame_table[c.me->value_fn](pos, c.me->value_fn_side);
    c.pe = pawn_probe(pawn_table, pos, c.rec->pawn_key);

    // Contempt is added as part of White's view, like the other terms.
    std::int32_t s = padd(padd(contempt, c.rec->psq_score), padd(c.me->imbalance, c.pe->score));
    const int npm = c.rec->non_pawn_material[WHITE] + c.rec->non_pawn_material[BLACK];
    if (beyond_lazy_margin(s, LAZY_THRESHOLD_1, npm))
        return final_value(c, s);

    init_workspace(c);
    s = padd(s, piece_king_passed_terms<false>(c, nullptr));
    // The second margin is narrower, as fewer terms remain that could change the result.
    if (beyond_lazy_margin(s, LAZY_THRESHOLD_2, npm))
        return final_value(c, s);

    s = padd(s, threat_terms<WHITE>(c));
    s = psub(s, threat_terms<BLACK>(c));
    // Space counts only while plenty of pieces remain on the board.
    if (npm > SPACE_NPM_THRESHOLD) {
        s = padd(s, space_terms<WHITE>(c));
        s = psub(s, space_terms<BLACK>(c));
    }
    return final_value(c, s);
}

// Fills out with each group of terms for both sides. It takes none of the early exits and ignores
// the material limit for space, so it can report terms that the real score leaves out.
void classical_terms(const Position* pos, MaterialRecord* material_table, PawnRecord* pawn_table,
                     ClassicalTerms* out) {
    EvalContext c;
    c.pos = pos;
    c.rec = pos->current_record;
    c.me = material_probe(material_table, pos, c.rec->material_key);
    c.pe = pawn_probe(pawn_table, pos, c.rec->pawn_key);
    init_workspace(c);
    // The total is dropped; with tracing on, the parts are written to out. This call must come
    // before the threat and space terms, which read the maps it fills.
    piece_king_passed_terms<true>(c, out);
    out->threats[WHITE] = threat_terms<WHITE>(c);
    out->threats[BLACK] = threat_terms<BLACK>(c);
    out->space[WHITE] = space_terms<WHITE>(c);
    out->space[BLACK] = space_terms<BLACK>(c);
}
