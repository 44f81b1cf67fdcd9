/*
 * Keeps the settings asked for apart from those in force, and brings the second in line with the
 * first only while no search runs. Requests may be written at any time; apply_pending_settings
 * compares the two records, rebuilds what differs, runs the deferred file changes and loads the
 * network last. During a search it changes nothing, and a later call catches up.
 */
#include "frontend/pending_settings.h"

#include <cstring>

#include "evaluation/evaluate.h"
#include "evaluation/network/network.h"
#include "frontend/book.h"
#include "frontend/options.h"
#include "frontend/setting_reports.h"
#include "search/new_game.h"
#include "search/transposition_table.h"
#include "search/worker.h"

PendingSettings requested_settings;
PendingSettings applied_settings;
std::uint32_t deferred_changes;

namespace {

// Equals the maximum of the Hash option in option_table; change both together.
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
    // Taken and cleared first, so each noted change runs once.
    const std::uint32_t changes = deferred_changes;
    deferred_changes = 0;
    if (changes & DEFER_SYZYGY_PATH) set_tablebase_path(option_text(OPT_SYZYGY_PATH));
    if (changes & DEFER_BOOK_FILE) book_open(&first_book, option_text(OPT_BOOK_FILE));
    if (changes & DEFER_BOOK_FILE2) book_open(&second_book, option_text(OPT_BOOK_FILE2));
}

// Option texts, or the defaults while the option table holds none yet.
const char* text_or_default(OptionIndex index) {
    const char* text = option_text(index);
    return text ? text : option_default_text(index);
}

int eval_mode_of(const char* use_nnue) {
    if (std::strcmp(use_nnue, "classical") == 0) return EVAL_MODE_CLASSICAL;
    if (std::strcmp(use_nnue, "pure") == 0) return EVAL_MODE_NETWORK;
    return EVAL_MODE_HYBRID;
}

// The network of `EvalFile`, unless it is the one loaded.
void load_network() {
    // Uses the applied page setting, so it has to follow apply_settings_but_network.
    const char* path = text_or_default(OPT_EVAL_FILE);
    report_network_load(nnue_load_network(path, applied_settings.large_pages != 0), path,
                        option_default_text(OPT_EVAL_FILE));
}

// Everything but the network; false while a search runs (nothing changed).
bool apply_settings_but_network() {
    // Nothing that a running search uses is touched: the requests wait.
    if (search_still_running()) return false;
    free_retired_option_texts();
    clamp_requests();

    PendingSettings& r = requested_settings;
    PendingSettings& a = applied_settings;
    // Compared up front, because the NUMA step overwrites a.numa and the hash step still needs the
    // answer.
    const bool numa_changed = r.numa != a.numa;
    const bool hash_changed = r.hash_mb != a.hash_mb;
    const bool pages_changed = r.large_pages != a.large_pages;

    if (numa_changed) {
        resize_worker_pool(0);
        // The clamped request is at least 1, so 0 always differs from it and the next step builds
        // all workers anew under the new setting.
        a.threads = 0;
        a.numa = r.numa;
    }
    if (r.threads != a.threads) {
        a.threads = r.threads;
        resize_worker_pool(static_cast<int>(r.threads), a.numa != 0);
    }
    if (numa_changed || hash_changed || pages_changed) {
        a.large_pages = r.large_pages;
        a.hash_mb = r.hash_mb;
        report_hash_table(resize_hash_table(r.hash_mb, a.large_pages != 0), r.hash_mb, a.large_pages != 0);
    }
    // Comes after the resize, so that a reset left over from start-up finds a table. The flag
    // drops first because request_new_game_reset raises it again if the reset is still refused.
    if (r.clear_pending) {
        r.clear_pending = 0;
        request_new_game_reset();
    }
    run_deferred_changes();
    eval_mode = eval_mode_of(text_or_default(OPT_USE_NNUE));
    return true;
}

}  // namespace

void request_new_game_reset() {
    if (!reset_search_memory()) requested_settings.clear_pending = 1;
}

void apply_pending_settings() {
    if (apply_settings_but_network()) load_network();
}

void apply_pending_settings_without_network() { apply_settings_but_network(); }
