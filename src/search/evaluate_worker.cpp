// The evaluation of a search worker's position: the evaluation entry with
// the worker's caches and contempt and the tempo of the clock plan.
#include "board/position.h"
#include "evaluation/classical/classical.h"
#include "evaluation/evaluate.h"
#include "evaluation/evaluate_entry.h"
#include "evaluation/network/network.h"
#include "search/time_plan.h"
#include "search/worker.h"

int compute_classical_score(const SearchWorker* worker) {
    return classical_score_with_tables(&worker->position, worker->material_table, worker->pawn_table,
                                       worker->contempt);
}

int evaluate_position(SearchWorker* worker) {
    Position* pos = &worker->position;
    return evaluation_entry::evaluate_position_using(
        pos, eval_mode, clock_plan.network_tempo, [worker] { return compute_classical_score(worker); },
        [pos] { return nnue_compute_value(pos); });
}

