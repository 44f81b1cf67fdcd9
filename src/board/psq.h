// Piece values and piece-square scores, filled once at start-up.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int MIDDLEGAME = 0;
constexpr int ENDGAME = 1;

// [phase][piece code]; black codes hold the same positive values as white.
extern std::int32_t piece_value[2][16];
// Material plus square bonus per piece code and square, white's view.
extern PackedScore psq_table[16][64];
// Per piece code: white codes 2..5 their middlegame value, black codes
// 10..13 the same shifted left by 16 (added to the 32-bit word holding both
// non_pawn_material halves).
extern std::uint32_t npm_increment[16];

extern const PackedScore PAWN_SQUARE_BONUS[64];
extern const PackedScore PIECE_SQUARE_BONUS[7][8][4];

void init_piece_square_scores();
