// Iterative deepening of every worker, the lead's search reports and the
// ordering of root lines.
#pragma once

#include "search/limits.h"

struct SearchWorker;

void run_iterative_deepening(SearchWorker* worker);
void report_principal_lines(SearchWorker* worker, int depth, int alpha, int beta);
void sort_root_lines(RootLine* lines, int count);

// Search launch and the lead's procedure.
void launch_search(Position* position, bool ponder);
void lead_worker_search();

// Index of the worker whose line is played, by the best-line vote over the
// given line-0 scores, moves and finished depths of `count` workers.
int vote_best_worker(const int* scores, const Move* moves, const int* depths, int count);
