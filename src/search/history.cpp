/*
 * Adjusts the move-ordering tables for a move that did well and the captures that did not, and
 * fills the late-move reduction table. The updates read the board to find piece and target, so
 * they must run while the position still stands before the move. History entries change through
 * update_history_entry, whose pull-back term grows with the entry: at e = divisor a positive bonus
 * adds nothing.
 */
#include "search/history.h"

#include <cmath>

#include "search/worker.h"

int reduction_table[REDUCTION_TABLE_SIZE];

void build_reduction_table_for(int workers) {
    // Fewer than one worker counts as one. For one worker the logarithm is 0 and
    // REDUCTION_LOG_FACTOR alone sets the scale.
    double n = std::log(static_cast<double>(workers < 1 ? 1 : workers));
    // Set by hand, since log(0) would be minus infinity. Entry 1 also comes out as 0: li is 0 and
    // so is log(1).
    reduction_table[0] = 0;
    for (int i = 1; i < REDUCTION_TABLE_SIZE; ++i) {
        double li = std::log(static_cast<double>(i));
        double outer = std::log(i + li / 4);
        reduction_table[i] = static_cast<int>((REDUCTION_WORKERS_FACTOR * n + REDUCTION_LOG_FACTOR) * outer);
    }
}

void build_reduction_table() {
    build_reduction_table_for(worker_pool.count);
}

void adjust_continuation_histories(const PlyRecord* rec, int piece, int target, int bonus) {
    static constexpr int BACK[4] = {1, 2, 4, 6};
    // In check only the records 1 and 2 plies back learn; otherwise also those 4 and 6 back, so
    // six records must exist below rec.
    int plies = rec->checkers ? 2 : 4;
    for (int i = 0; i < plies; ++i) {
        const PlyRecord* earlier = rec - BACK[i];
        if (is_real_move(earlier->current_move))
            update_history_entry(earlier->continuation_table[piece][target], bonus, CONTINUATION_DIVISOR);
    }
}

// Capture-history index of a capture or promotion: mover, target, type on the
// target (0 for en passant and a promotion onto an empty square).
static inline std::int16_t& capture_entry(SearchWorker* worker, Move m) {
    const Position* pos = &worker->position;
    int to = move_to(m);
    int mover = pos->board[move_from(m)];
    return worker->capture_history[mover][to][piece_type(pos->board[to])];
}

void adjust_capture_history(SearchWorker* worker, Move best, const Move* captures, int count, int bonus) {
    const Position* pos = &worker->position;
    int kind = move_kind(best);
    bool best_is_capture = (kind == MOVE_KIND_PLAIN && pos->board[move_to(best)] != 0) || kind == MOVE_KIND_PROMOTION ||
                           kind == MOVE_KIND_EN_PASSANT;
    if (best_is_capture)
        update_history_entry(capture_entry(worker, best), bonus, CAPTURE_DIVISOR);
    for (int i = 0; i < count; ++i)
        update_history_entry(capture_entry(worker, captures[i]), -bonus, CAPTURE_DIVISOR);
}

void reward_quiet_cutoff(SearchWorker* worker, PlyRecord* rec, Move move, int bonus, int depth) {
    Position* pos = &worker->position;
    int us = pos->side_to_move;
    int from = move_from(move);
    int to = move_to(move);
    int ft = move_from_to(move);
    int pc = pos->board[from];

    // Skipped when the move is already first, so that it does not fill both slots.
    if (rec->killers[0] != move) {
        rec->killers[1] = rec->killers[0];
        rec->killers[0] = move;
    }
    update_history_entry(worker->from_to_history[us][ft], bonus, FROM_TO_DIVISOR);
    adjust_continuation_histories(rec, pc, to, bonus);
    // The way back is made less attractive: for 12 to 28, slot 796 gets the bonus and slot 28 * 64
    // + 12 = 1804 its negative. Pawns cannot move back.
    if (piece_type(pc) != PAWN)
        update_history_entry(worker->from_to_history[us][to * 64 + from], -bonus, FROM_TO_DIVISOR);
    const PlyRecord* prev = rec - 1;
    if (is_real_move(prev->current_move)) {
        // The piece that made the previous move now stands on its target, so the board there gives
        // the row.
        int prev_to = move_to(prev->current_move);
        worker->counter_moves[pos->board[prev_to]][prev_to] = move;
    }
    if (depth >= NEAR_ROOT_CUTOFF_DEPTH && rec->ply <= NEAR_ROOT_CUTOFF_LAST_PLY)
        update_history_entry(worker->near_root_history[rec->ply][ft], history_bonus(depth - NEAR_ROOT_CUTOFF_BONUS_CUT),
                             NEAR_ROOT_DIVISOR);
}
