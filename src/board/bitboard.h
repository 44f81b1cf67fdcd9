// Bitboard tables filled once at start-up, bit counting and slider lookups.
//
// Slider attacks: the vnni and avx512 builds use bit extract/deposit tables
// (SliderPext); the sse41 and avx2 builds use fixed-shift magic
// multiplication into one shared table (see board/slider_magic.h). The sse41
// build also counts bits through a table of 16-bit counts. Every build
// returns the same sets.
//
// Start-up: init_board_tables() (board/start_up.h) fills the piece-square
// scores, then this build's tables (init_board_tables_for_build() picks
// init_bitboard_tables, init_bitboard_tables_sse41 or
// init_bitboard_tables_avx2), then the hash keys.
// A table fill returns false when the built-in slider constants do not fill
// a sound table; nothing that uses the tables may run then.
#pragma once

#include <cstdint>

#include "board/slider_magic.h"
#include "board/types.h"

#if defined(KORVEL_BUILD_VNNI) || defined(KORVEL_BUILD_AVX512)
#define KORVEL_SLIDERS_PEXT 1
#include <immintrin.h>
#elif defined(KORVEL_BUILD_SSE41) || defined(KORVEL_BUILD_AVX2)
#define KORVEL_SLIDERS_MAGIC 1
#else
#error "exactly one KORVEL_BUILD_* macro must be defined"
#endif

extern Bitboard square_mask[64];
extern Bitboard rank_mask[8];
extern Bitboard file_mask[8];
extern Bitboard ranks_ahead_mask[2][8];
extern Bitboard file_ahead_mask[2][64];
extern Bitboard pawn_attack_zone[2][64];
extern Bitboard passed_pawn_zone[2][64];
extern std::uint8_t king_distance[64][64];
extern Bitboard distance_ring_mask[64][8];
extern Bitboard pawn_attack_mask[2][64];
extern Bitboard empty_board_attacks[7][64];
extern Bitboard line_mask[64][64];
extern Bitboard path_mask[64][64];

// Plain ray walk (the reference for every slider table): attacks of a rook
// (ROOK) or bishop (BISHOP) from s with occupancy occ, each ray including its
// first occupied square.
Bitboard sliding_attacks(int type, int s, Bitboard occ);

// Relevance mask of a slider on s: its empty-board attacks without the edge
// squares that cannot change the result.
Bitboard slider_relevance_mask(int type, int s);

#if defined(KORVEL_SLIDERS_PEXT)

struct SliderPext {
    const std::uint16_t* entries[64];
    Bitboard deposit_mask[64];
    Bitboard extract_mask[64];
};
constexpr int ROOK_PEXT_ENTRIES = 102400;
constexpr int BISHOP_PEXT_ENTRIES = 5248;
extern SliderPext rook_pext;
extern SliderPext bishop_pext;
extern std::uint16_t rook_pext_entries[ROOK_PEXT_ENTRIES];
extern std::uint16_t bishop_pext_entries[BISHOP_PEXT_ENTRIES];

bool init_bitboard_tables();

inline Bitboard rook_attacks(int s, Bitboard occupied) {
    return _pdep_u64(rook_pext.entries[s][_pext_u64(occupied, rook_pext.extract_mask[s])], rook_pext.deposit_mask[s]);
}
inline Bitboard bishop_attacks(int s, Bitboard occupied) {
    return _pdep_u64(bishop_pext.entries[s][_pext_u64(occupied, bishop_pext.extract_mask[s])],
                     bishop_pext.deposit_mask[s]);
}
inline int popcount(Bitboard b) { return int(_mm_popcnt_u64(b)); }

#else  // magic sliders

extern SliderMagicLookup rook_magic_lookup;
extern SliderMagicLookup bishop_magic_lookup;
extern Bitboard slider_attack_table[SLIDER_TABLE_ENTRIES];

inline Bitboard rook_attacks(int s, Bitboard occupied) {
    return rook_magic_lookup
        .entries[s][((occupied & rook_magic_lookup.mask[s]) * rook_magic_lookup.magic[s]) >> ROOK_MAGIC_SHIFT];
}
inline Bitboard bishop_attacks(int s, Bitboard occupied) {
    return bishop_magic_lookup
        .entries[s][((occupied & bishop_magic_lookup.mask[s]) * bishop_magic_lookup.magic[s]) >> BISHOP_MAGIC_SHIFT];
}

#if defined(KORVEL_BUILD_SSE41)
extern std::uint8_t popcount16_table[65536];
bool init_bitboard_tables_sse41();
inline int popcount(Bitboard b) {
    return popcount16_table[b & 0xFFFF] + popcount16_table[(b >> 16) & 0xFFFF] + popcount16_table[(b >> 32) & 0xFFFF] +
           popcount16_table[b >> 48];
}
#else
bool init_bitboard_tables_avx2();
inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
#endif

#endif

// No build has BMI1's tzcnt, whose result for an empty set is 64 by itself.
inline int lowest_square(Bitboard b) { return b ? __builtin_ctzll(b) : NO_SQUARE; }

inline Bitboard queen_attacks(int s, Bitboard occupied) { return rook_attacks(s, occupied) | bishop_attacks(s, occupied); }

// Lowest square of a non-empty set, removed from the set.
inline int pop_lowest_square(Bitboard& b) {
    int s = __builtin_ctzll(b);
    b &= b - 1;
    return s;
}

inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

// The build's table fill (calls init_bitboard_tables, _sse41 or _avx2).
bool init_board_tables_for_build();
