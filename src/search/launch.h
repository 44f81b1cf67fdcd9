// Starting a search: the launch from the command loop and the lead worker's
// procedure around the iterative deepening of all workers.
#pragma once

#include "board/position.h"

// Starts a search of `position` under go_limits (pondering if `ponder`) and
// returns while the workers run. A book move (MOVE_NONE for none) that is
// among the root moves is played without a search.
void launch_search(Position* position, bool ponder, Move book_move);
// The lead worker's whole search: the book move, the other workers' start,
// its own iterative deepening, the wait for the others, the choice of the
// line played and the bestmove report.
void lead_worker_search();

// Index of the worker whose line is played, by the best-line vote over the
// given line-0 scores, moves and finished depths of `count` workers.
int vote_best_worker(const int* scores, const Move* moves, const int* depths, int count);
