// Move generators. Each writes the move word of one ScoredMove per move at
// list, in a fixed order (ascending squares), and returns the new list end.
#pragma once

#include "board/position.h"

// Not in check: captures, en passant, queen promotions, checking knight promotions.
ScoredMove* generate_capture_moves(const Position* pos, ScoredMove* list);
// Not in check: non-captures, under-promotions, castling.
ScoredMove* generate_quiet_moves(const Position* pos, ScoredMove* list);
// In check: moves that may resolve the check.
ScoredMove* generate_evasion_moves(const Position* pos, ScoredMove* list);
// Not in check: non-captures giving check directly or by discovery
// (no promotions, no castling).
ScoredMove* generate_quiet_check_moves(const Position* pos, ScoredMove* list);
// Not in check: every pseudo-legal move.
ScoredMove* generate_non_evasion_moves(const Position* pos, ScoredMove* list);
// Every legal move (room for MAX_MOVES entries needed).
ScoredMove* generate_legal_moves(const Position* pos, ScoredMove* list);

// In check from one piece, with target the squares between king and checker
// and the checker's square, and an en passant square set: whether the en
// passant capture can end the check. It must take the checker (the pawn that
// made the double step) or land on target, and a check along the line
// through the square that pawn started from is never ended by it. Then only
// a slider behind the removed pawns can still attack the king, as when not
// in check.
inline bool en_passant_may_evade(const Position* pos, Bitboard target) {
    const PlyRecord* r = pos->current_record;
    const int ep = r->en_passant_square;
    const int forward = pos->side_to_move == WHITE ? 8 : -8;
    return !(target & square_mask[ep + forward]) &&
           ((r->checkers & square_mask[ep - forward]) || (target & square_mask[ep]));
}
