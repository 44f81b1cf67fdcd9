// The alpha-beta and quiescence searches of one worker.
#pragma once

#include "board/position.h"

struct SearchWorker;

// The search of one root line (or of a principal line below it) with the
// window (alpha, beta).
int alphabeta_full_window(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth);

// +1 or -1 by the parity of the worker's node counter.
int draw_value(const SearchWorker* worker);
