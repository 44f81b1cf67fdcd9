// The hand-written evaluation.
#pragma once

#include <cstdint>

#include "evaluation/classical/eval_records.h"

struct Position;

// Score of the position for the side to move, tempo included, with the
// caches and the contempt (packed, white's view) given. A search worker's
// position is scored with its own by compute_classical_score (search/worker.h).
int classical_score_with_tables(const Position* pos, MaterialRecord* material_table, PawnRecord* pawn_table,
                                std::int32_t contempt);

// The term groups of one full evaluation (no lazy exit, space whatever the
// material), each packed and from its own side's view; pieces without their
// mobility, shelter = the cached pawn shelter inside the king term.
struct ClassicalTerms {
    std::int32_t pieces[2][7];  // [colour][KNIGHT..QUEEN]
    std::int32_t mobility[2];
    std::int32_t shelter[2];
    std::int32_t king[2];
    std::int32_t passed[2];
    std::int32_t threats[2];
    std::int32_t space[2];
};
void classical_terms(const Position* pos, MaterialRecord* material_table, PawnRecord* pawn_table,
                     ClassicalTerms* out);

// The king term of one side from its shelter and its king danger: the
// shelter minus (danger^2 / 4096, danger / 16) when the danger exceeds 100,
// minus the pawnless-flank penalty, minus (8 x flank attack, 0). The
// middlegame half saturates at the lowest 16-bit value: above a danger of
// 11,585 the squared penalty alone no longer fits in it, and wrapping would
// turn the penalty into a bonus.
std::int32_t king_term_value(std::int32_t shelter, int danger, bool pawnless_flank, int flank_attack);

// Scale factor of the endgame half (in 64ths) with the given strong side:
// the material record's scaling function or default scale, and the general
// rules when that gives 64.
int endgame_scale_factor(const Position* pos, const MaterialRecord* me, const PawnRecord* pe, int strong);

// Winnable adjustment of the two halves by the complexity of the position:
// mg' = mg + sign(mg) * clamp(complexity + 50, -|mg|, 0),
// eg' = eg + sign(eg) * max(complexity, -|eg|).
void winnable_adjust(int* mg, int* eg, int complexity);

// Phase interpolation with the endgame scale factor (in 64ths), every
// division truncating toward zero; a multiple of 16, white's view.
int blend_phases(int mg, int eg, int phase, int scale);
