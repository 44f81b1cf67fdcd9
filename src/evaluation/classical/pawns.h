// Pawn record: pawn-structure score, passed pawns, attacks and spans, and the
// cached king shelter of each side.
#pragma once

#include <cstdint>

#include "evaluation/classical/eval_records.h"

struct Position;

void pawn_record_compute(const Position* pos, PawnRecord* entry, std::uint64_t key);
std::int32_t king_shelter_white(PawnRecord* entry, const Position* pos, int king_square);
std::int32_t king_shelter_black(PawnRecord* entry, const Position* pos, int king_square);

inline PawnRecord* pawn_probe(PawnRecord* table, const Position* pos, std::uint64_t key) {
    PawnRecord* e = &table[key & (PAWN_TABLE_SIZE - 1)];
    if (e->key != key)
        pawn_record_compute(pos, e, key);
    return e;
}
