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
