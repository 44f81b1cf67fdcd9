// Slider tables by magic multiplication (no bit extract in this build).
#include "board/bitboard.h"
#include "board/bitboard_init.h"

SliderMagicLookup rook_magic_lookup;
SliderMagicLookup bishop_magic_lookup;
Bitboard slider_attack_table[SLIDER_TABLE_ENTRIES];

bool init_bitboard_tables_avx2() {
    init_step_tables();
    const bool sound = init_magic_slider_lookups(&rook_magic_lookup, &bishop_magic_lookup, slider_attack_table);
    init_line_tables();
    return sound;
}
