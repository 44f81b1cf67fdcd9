// Fixed-shift magic slider lookup: one table shared by rooks and bishops,
// per-square windows that may overlap as long as no slot receives two
// different attack sets. Used by the sse41 and avx2 builds; the fill is
// build-independent so that every build can check it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

constexpr int ROOK_MAGIC_SHIFT = 52;
constexpr int BISHOP_MAGIC_SHIFT = 55;

struct SliderMagic {
    std::uint64_t magic;
    std::uint32_t offset;
};


// Per kind, three parallel arrays indexed by square.
struct SliderMagicLookup {
    const Bitboard* entries[64];
    Bitboard magic[64];
    Bitboard mask[64];
};

#include "board/magic_constants.h"  // ROOK_MAGICS, BISHOP_MAGICS, SLIDER_TABLE_ENTRIES

inline Bitboard magic_lookup_attacks(const SliderMagicLookup& lookup, int shift, int s, Bitboard occupied) {
    return lookup.entries[s][((occupied & lookup.mask[s]) * lookup.magic[s]) >> shift];
}

// Fills one kind's lookup and its slots of table (table_size slots, zeroed
// beforehand). Returns false when a slot would receive two different sets
// or lie outside the table; the table is then unusable.
bool fill_magic_lookup(int type, const SliderMagic* magics, SliderMagicLookup* lookup, Bitboard* table,
                       std::size_t table_size);

// Fills both kinds from ROOK_MAGICS / BISHOP_MAGICS into table
// (SLIDER_TABLE_ENTRIES slots); false when a constant set fails the fill.
bool init_magic_slider_lookups(SliderMagicLookup* rook, SliderMagicLookup* bishop, Bitboard* table);
