// Making and unmaking moves and null moves.
#pragma once

#include "board/position.h"

// Plays a legal move; gives_check must come from move_gives_check(_quick).
// The record after current_record becomes current.
void make_move(Position* pos, Move m, bool gives_check);
// Takes back m; the previous record becomes current.
void unmake_move(Position* pos, Move m);
// Passes the turn (not in check).
void make_null_move(Position* pos);

inline void unmake_null_move(Position* pos) {
    pos->current_record--;
    pos->side_to_move ^= 1;
}
