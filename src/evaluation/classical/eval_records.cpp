/*
 * Both tables come from calloc, so a single free function releases either kind, and it accepts a
 * null pointer.
 */
#include "evaluation/classical/eval_records.h"

#include <cstdlib>

MaterialRecord* allocate_material_table() {
    return static_cast<MaterialRecord*>(std::calloc(MATERIAL_TABLE_SIZE, sizeof(MaterialRecord)));
}

PawnRecord* allocate_pawn_table() {
    return static_cast<PawnRecord*>(std::calloc(PAWN_TABLE_SIZE, sizeof(PawnRecord)));
}

void free_eval_table(void* table) {
    std::free(table);
}
