/*
 * Fills one attack table for rooks and then bishops, storing at each magic slot the attack set of
 * one subset of a square's relevance mask. Since bishops are written into the table the rooks
 * already occupy, a clash between the two kinds is caught as well. A bad slot does not stop the
 * fill; it only turns the result false.
 */
#include "board/slider_magic.h"

#include "board/bitboard.h"

#include <cstdlib>

bool fill_magic_lookup(int type, const SliderMagic* magics, SliderMagicLookup* lookup, Bitboard* table,
                       std::size_t table_size) {
    const int shift = type == ROOK ? ROOK_MAGIC_SHIFT : BISHOP_MAGIC_SHIFT;
    bool sound = true;
    for (int s = 0; s < 64; ++s) {
        Bitboard mask = slider_relevance_mask(type, s);
        lookup->magic[s] = magics[s].magic;
        lookup->mask[s] = mask;
        lookup->entries[s] = table + magics[s].offset;
        Bitboard sub = 0;
        do {
            std::size_t slot = magics[s].offset + std::size_t((sub * magics[s].magic) >> shift);
            Bitboard attacks = sliding_attacks(type, s, sub);
            // A slider always attacks at least one square, so 0 marks a free slot.
            if (slot >= table_size || (table[slot] != 0 && table[slot] != attacks))
                sound = false;
            else
                table[slot] = attacks;
            // Steps to the next subset of mask: for mask 0b101, sub runs 0, 1, 4, 5 and returns to
            // 0, which ends the loop.
            sub = (sub - mask) & mask;
        } while (sub);
    }
    return sound;
}

bool init_magic_slider_lookups(SliderMagicLookup* rook, SliderMagicLookup* bishop, Bitboard* table) {
    for (std::size_t i = 0; i < SLIDER_TABLE_ENTRIES; ++i) table[i] = 0;
    bool sound = fill_magic_lookup(ROOK, ROOK_MAGICS, rook, table, SLIDER_TABLE_ENTRIES);
    return fill_magic_lookup(BISHOP, BISHOP_MAGICS, bishop, table, SLIDER_TABLE_ENTRIES) && sound;
}
