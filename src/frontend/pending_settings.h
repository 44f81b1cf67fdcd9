#pragma once
#include <cstdint>

// What the pool, the hash table and the network allocation should use
// (requested_settings) and what they use now (applied_settings).
struct PendingSettings {
    std::uint64_t hash_mb;       // 0 in applied_settings: no hash table yet
    std::uint64_t threads;
    std::uint8_t numa;           // bind workers and allocate node-locally
    std::uint8_t large_pages;
    std::uint8_t clear_pending;  // requested_settings only: new-game reset due
};

extern PendingSettings requested_settings;
extern PendingSettings applied_settings;

// Option callbacks whose work touches what a running search reads; while a
// search runs they are recorded here and carried out by the next apply.
enum DeferredChange : std::uint32_t {
    DEFER_SYZYGY_PATH = 1u << 0,
    DEFER_BOOK_FILE = 1u << 1,
    DEFER_BOOK_FILE2 = 1u << 2,
};
extern std::uint32_t deferred_changes;

// Carries out the difference between requested_settings and applied_settings:
// pool size, hash table, pending new-game reset, network. While a search is
// running it changes nothing and the requests stay pending.
void apply_pending_settings();
// The same without reading the network file, for a caller that plays only
// with the hand-written evaluation (`Use NNUE` classical), which needs none.
void apply_pending_settings_without_network();

// The new-game reset of the search memory, now or, before a hash table
// exists or while a search runs, at the next apply_pending_settings.
void request_new_game_reset();
