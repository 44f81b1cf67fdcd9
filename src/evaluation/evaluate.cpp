#include "evaluation/evaluate.h"

#include "board/position.h"
#include "evaluation/classical/classical.h"
#include "evaluation/evaluate_entry.h"
#include "evaluation/network/network.h"
#include "search/time_plan.h"
#include "search/worker.h"

std::int32_t eval_mode;

int chess960_corner_bishop_correction(int side_to_move, int a1, int h1, int b2, int g2, int b3, int g3, int b6,
                                      int g6, int b7, int g7, int a8, int h8) {
    int correction = 0;
    if (a1 == W_BISHOP && b2 == W_PAWN)
        correction -= b3 ? 200 : 150;
    if (h1 == W_BISHOP && g2 == W_PAWN)
        correction -= g3 ? 200 : 150;
    if (a8 == B_BISHOP && b7 == B_PAWN)
        correction += b6 ? 200 : 150;
    if (h8 == B_BISHOP && g7 == B_PAWN)
        correction += g6 ? 200 : 150;
    return side_to_move == WHITE ? correction : -correction;
}

int compute_classical_score(const Position* pos) {
    // The position is the first member of its worker record.
    const SearchWorker* worker = reinterpret_cast<const SearchWorker*>(pos);
    return classical_score_with_tables(pos, worker->material_table, worker->pawn_table, worker->contempt);
}

int evaluate_position(Position* pos) {
    return evaluation_entry::evaluate_position_using(
        pos, eval_mode, clock_plan.network_tempo, [pos] { return compute_classical_score(pos); },
        [pos] { return nnue_compute_value(pos); });
}

