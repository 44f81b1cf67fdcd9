// The alpha-beta and quiescence searches of one worker.
#pragma once

#include "board/position.h"

struct SearchWorker;

int alphabeta_zero_window(SearchWorker* worker, PlyRecord* rec, int alpha, int depth, bool cut_node);
int alphabeta_full_window(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth);

int quiesce_zero_window(SearchWorker* worker, PlyRecord* rec, int alpha, int depth);
int quiesce_zero_window_evasions(SearchWorker* worker, PlyRecord* rec, int alpha, int depth);
int quiesce_full_window(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth);
int quiesce_full_window_evasions(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth);

// +1 or -1 by the parity of the worker's node counter.
int draw_value(const SearchWorker* worker);
