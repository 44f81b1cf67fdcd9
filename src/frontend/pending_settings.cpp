/*
 * Brings the worker pool, hash table, books, tablebase path and network into line with what has
 * been requested. Requests gather in requested_settings and deferred_changes; once no search runs,
 * apply_pending_settings compares them with applied_settings, rebuilds the pool or table only
 * where they differ, and records the new state.
 */
#include "frontend/pending_settings.h"

#include "frontend/options.h"
#include "search/new_game.h"
#include "evaluation/network/network.h"
#include "frontend/book.h"
#include "search/transposition_table.h"
#include "search/worker.h"
#include "tablebases/tablebases.h"

PendingSettings requested_settings;
PendingSettings applied_settings;
std::uint32_t deferred_changes;

namespace {

constexpr std::uint64_t MAX_HASH_MB = 33554432;

// bench passes its words unchecked: keep them inside what the pool and the
// table can take.
void clamp_requests() {
    PendingSettings& r = requested_settings;
    if (r.threads < 1) r.threads = 1;
    if (r.threads > MAX_WORKERS) r.threads = MAX_WORKERS;
    if (r.hash_mb < 1) r.hash_mb = 1;
    if (r.hash_mb > MAX_HASH_MB) r.hash_mb = MAX_HASH_MB;
}

void run_deferred_changes() {
    // The mask is copied and cleared before the calls, so a bit set while they run is kept for the
    // next apply.
    const std::uint32_t changes = deferred_changes;
    deferred_changes = 0;
    if (changes & DEFER_SYZYGY_PATH) tb_set_path(option_text(OPT_SYZYGY_PATH));
    if (changes & DEFER_BOOK_FILE) book_open(&first_book, option_text(OPT_BOOK_FILE));
    if (changes & DEFER_BOOK_FILE2) book_open(&second_book, option_text(OPT_BOOK_FILE2));
}

}  // namespace

void apply_pending_settings() {
    // Nothing that a running search uses is touched: the requests wait.
    if (search_still_running()) return;
    free_retired_option_texts();
    clamp_requests();

    PendingSettings& r = requested_settings;
    PendingSettings& a = applied_settings;
    const bool numa_changed = r.numa != a.numa;
    const bool hash_changed = r.hash_mb != a.hash_mb;
    const bool pages_changed = r.large_pages != a.large_pages;

    // Emptying the pool and recording 0 threads forces the next test to rebuild it, since clamped
    // requests hold at least 1: with 8 requested and 8 applied, 8 != 0 recreates all eight.
    if (numa_changed) {
        resize_worker_pool(0);
        a.threads = 0;
        a.numa = r.numa;
    }
    if (r.threads != a.threads) {
        a.threads = r.threads;
        resize_worker_pool(static_cast<int>(r.threads));
    }
    if (numa_changed || hash_changed || pages_changed) {
        // Released before the new reservation, so both tables need not fit in memory together.
        release_hash_table();
        a.large_pages = r.large_pages;
        a.hash_mb = r.hash_mb;
        reserve_hash_table(r.hash_mb);
    }
    if (r.clear_pending) {
        r.clear_pending = 0;
        reset_search_memory();
    }
    run_deferred_changes();
    nnue_load_network();
}
