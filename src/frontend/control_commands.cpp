/*
 * Steers the worker pool for the command loop through shared flags, and wakes or awaits
 * workers[0]. Raising a stop and waiting for the end are separate steps, so a caller that needs an
 * idle pool stops first and collects afterwards.
 */
#include "frontend/control_commands.h"

#include <cstdio>

#include "frontend/pending_settings.h"
#include "search/worker.h"

void uci_isready() {
    apply_pending_settings();
    std::printf("readyok\n");
    // A piped stdout is fully buffered: without the flush the reply would stay here while the
    // interface waits.
    std::fflush(stdout);
}

void uci_ucinewgame() {
    apply_pending_settings();
    request_new_game_reset();
}

void stop_running_search() {
    if (!worker_pool.searching.load(std::memory_order_relaxed)) return;
    worker_pool.stop_requested.exchange(1);
    std::lock_guard<std::mutex> lock(worker_pool.search_mutex);
    // Tested and cleared under search_mutex, so a repeated stop sends no second wake-up for the
    // same sleep.
    if (worker_pool.sleeping.load(std::memory_order_relaxed))
        signal_worker(worker_pool.workers[0], WORKER_ACTION_WAKE);
    worker_pool.sleeping.store(0, std::memory_order_relaxed);
}

void uci_ponderhit() {
    worker_pool.pondering.exchange(0);
    if (worker_pool.stop_on_ponderhit.load(std::memory_order_relaxed)) worker_pool.stop_requested.exchange(1);
    std::lock_guard<std::mutex> lock(worker_pool.search_mutex);
    if (worker_pool.sleeping.load(std::memory_order_relaxed)) {
        worker_pool.stop_requested.exchange(1);
        signal_worker(worker_pool.workers[0], WORKER_ACTION_WAKE);
        worker_pool.sleeping.store(0, std::memory_order_relaxed);
    }
}

void collect_running_search() {
    if (worker_pool.searching.load(std::memory_order_relaxed)) await_worker_done(worker_pool.workers[0]);
}
