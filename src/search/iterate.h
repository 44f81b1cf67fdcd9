// Iterative deepening of every worker, the lead's search reports and the
// ordering of root lines.
#pragma once

#include "search/limits.h"

struct SearchWorker;

void run_iterative_deepening(SearchWorker* worker);
void report_principal_lines(SearchWorker* worker, int depth, int alpha, int beta);
void sort_root_lines(RootLine* lines, int count);
