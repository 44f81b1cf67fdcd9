// Move-ordering knowledge that each worker learns while it searches: the
// history tables, the update rule they all share, the bonus schedule and the
// late-move reduction table.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search_params.h"

struct SearchWorker;

// The shapes of the history tables, each written here once. Rows are by
// piece code (16) and target square (64), by from-to slot (origin * 64 +
// target) or by captured piece type (8 slots).
constexpr int PIECE_CODE_SLOTS = 16;
constexpr int SQUARE_SLOTS = 64;
constexpr int FROM_TO_SLOTS = SQUARE_SLOTS * SQUARE_SLOTS;
constexpr int PIECE_TYPE_SLOTS = 8;
// Rows of the near-root history: one per ply from the root up to this many.
constexpr int NEAR_ROOT_PLIES = 4;

// One continuation sub-table: [piece code of a later move][its target].
using ContinuationRow = std::int16_t[SQUARE_SLOTS];
using ContinuationSubTable = ContinuationRow[PIECE_CODE_SLOTS];

// Row types of the per-worker tables; the worker holds pointers to rows so
// that `worker->from_to_history[colour][from_to]` reads naturally.
using CounterMoveRow = Move[SQUARE_SLOTS];                              // [piece][square]
using HistoryRow = std::int16_t[FROM_TO_SLOTS];                        // from-to and near-root rows
using CaptureHistoryRow = std::int16_t[SQUARE_SLOTS][PIECE_TYPE_SLOTS];  // [piece][square][captured type]

// Table sizes in bytes, for the allocations of the worker pool.
constexpr std::uint64_t COUNTER_MOVES_BYTES = sizeof(CounterMoveRow) * PIECE_CODE_SLOTS;
constexpr std::uint64_t FROM_TO_HISTORY_BYTES = sizeof(HistoryRow) * 2;  // by colour
constexpr std::uint64_t NEAR_ROOT_HISTORY_BYTES = sizeof(HistoryRow) * NEAR_ROOT_PLIES;
constexpr std::uint64_t CAPTURE_HISTORY_BYTES = sizeof(CaptureHistoryRow) * PIECE_CODE_SLOTS;

constexpr int REDUCTION_TABLE_SIZE = 256;
extern int reduction_table[REDUCTION_TABLE_SIZE];

// Refills reduction_table for the current worker count.
void build_reduction_table();
// The same for an explicit worker count (used by build_reduction_table).
void build_reduction_table_for(int workers);

inline void update_history_entry(std::int16_t& entry, int bonus, int divisor) {
    int e = entry;
    int magnitude = bonus < 0 ? -bonus : bonus;
    entry = static_cast<std::int16_t>(e + bonus - (e * magnitude) / divisor);
}

inline int history_bonus(int d) {
    if (d > HISTORY_BONUS_LAST_DEPTH) return HISTORY_BONUS_DEEP;
    return HISTORY_BONUS_SQUARE * d * d + HISTORY_BONUS_LINEAR * d - HISTORY_BONUS_OFFSET;
}

// A real move has origin != target (0 and the null move 65 do not).
inline bool is_real_move(Move m) {
    return move_from(m) != move_to(m);
}

void adjust_continuation_histories(const PlyRecord* rec, int piece, int target, int bonus);
void adjust_capture_history(SearchWorker* worker, Move best, const Move* captures, int count, int bonus);
void reward_quiet_cutoff(SearchWorker* worker, PlyRecord* rec, Move move, int bonus, int depth);
