// Slider tables by magic multiplication and bit counting by 16-bit table.
#include "board/bitboard.h"
#include "board/bitboard_init.h"

std::uint8_t popcount16_table[65536];
SliderMagicLookup rook_magic_lookup;
SliderMagicLookup bishop_magic_lookup;
Bitboard slider_attack_table[SLIDER_TABLE_ENTRIES];

bool init_bitboard_tables_sse41() {
    // Counts bits in pairs, then nibbles, then bytes: i = 0xFFFF gives x1 = 0xAAAA, x2 = 0x4444,
    // x3 = 0x0808 and the entry 16, the largest count, so a byte per entry is enough.
    for (unsigned i = 0; i < 65536; ++i) {
        unsigned x1 = i - ((i >> 1) & 0x5555);
        unsigned x2 = (x1 & 0x3333) + ((x1 >> 2) & 0x3333);
        unsigned x3 = (x2 + (x2 >> 4)) & 0x0F0F;
        popcount16_table[i] = std::uint8_t(((x3 + (x3 << 8)) >> 8) & 0xFF);
    }
    init_step_tables();
    const bool sound = init_magic_slider_lookups(&rook_magic_lookup, &bishop_magic_lookup, slider_attack_table);
    init_line_tables();
    return sound;
}
