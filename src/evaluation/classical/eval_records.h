// Per-worker caches of the hand-written evaluation: the material record
// (phase, imbalance, endgame knowledge) and the pawn record (structure score,
// passed pawns, attack spans and the cached king shelters).
//
// Each search worker owns one zero-filled array of each kind:
//   MaterialRecord[MATERIAL_TABLE_SIZE], indexed by material_key >> 51,
//   PawnRecord[PAWN_TABLE_SIZE],         indexed by pawn_key & (PAWN_TABLE_SIZE - 1).
// A zero-filled entry never matches a real key, so calloc'ed memory is a
// valid empty table. Use allocate_material_table / allocate_pawn_table (or
// any zeroed allocation of the sizes below) and free_eval_table to release.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MATERIAL_TABLE_SIZE = 8192;
constexpr int PAWN_TABLE_SIZE = 16384;

struct MaterialRecord {
    std::uint64_t key;
    std::int16_t phase;            // 0 (endgame) .. 128 (middlegame)
    std::int32_t imbalance;        // packed score, white's view
    std::uint8_t value_fn;         // 0 none, 1..10 index into endgame_table
    std::uint8_t value_fn_side;    // strong side passed to the value function
    std::uint8_t scale_fn[2];      // 0 none, 11..20, by colour of the strong side
    std::uint8_t default_scale[2]; // in 64ths, by colour
};

struct PawnRecord {
    std::uint64_t key;
    std::uint64_t passed[2];
    std::uint64_t pawn_attacks[2];
    std::uint64_t attack_span[2];
    std::int32_t king_safety[2];   // packed scores
    std::int32_t score;            // packed score, white minus black
    std::uint8_t king_square[2];   // 64 = not computed
    std::uint8_t castling[2];
    std::uint8_t semi_open[2];
    std::uint8_t pawns_on_colour[2][2];  // [colour][0 light, 1 dark]
    std::uint8_t blocked_count;
    std::uint8_t passed_count;
};

constexpr std::size_t MATERIAL_TABLE_BYTES = sizeof(MaterialRecord) * MATERIAL_TABLE_SIZE;
constexpr std::size_t PAWN_TABLE_BYTES = sizeof(PawnRecord) * PAWN_TABLE_SIZE;

// Zero-filled tables from the heap; null when memory runs out.
MaterialRecord* allocate_material_table();
PawnRecord* allocate_pawn_table();
void free_eval_table(void* table);
