#pragma once
#include <cstddef>
#include <cstdint>

struct SearchWorker;

// Calls from the option table, the pending settings, the worker pool and the
// new-game reset into other subsystems. Each body forwards to its owner's
// function; a body marked HOOK(owner) waits for that owner's code.

// books
void hook_book_open(int which, const char* path);  // 0 first book, 1 second
void hook_set_book_depth(int depth);
void hook_set_best_book_move(bool best);
// tablebases
void hook_tb_set_path(const char* path);
void hook_tb_unload_all();
// network
void hook_nnue_load_network();
// search
void hook_lead_worker_search();
void hook_run_iterative_deepening(SearchWorker* worker);
void hook_build_reduction_table();
void hook_reset_lead_memory();  // nodes budget and the lead's memo (new game)
