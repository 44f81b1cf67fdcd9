// Static exchange evaluation and draw detection.
#pragma once

#include "board/position.h"

// Does the exchange started by m on its target win at least threshold?
bool see_at_least(const Position* pos, Move m, int threshold);
// Fifty-move rule (unless checkmate) or repetition within reversible plies.
bool draw_by_rule(Position* pos);
// Can the side to move repeat an earlier position with one move?
bool repetition_reachable(const Position* pos, int ply);
