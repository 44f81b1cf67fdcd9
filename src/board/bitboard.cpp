/*
 * Fills the board lookup tables that move generation and evaluation style queries index by square,
 * file, rank or colour. Two plain builders need no tables beforehand: a ray walk for sliders, and
 * the mask of squares whose occupancy matters to it. The step fill runs first, then the slider
 * lookup is built from the ray walk, and last the line fill, which reads both through rook_attacks
 * and bishop_attacks. All results live in globals, so nothing may read them before the fill ends.
 */
#include "board/bitboard.h"

#include "board/bitboard_init.h"

Bitboard square_mask[64];
Bitboard rank_mask[8];
Bitboard file_mask[8];
Bitboard ranks_ahead_mask[2][8];
Bitboard file_ahead_mask[2][64];
Bitboard pawn_attack_zone[2][64];
Bitboard passed_pawn_zone[2][64];
std::uint8_t king_distance[64][64];
Bitboard distance_ring_mask[64][8];
Bitboard pawn_attack_mask[2][64];
Bitboard empty_board_attacks[7][64];
Bitboard line_mask[64][64];
Bitboard path_mask[64][64];

namespace {

int abs_int(int x) { return x < 0 ? -x : x; }
int max_int(int a, int b) { return a > b ? a : b; }

// Shifting by one carries file H into file A of the next rank and the reverse, so each mask drops
// the wrapped bits. file_mask must already be filled.
Bitboard adjacent_files(Bitboard files) {
    return ((files << 1) & ~file_mask[FILE_A]) | ((files >> 1) & ~file_mask[FILE_H]);
}

}  // namespace

Bitboard sliding_attacks(int type, int s, Bitboard occ) {
    static const int ROOK_STEPS[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};     // +8, +1, -8, -1
    static const int BISHOP_STEPS[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};  // +9, -7, -9, +7
    const int (*steps)[2] = type == ROOK ? ROOK_STEPS : BISHOP_STEPS;
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        // File and rank are stepped separately so that a ray ends at the board edge instead of
        // wrapping. The start square is never tested or included.
        int f = square_file(s) + steps[d][0], r = square_rank(s) + steps[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            Bitboard b = Bitboard(1) << make_square(f, r);
            result |= b;
            if (occ & b) break;
            f += steps[d][0];
            r += steps[d][1];
        }
    }
    return result;
}

Bitboard slider_relevance_mask(int type, int s) {
    const Bitboard rank1 = 0xFFULL, rank8 = 0xFFULL << 56;
    const Bitboard file_a = 0x0101010101010101ULL, file_h = file_a << 7;
    Bitboard edges = 0;
    // An edge stays relevant when the slider stands on it. A rook on a1 drops only h1 and a8 from
    // its 14 attacks, leaving 12 squares.
    if (square_rank(s) != RANK_1) edges |= rank1;
    if (square_rank(s) != RANK_8) edges |= rank8;
    if (square_file(s) != FILE_A) edges |= file_a;
    if (square_file(s) != FILE_H) edges |= file_h;
    return sliding_attacks(type, s, 0) & ~edges;
}

void init_step_tables() {
    for (int s = 0; s < 64; ++s) square_mask[s] = Bitboard(1) << s;
    for (int i = 0; i < 8; ++i) {
        rank_mask[i] = 0xFFULL << (8 * i);
        file_mask[i] = 0x0101010101010101ULL << i;
    }
    for (int r = 0; r < 8; ++r) {
        ranks_ahead_mask[WHITE][r] = 0;
        ranks_ahead_mask[BLACK][r] = 0;
        for (int k = r + 1; k < 8; ++k) ranks_ahead_mask[WHITE][r] |= rank_mask[k];
        for (int k = 0; k < r; ++k) ranks_ahead_mask[BLACK][r] |= rank_mask[k];
    }
    for (int c = WHITE; c <= BLACK; ++c)
        for (int s = 0; s < 64; ++s) {
            file_ahead_mask[c][s] = ranks_ahead_mask[c][square_rank(s)] & file_mask[square_file(s)];
            pawn_attack_zone[c][s] = ranks_ahead_mask[c][square_rank(s)] & adjacent_files(file_mask[square_file(s)]);
            passed_pawn_zone[c][s] = file_ahead_mask[c][s] | pawn_attack_zone[c][s];
        }
    for (int s1 = 0; s1 < 64; ++s1)
        for (int s2 = 0; s2 < 64; ++s2)
            king_distance[s1][s2] = std::uint8_t(max_int(abs_int(square_file(s1) - square_file(s2)),
                                                         abs_int(square_rank(s1) - square_rank(s2))));
    for (int s1 = 0; s1 < 64; ++s1) {
        // Ring 0 stays empty because a square is never paired with itself.
        for (int d = 0; d < 8; ++d) distance_ring_mask[s1][d] = 0;
        for (int s2 = 0; s2 < 64; ++s2)
            if (s1 != s2) distance_ring_mask[s1][king_distance[s1][s2]] |= square_mask[s2];
    }
    static const int PAWN_STEPS[2] = {7, 9};
    static const int KNIGHT_STEPS[4] = {6, 10, 15, 17};
    static const int KING_STEPS[4] = {1, 7, 8, 9};
    for (int c = WHITE; c <= BLACK; ++c)
        for (int s = 0; s < 64; ++s) {
            auto add = [&](Bitboard& set, int step) {
                int t = c == WHITE ? s + step : s - step;
                // The range test must precede the table read. The distance test rejects wraps:
                // from h1 (7), step 9 gives 16, which is a3, seven files away.
                if (t >= 0 && t < 64 && king_distance[s][t] <= 2) set |= square_mask[t];
            };
            for (int step : PAWN_STEPS) add(pawn_attack_mask[c][s], step);
            // Knight and king sets ignore colour: the WHITE pass adds each step and the BLACK pass
            // subtracts it, so four steps yield eight directions.
            for (int step : KNIGHT_STEPS) add(empty_board_attacks[KNIGHT][s], step);
            for (int step : KING_STEPS) add(empty_board_attacks[KING][s], step);
        }
}

void init_line_tables() {
    for (int s1 = 0; s1 < 64; ++s1) {
        empty_board_attacks[BISHOP][s1] = bishop_attacks(s1, 0);
        empty_board_attacks[ROOK][s1] = rook_attacks(s1, 0);
        empty_board_attacks[QUEEN][s1] = empty_board_attacks[BISHOP][s1] | empty_board_attacks[ROOK][s1];
        for (int s2 = 0; s2 < 64; ++s2) {
            // Unaligned pairs keep these defaults: a path of s2 alone and an empty line.
            path_mask[s1][s2] = square_mask[s2];
            line_mask[s1][s2] = 0;
        }
        for (int s2 = 0; s2 < 64; ++s2) {
            if (empty_board_attacks[BISHOP][s1] & square_mask[s2]) {
                // Two aligned sliders share only their common line, and neither attacks its own
                // square, so both ends are added back.
                line_mask[s1][s2] = (bishop_attacks(s1, 0) & bishop_attacks(s2, 0)) | square_mask[s1] | square_mask[s2];
                // With each end blocking the other, the intersection is the squares strictly
                // between. From a1 (0) to d4 (27) that is 9 and 18, then 27 is added; s1 stays
                // out.
                path_mask[s1][s2] = (bishop_attacks(s1, square_mask[s2]) & bishop_attacks(s2, square_mask[s1])) | square_mask[s2];
            }
            if (empty_board_attacks[ROOK][s1] & square_mask[s2]) {
                line_mask[s1][s2] = (rook_attacks(s1, 0) & rook_attacks(s2, 0)) | square_mask[s1] | square_mask[s2];
                path_mask[s1][s2] = (rook_attacks(s1, square_mask[s2]) & rook_attacks(s2, square_mask[s1])) | square_mask[s2];
            }
        }
    }
}

#if defined(KORVEL_SLIDERS_PEXT)

SliderPext rook_pext;
SliderPext bishop_pext;
std::uint16_t rook_pext_entries[ROOK_PEXT_ENTRIES];
std::uint16_t bishop_pext_entries[BISHOP_PEXT_ENTRIES];

namespace {

void fill_pext_lookup(int type, SliderPext* lookup, std::uint16_t* entries) {
    std::uint16_t* next = entries;
    for (int s = 0; s < 64; ++s) {
        lookup->entries[s] = next;
        Bitboard deposit = sliding_attacks(type, s, 0);
        Bitboard extract = slider_relevance_mask(type, s);
        lookup->deposit_mask[s] = deposit;
        lookup->extract_mask[s] = extract;
        Bitboard b = 0;
        do {
            // A slider attacks at most 14 squares, so the set packed over its empty-board attacks
            // fits 16 bits. The lookups unpack it with the same deposit mask.
            next[_pext_u64(b, extract)] = std::uint16_t(_pext_u64(sliding_attacks(type, s, b), deposit));
            // Steps through every subset of extract and returns to 0 after the last. For binary
            // 1010 the order is 0, 2, 8, 10, 0.
            b = (b - extract) & extract;
        } while (b);
        // Squares use consecutive blocks of two to the number of relevant squares, so the entry
        // array must hold their sum.
        next += Bitboard(1) << popcount(extract);
    }
}

}  // namespace

bool init_bitboard_tables() {
    init_step_tables();
    fill_pext_lookup(ROOK, &rook_pext, rook_pext_entries);
    fill_pext_lookup(BISHOP, &bishop_pext, bishop_pext_entries);
    // Must come after both slider fills, since it calls the table-based attack functions.
    init_line_tables();
    return true;
}

bool init_board_tables_for_build() { return init_bitboard_tables(); }

#elif defined(KORVEL_BUILD_SSE41)
bool init_board_tables_for_build() { return init_bitboard_tables_sse41(); }
#else
bool init_board_tables_for_build() { return init_bitboard_tables_avx2(); }
#endif
