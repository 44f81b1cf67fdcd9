#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "board/position.h"
#include "board/types.h"
#include "evaluation/classical/eval_records.h"
#include "search/history.h"
#include "system/events.h"
#include "system/threads.h"

struct RootLineTable;

// [in check][capture][piece][target] sub-tables, each [piece][target].
using WorkerContinuationBlock = ContinuationSubTable[2][2][PIECE_CODE_SLOTS][SQUARE_SLOTS];

constexpr int MAX_WORKERS = 512;
constexpr int WORKER_STACK_RECORDS = 356;
constexpr int WORKER_MOVE_BUFFER_ENTRIES = MAX_PSEUDO_MOVES * (PLY_LIMIT + 4);  // every ply of the deepest line fits

constexpr std::uint32_t WORKER_ACTION_IDLE = 0;
constexpr std::uint32_t WORKER_ACTION_SEARCH = 1;
constexpr std::uint32_t WORKER_ACTION_CLEAR_HASH_SLICE = 2;
constexpr std::uint32_t WORKER_ACTION_EXIT = 3;
constexpr std::uint32_t WORKER_ACTION_WAKE = 4;  // never stored: only sets the start event

// One search thread's record, its position first. Fields that other threads
// read while the worker runs are relaxed atomics.
struct SearchWorker {
    Position position;  // holds the worker's node counter
    ScoredMove* move_buffer;
    RootLineTable* root_lines;
    PlyRecord* stack_base;
    RelaxedCounter tb_hits;
    int line_index;
    int line_group_end;
    int sel_depth;
    int null_verify_ply;
    std::uint8_t null_verify_side;
    int iteration_depth;
    int finished_depth;
    PackedScore contempt;
    int aspiration_fail_highs;
    CounterMoveRow* counter_moves;        // [piece][square]
    HistoryRow* from_to_history;          // [colour][from * 64 + to]
    HistoryRow* near_root_history;        // [ply][from * 64 + to]
    CaptureHistoryRow* capture_history;   // [piece][target][captured type]
    PawnRecord* pawn_table;
    MaterialRecord* material_table;
    WorkerContinuationBlock* continuation_block;  // owned by continuation_blocks
    std::atomic<std::uint64_t> best_move_switches;
    std::atomic<std::uint8_t> poll_reset_pending;
    int nodes_until_poll;
    std::atomic<std::uint32_t> action;
    int index;
    SystemThread thread;
    AutoResetEvent start_event;
    DoneState done_event;  // raised after every action, lowered by signal_worker
    void* stack_allocation;
};

struct WorkerPool {
    SearchWorker* workers[MAX_WORKERS];
    int count;
    AutoResetEvent ready_event;
    std::atomic<std::uint8_t> searching;
    std::atomic<std::uint8_t> sleeping;  // changed only under search_mutex
    std::atomic<std::uint8_t> stop_on_ponderhit;
    std::atomic<std::uint8_t> pondering;
    std::atomic<std::uint8_t> stop_requested;
    std::atomic<std::uint8_t> increase_depth;
    std::mutex search_mutex;
};

extern WorkerPool worker_pool;

// Per worker index; blocks outlive the pool's shrinking and are reused.
struct ContinuationBlocks {
    WorkerContinuationBlock** blocks;
    int capacity;
};

extern ContinuationBlocks continuation_blocks;

// The pool with its lead; reads the machine's NUMA topology.
void create_worker_pool();
// n workers (0 ends every thread and frees the history blocks). Workers
// started here bind to their NUMA node and allocate there when numa is set;
// to change that for the workers already running, empty the pool first.
void resize_worker_pool(int n, bool numa = false);
void destroy_worker_pool();

void signal_worker(SearchWorker* worker, std::uint32_t action);
void await_worker_done(SearchWorker* worker);
void await_worker_signal(SearchWorker* worker);

std::uint64_t total_nodes();
std::uint64_t total_tb_hits();

// Fills the four sentinel sub-tables of a block ([x][y][0][0]) with -1.
void fill_continuation_sentinels(WorkerContinuationBlock* block);

// True while the lead is still running a search. A search that has ended
// but was not collected yet is collected here (searching is cleared); one
// that was told to stop is waited for, since it is only finishing.
bool search_still_running();
// True while a search was started and the lead has not finished it; no
// side effects (for option callbacks).
bool search_in_progress();

// Score of a search worker's position for the side to move, in
// [-31507, 31507]: the evaluation in use, with the worker's caches and
// contempt and the tempo of the clock plan.
int evaluate_position(SearchWorker* worker);
// The hand-written evaluation alone, tempo included, with the worker's
// material and pawn tables and contempt.
int compute_classical_score(const SearchWorker* worker);
