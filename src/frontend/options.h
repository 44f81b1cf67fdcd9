#pragma once
#include <atomic>
#include <cstdint>

enum OptionType : std::int32_t {
    OPTION_CHECK = 0,
    OPTION_SPIN = 1,
    OPTION_BUTTON = 2,
    OPTION_STRING = 3,
    OPTION_COMBO = 4,
    OPTION_HIDDEN = 5,  // not offered on this machine: absent for uci and setoption
};

// Position of a record in option_table, in print order.
enum OptionIndex : int {
    OPT_CONTEMPT,
    OPT_ANALYSIS_CONTEMPT,
    OPT_THREADS,
    OPT_HASH,
    OPT_CLEAR_HASH,
    OPT_PONDER,
    OPT_MULTIPV,
    OPT_MOVE_OVERHEAD,
    OPT_SLOW_MOVER,
    OPT_NODESTIME,
    OPT_UCI_ANALYSEMODE,
    OPT_UCI_CHESS960,
    OPT_SYZYGY_PATH,
    OPT_SYZYGY_PROBE_DEPTH,
    OPT_SYZYGY_50_MOVE_RULE,
    OPT_SYZYGY_PROBE_LIMIT,
    OPT_SYZYGY_USE_DTM,
    OPT_BOOK_FILE,
    OPT_BOOK_FILE2,
    OPT_BEST_BOOK_MOVE,
    OPT_BOOK_DEPTH,
    OPT_EVAL_FILE,
    OPT_USE_NNUE,
    OPT_LARGE_PAGES,
    OPT_NUMA,
    OPTION_COUNT
};

struct UciOption {
    const char* name;  // null ends the table
    OptionType type;
    std::int32_t default_value;
    std::int32_t min;
    std::int32_t max;
    const char* default_text;
    void (*on_change)(UciOption* option);
    // Current values. Worker threads read them during a search, so they are
    // atomics; a replaced text is kept alive until no search runs.
    std::atomic<std::int32_t> value;
    std::atomic<char*> text;
};

extern UciOption option_table[OPTION_COUNT + 1];

void init_option_table();
void free_option_texts();
void list_options();

inline std::int32_t option_int(OptionIndex index) {
    return option_table[index].value.load(std::memory_order_relaxed);
}
inline const char* option_text(OptionIndex index) {
    return option_table[index].text.load(std::memory_order_acquire);
}
inline const char* option_default_text(OptionIndex index) { return option_table[index].default_text; }

bool set_option(const char* name, const char* value_text);
void setoption_command(const char* argument);

// Frees the option texts replaced while a search was running; called by
// apply_pending_settings once no search runs.
void free_retired_option_texts();

void on_hash_change(UciOption* option);
void on_threads_change(UciOption* option);
void on_large_pages_change(UciOption* option);
void on_numa_change(UciOption* option);
void on_book_depth_change(UciOption* option);
void on_best_book_move_change(UciOption* option);
void on_book_file_change(UciOption* option);
void on_book_file2_change(UciOption* option);
void on_syzygy_path_change(UciOption* option);
void on_clear_hash(UciOption* option);
void on_search_setting_change(UciOption* option);
