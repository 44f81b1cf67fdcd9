// Pseudo-legality, legality and check detection of moves.
#pragma once

#include "board/position.h"

// Any 16-bit word: could the generators have produced it here (and, in
// check, does it address the check)?
bool move_is_pseudo_legal(const Position* pos, Move m);
// Pseudo-legal m: does it leave our king safe?
bool move_is_legal(const Position* pos, Move m);
// Legal m: does it check the enemy king? rec is pos->current_record.
bool move_gives_check(const Position* pos, const PlyRecord* rec, Move m);

inline bool move_gives_check_quick(const Position* pos, const PlyRecord* rec, Move m) {
    if (move_kind(m) != MOVE_KIND_PLAIN || (rec->king_blockers[pos->side_to_move ^ 1] & pos->by_colour[pos->side_to_move]))
        return move_gives_check(pos, rec, m);
    return (rec->checking_squares[piece_type(pos->board[move_from(m)])] & square_mask[move_to(m)]) != 0;
}
