/*
 * Clears the search's memory in place, keeping the tables and worker blocks allocated, and refuses
 * while a search could still be using them.
 */
#include "search/new_game.h"

#include <cstring>

#include "search/limits.h"
#include "search/time_plan.h"
#include "tablebases/tablebases.h"
#include "search/transposition_table.h"
#include "search/worker.h"

bool reset_search_memory() {
    if (transposition_table.clusters == nullptr || search_still_running()) return false;
    clock_plan.nodes_budget = 0;
    wipe_hash_table();
    for (int i = 0; i < continuation_blocks.capacity; ++i) {
        WorkerContinuationBlock* block = continuation_blocks.blocks[i];
        // The loop runs over the capacity, which may include slots without a block.
        if (block == nullptr) continue;
        std::memset(block, 0, sizeof(WorkerContinuationBlock));
        // The memset wipes the sentinels too, so they have to be written again afterwards.
        fill_continuation_sentinels(block);
    }
    for (int i = 0; i < worker_pool.count; ++i) {
        SearchWorker* w = worker_pool.workers[i];
        std::memset(w->counter_moves, 0, COUNTER_MOVES_BYTES);
        std::memset(w->from_to_history, 0, FROM_TO_HISTORY_BYTES);
        std::memset(w->capture_history, 0, CAPTURE_HISTORY_BYTES);
        std::memset(w->near_root_history, 0, NEAR_ROOT_HISTORY_BYTES);
    }
    tb_unload_all();
    // Puts back the value lead_memo starts the program with.
    lead_memo.last_search_score = SCORE_INFINITE;
    lead_memo.last_time_factor = 1.0;
    return true;
}
