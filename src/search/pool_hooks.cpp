#include "search/pool_hooks.h"

#include "evaluation/network/network.h"
#include "frontend/book.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/limits.h"
#include "search/time_plan.h"
#include "tablebases/tablebases.h"

// Each HOOK(owner) body is filled by that owner with the call named in its
// comment once the function is on main.

void hook_book_open(int which, const char* path) { book_open(which ? &second_book : &first_book, path); }
void hook_set_book_depth(int depth) { set_book_depth(depth); }
void hook_set_best_book_move(bool best) { set_best_book_move(best); }

void hook_tb_set_path(const char* path) { tb_set_path(path); }
void hook_tb_unload_all() { tb_unload_all(); }

void hook_nnue_load_network() { nnue_load_network(); }

void hook_lead_worker_search() { lead_worker_search(); }
void hook_run_iterative_deepening(SearchWorker* worker) { run_iterative_deepening(worker); }
void hook_build_reduction_table() { build_reduction_table(); }
void hook_reset_lead_memory() {
    clock_plan.nodes_budget = 0;
    lead_memo.last_search_score = SCORE_INFINITE;
    lead_memo.last_time_factor = 1.0;
}
