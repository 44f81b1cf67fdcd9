// Material record: game phase, quadratic imbalance and the endgame knowledge
// that applies to the material on the board.
#pragma once

#include <cstdint>

#include "evaluation/classical/eval_records.h"

struct Position;

void material_record_compute(const Position* pos, MaterialRecord* entry, std::uint64_t key);

inline MaterialRecord* material_probe(MaterialRecord* table, const Position* pos, std::uint64_t key) {
    MaterialRecord* e = &table[key >> 51];
    if (e->key != key)
        material_record_compute(pos, e, key);
    return e;
}
