// Move-ordering knowledge that each worker learns while it searches: the
// history tables, the update rule they all share, the bonus schedule and the
// late-move reduction table.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search_params.h"

struct SearchWorker;

// One continuation sub-table: [piece code of a later move][its target].
using ContinuationSubTable = std::int16_t[16][64];
using ContinuationRow = std::int16_t[64];

// Row types of the per-worker tables; the worker holds pointers to rows so
// that `worker->from_to_history[colour][from_to]` reads naturally.
using CounterMoveRow = Move[64];                  // [16 piece][64 square]
using HistoryRow = std::int16_t[4096];            // from-to and near-root rows
using CaptureHistoryRow = std::int16_t[64][8];    // [16 piece][64][8 captured type]

// Table sizes in bytes, for the allocations of the worker pool.
constexpr std::uint64_t COUNTER_MOVES_BYTES = sizeof(Move) * 16 * 64;
constexpr std::uint64_t FROM_TO_HISTORY_BYTES = sizeof(std::int16_t) * 2 * 4096;
constexpr std::uint64_t NEAR_ROOT_HISTORY_BYTES = sizeof(std::int16_t) * 4 * 4096;
constexpr std::uint64_t CAPTURE_HISTORY_BYTES = sizeof(std::int16_t) * 16 * 64 * 8;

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
