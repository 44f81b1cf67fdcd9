/*
 * Fills the evaluation's tables, alone or after the board's; only the board step's result reaches
 * the caller.
 */
#include "evaluation/start_up.h"

#include "board/start_up.h"
#include "evaluation/classical/endgame.h"
#include "evaluation/classical/kpk.h"

void init_evaluation_tables() {
    init_kpk_bitset();
    init_endgame_tables();
}

bool init_engine_tables() {
    const bool sound = init_board_tables();
    init_evaluation_tables();
    return sound;
}
