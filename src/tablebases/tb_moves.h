// Move making and list placement shared by the probes and the root code.
#pragma once

#include "board/position.h"

// Start of this ply's move list: behind the previous ply's list.
inline ScoredMove* tb_list_start(const Position* pos) { return (pos->current_record - 1)->list_end; }

// Marks this ply as having generated nothing yet.
inline void tb_start_lists(Position* pos) { pos->current_record->list_end = tb_list_start(pos); }

// Plays a legal move; the child's own list starts behind this ply's.
inline void tb_play(Position* pos, Move m) {
    make_move(pos, m, move_gives_check(pos, pos->current_record, m));
    tb_start_lists(pos);
}

// The side to move is checkmated.
inline bool tb_is_mated(Position* pos) {
    if (!pos->current_record->checkers) return false;
    ScoredMove* start = tb_list_start(pos);
    return generate_legal_moves(pos, start) == start;
}
