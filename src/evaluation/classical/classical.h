// The hand-written evaluation.
#pragma once

#include <cstdint>

#include "evaluation/classical/eval_records.h"

struct Position;

// Score of the position for the side to move, tempo included. Uses the
// material and pawn tables and the contempt of the worker that owns pos.
int compute_classical_score(const Position* pos);

// The same with the caches and the contempt (packed, white's view) given.
int classical_score_with_tables(const Position* pos, MaterialRecord* material_table, PawnRecord* pawn_table,
                                std::int32_t contempt);

// Winnable adjustment of the two halves by the complexity of the position:
// mg' = mg + sign(mg) * clamp(complexity + 50, -|mg|, 0),
// eg' = eg + sign(eg) * max(complexity, -|eg|).
void winnable_adjust(int* mg, int* eg, int complexity);

// Phase interpolation with the endgame scale factor (in 64ths), every
// division truncating toward zero; a multiple of 16, white's view.
int blend_phases(int mg, int eg, int phase, int scale);
