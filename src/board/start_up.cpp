/*
 * Runs the three fills in turn; hash keys are built even after an unsound slider fill.
 */
#include "board/start_up.h"

#include "board/bitboard.h"
#include "board/psq.h"
#include "board/zobrist.h"

bool init_board_tables() {
    init_piece_square_scores();
    const bool sound = init_board_tables_for_build();
    init_zobrist_keys();
    return sound;
}
