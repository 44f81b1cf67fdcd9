/*
 * Runs the search threads. Each thread builds its own record, publishes it in worker_pool and then
 * loops: it waits on start_event, runs the action stored for it and raises done_event. Control
 * passes from signal_worker through worker_main_loop to await_worker_done. Workers are started one
 * at a time, with the starter waiting on ready_event, so no two new threads touch the shared
 * arrays at once. Continuation blocks are kept per index outside the records and last until the
 * pool is resized to 0.
 */
#include "search/worker.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "search/history.h"
#include "search/iterate.h"
#include "search/launch.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/transposition_table.h"
#include "system/fatal.h"
#include "system/numa.h"

WorkerPool worker_pool;
ContinuationBlocks continuation_blocks;

namespace {

// Whether each block of continuation_blocks came from node-local memory.
std::uint8_t* continuation_block_numa = nullptr;
// Whether the live worker of each index allocated its tables node-locally.
std::uint8_t worker_numa[MAX_WORKERS];
// Whether the workers that resize_worker_pool starts bind to their nodes.
bool start_numa_workers = false;

// The extra 63 bytes leave room to move the start up to a multiple of 64 without losing a record
// at the end.
constexpr std::size_t STACK_BYTES = sizeof(PlyRecord) * WORKER_STACK_RECORDS + 63;
constexpr std::size_t MOVE_BUFFER_BYTES = sizeof(ScoredMove) * WORKER_MOVE_BUFFER_ENTRIES;

// Never returns null: a failed allocation is reported under the worker's index and ends the
// process, so callers use the result unchecked.
void* allocate_zeroed(std::size_t bytes, bool numa, int index) {
    void* memory = numa ? numa_alloc_local(bytes) : std::calloc(1, bytes);
    if (memory == nullptr) {
        report_worker_failure(index, WORKER_FAILURE_MEMORY);
        fatal_exit();
    }
    return memory;
}

// bytes and numa must be the values the memory was allocated with, because a node-local region is
// unmapped by its length and the two allocators cannot free each other's memory.
void release(void* memory, std::size_t bytes, bool numa) {
    if (memory == nullptr) return;
    if (numa)
        numa_free_local(memory, bytes);
    else
        std::free(memory);
}

void prepare_continuation_block(int index, bool numa) {
    if (index >= continuation_blocks.capacity) {
        // Growing past the index in one go spares a reallocation per worker: index 0 gives 16
        // slots, index 16 gives 32. Only the pointer array may move; the blocks stay put, so
        // running workers keep valid continuation_block pointers.
        const int capacity = index + 16;
        auto* blocks = static_cast<WorkerContinuationBlock**>(
            std::realloc(continuation_blocks.blocks, sizeof(WorkerContinuationBlock*) * capacity));
        auto* flags = static_cast<std::uint8_t*>(std::realloc(continuation_block_numa, capacity));
        if (blocks == nullptr || flags == nullptr) {
            report_worker_failure(index, WORKER_FAILURE_MEMORY);
            fatal_exit();
        }
        // realloc leaves the added tail uninitialised, and the null test below decides whether a
        // block still has to be made.
        for (int i = continuation_blocks.capacity; i < capacity; ++i) {
            blocks[i] = nullptr;
            flags[i] = 0;
        }
        continuation_blocks.blocks = blocks;
        continuation_block_numa = flags;
        continuation_blocks.capacity = capacity;
    }
    if (continuation_blocks.blocks[index] == nullptr) {
        auto* block = static_cast<WorkerContinuationBlock*>(
            allocate_zeroed(sizeof(WorkerContinuationBlock), numa, index));
        fill_continuation_sentinels(block);
        continuation_blocks.blocks[index] = block;
        // Recorded per block and not per worker: a block made node-locally may later serve a
        // worker of the same index that was started without NUMA, and must still be freed the way
        // it was allocated.
        continuation_block_numa[index] = numa;
    }
}

// Runs on the new thread: everything the worker owns is allocated here, so
// that with NUMA binding its pages come from the worker's own node.
SearchWorker* build_worker(int index) {
    const bool numa = start_numa_workers;
    if (numa) {
        // Binding comes before the first allocation, since the node is decided by the thread that
        // first touches the pages. A refused binding is only reported; the worker carries on.
        const NumaBinding binding = numa_bind_thread(index);
        report_thread_binding(index, binding.slot, binding.error_code);
    }
    prepare_continuation_block(index, numa);

    // The record is constructed inside memory obtained separately, which is why free_worker calls
    // the destructor by hand before releasing it.
    SearchWorker* w = new (allocate_zeroed(sizeof(SearchWorker), numa, index)) SearchWorker();
    w->pawn_table = static_cast<PawnRecord*>(allocate_zeroed(PAWN_TABLE_BYTES, numa, index));
    w->material_table = static_cast<MaterialRecord*>(allocate_zeroed(MATERIAL_TABLE_BYTES, numa, index));
    w->counter_moves = static_cast<CounterMoveRow*>(allocate_zeroed(COUNTER_MOVES_BYTES, numa, index));
    w->from_to_history = static_cast<HistoryRow*>(allocate_zeroed(FROM_TO_HISTORY_BYTES, numa, index));
    w->capture_history = static_cast<CaptureHistoryRow*>(allocate_zeroed(CAPTURE_HISTORY_BYTES, numa, index));
    w->near_root_history = static_cast<HistoryRow*>(allocate_zeroed(NEAR_ROOT_HISTORY_BYTES, numa, index));
    w->root_lines = static_cast<RootLineTable*>(allocate_zeroed(sizeof(RootLineTable), numa, index));
    w->stack_allocation = allocate_zeroed(STACK_BYTES, numa, index);
    w->move_buffer = static_cast<ScoredMove*>(allocate_zeroed(MOVE_BUFFER_BYTES, numa, index));

    w->index = index;
    // Rounds up to the next multiple of 64: an allocation at 0x1010 gives a stack_base of 0x1040.
    // Only stack_allocation may be passed to release.
    w->stack_base = reinterpret_cast<PlyRecord*>(
        (reinterpret_cast<std::uintptr_t>(w->stack_allocation) + 63) & ~std::uintptr_t(63));
    w->continuation_block = continuation_blocks.blocks[index];
    w->poll_reset_pending.exchange(0);
    w->nodes_until_poll = 0;
    w->sel_depth = 0;
    worker_numa[index] = numa;
    return w;
}

// Needs a thread that has already been joined. The NUMA flag is read first because the index lives
// in the record being freed. The continuation block is left alone, as continuation_blocks owns it.
void free_worker(SearchWorker* w) {
    const bool numa = worker_numa[w->index] != 0;
    release(w->move_buffer, MOVE_BUFFER_BYTES, numa);
    release(w->stack_allocation, STACK_BYTES, numa);
    release(w->root_lines, sizeof(RootLineTable), numa);
    release(w->near_root_history, NEAR_ROOT_HISTORY_BYTES, numa);
    release(w->capture_history, CAPTURE_HISTORY_BYTES, numa);
    release(w->from_to_history, FROM_TO_HISTORY_BYTES, numa);
    release(w->counter_moves, COUNTER_MOVES_BYTES, numa);
    release(w->material_table, MATERIAL_TABLE_BYTES, numa);
    release(w->pawn_table, PAWN_TABLE_BYTES, numa);
    w->~SearchWorker();
    release(w, sizeof(SearchWorker), numa);
}

void* worker_main_loop(void* argument) {
    // The index travels by value inside the pointer, so nothing of the caller has to outlive the
    // thread start.
    const int index = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
    SearchWorker* w = build_worker(index);
    // The record must be in the array before ready_event is set, because start_worker reads it as
    // soon as it wakes.
    worker_pool.workers[index] = w;
    event_set(&worker_pool.ready_event);

    for (;;) {
        event_wait(&w->start_event);
        const std::uint32_t action = w->action.load(std::memory_order_relaxed);
        // Leaves without raising done_event; whoever asks for the exit waits with thread_join
        // instead.
        if (action == WORKER_ACTION_EXIT) return nullptr;
        // A stray wake-up of an idle worker (a wake meant for a lead that had
        // already finished) starts nothing.
        if (action == WORKER_ACTION_IDLE) continue;
        if (action == WORKER_ACTION_CLEAR_HASH_SLICE)
            wipe_hash_slice(index);
        else if (index == 0)
            lead_worker_search();
        else
            run_iterative_deepening(w);
        // IDLE is stored before done is raised. In the other order, a caller woken by done could
        // store its next action and have it overwritten with IDLE, and that job would never run.
        w->action.store(WORKER_ACTION_IDLE, std::memory_order_relaxed);
        done_state_raise(&w->done_event);
    }
}

// Starts the thread of worker `index` and waits until it has published its record.
void start_worker(int index) {
    SystemThread thread;
    if (!thread_start(&thread, worker_main_loop, reinterpret_cast<void*>(static_cast<std::intptr_t>(index)))) {
        report_worker_failure(index, WORKER_FAILURE_THREAD);
        fatal_exit();
    }
    event_wait(&worker_pool.ready_event);
    // The handle can be stored only now, as the record that holds it is created by the new thread
    // itself.
    worker_pool.workers[index]->thread = thread;
}

}  // namespace

// Touches 2 * 2 * 16 * 64 = 4096 entries; the rest of a new block keeps its zeros.
void fill_continuation_sentinels(WorkerContinuationBlock* block) {
    for (int check = 0; check < 2; ++check)
        for (int capture = 0; capture < 2; ++capture)
            for (int piece = 0; piece < 16; ++piece)
                for (int square = 0; square < 64; ++square) (*block)[check][capture][0][0][piece][square] = -1;
}

void create_worker_pool() {
    // Only the topology is wanted here: whether workers bind is said to
    // each resize.
    std::uint8_t requested_numa = 0, applied_numa = 0;
    discover_numa_nodes(requested_numa, applied_numa);
    start_numa_workers = false;
    worker_pool.count = 1;
    start_worker(0);
}

void resize_worker_pool(int n, bool numa) {
    // Set before any thread starts, because build_worker reads it on the new thread. Workers
    // already running keep the setting they were built with.
    start_numa_workers = numa;
    if (n < 0) n = 0;
    if (n > MAX_WORKERS) n = MAX_WORKERS;
    while (worker_pool.count < n) {
        ++worker_pool.count;
        start_worker(worker_pool.count - 1);
    }
    while (worker_pool.count > n) {
        // The count drops first, so loops bounded by it no longer reach the record about to be
        // freed. The highest index goes first, which keeps the live workers at 0 to count - 1.
        --worker_pool.count;
        SearchWorker* w = worker_pool.workers[worker_pool.count];
        // The worker must be idle here: one still busy would store IDLE after its job and so
        // overwrite EXIT, and the join would not return.
        w->action.store(WORKER_ACTION_EXIT, std::memory_order_relaxed);
        event_set(&w->start_event);
        thread_join(&w->thread);
        free_worker(w);
        worker_pool.workers[worker_pool.count] = nullptr;
    }
    build_reduction_table();
    if (n == 0) {
        // By now every thread has been joined, so no worker still points into a block. Slots that
        // never got a block are null and are skipped by release.
        for (int i = 0; i < continuation_blocks.capacity; ++i)
            release(continuation_blocks.blocks[i], sizeof(WorkerContinuationBlock), continuation_block_numa[i]);
        std::free(continuation_blocks.blocks);
        std::free(continuation_block_numa);
        // Back to the empty state, so that a later resize allocates the arrays afresh.
        continuation_blocks.blocks = nullptr;
        continuation_block_numa = nullptr;
        continuation_blocks.capacity = 0;
        worker_pool.searching.store(0, std::memory_order_relaxed);
    }
}

void destroy_worker_pool() {
    resize_worker_pool(0);
    numa_release();
}

void signal_worker(SearchWorker* worker, std::uint32_t action) {
    if (action != WORKER_ACTION_WAKE) {
        worker->action.store(action, std::memory_order_relaxed);
        // Done is lowered before the start event is set. A quick worker could otherwise raise it
        // first, and lowering it afterwards would leave await_worker_done waiting for a job that
        // has ended.
        done_state_lower(&worker->done_event);
    }
    event_set(&worker->start_event);
}

void await_worker_done(SearchWorker* worker) {
    done_state_wait(&worker->done_event);
    // Collecting the lead is what ends a search for the rest of the program; waiting for another
    // worker leaves the flag alone.
    if (worker->index == 0) worker_pool.searching.store(0, std::memory_order_relaxed);
}

void await_worker_signal(SearchWorker* worker) { event_wait(&worker->start_event); }

std::uint64_t total_nodes() {
    std::uint64_t sum = 0;
    // The counters are read one after another while workers may be running, so the sum is a
    // running figure and not a snapshot of one instant.
    for (int i = 0; i < worker_pool.count; ++i) sum += worker_pool.workers[i]->position.node_count.load();
    return sum;
}

std::uint64_t total_tb_hits() {
    std::uint64_t sum = 0;
    for (int i = 0; i < worker_pool.count; ++i)
        sum += worker_pool.workers[i]->tb_hits.load();
    return sum;
}

bool search_in_progress() {
    // The done state alone is not enough, since signal_worker lowers it for a hash wipe as well as
    // for a search.
    return worker_pool.searching.load(std::memory_order_relaxed) && worker_pool.count > 0 &&
           !done_state_is_raised(&worker_pool.workers[0]->done_event);
}

bool search_still_running() {
    if (!worker_pool.searching.load(std::memory_order_relaxed) || worker_pool.count == 0) return false;
    // A search told to stop only collects its workers and prints its move:
    // wait for that, so a command right after "bestmove" finds it finished.
    if (!done_state_is_raised(&worker_pool.workers[0]->done_event) &&
        !worker_pool.stop_requested.load(std::memory_order_relaxed))
        return true;
    // Returns at once when the lead has already finished, and clears searching in both cases.
    await_worker_done(worker_pool.workers[0]);
    return false;
}
