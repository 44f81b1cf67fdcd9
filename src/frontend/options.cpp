/*
 * Keeps the table of UCI options and carries each change from command text to the code that uses
 * it. setoption_command cuts the line into name and value, set_option checks and stores the value,
 * and the record's on_change hands it on. Some handlers only write requested_settings, which waits
 * for the next apply_pending_settings; others act at once, or leave a bit in deferred_changes
 * while a search runs. init_option_table has to come first, because it gives the records their
 * current values and texts.
 */
#include "frontend/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/book.h"
#include "frontend/pending_settings.h"
#include "frontend/setting_reports.h"
#include "search/settings.h"
#include "search/worker.h"
#include "system/decimal.h"
#include "system/memory.h"
#include "system/numa.h"
#include "tablebases/tablebases.h"

// The order must match OptionIndex, since option_int and option_text index the table directly; a
// new option needs the same place in both. The two atomics at the end of a record stay zero and
// null until init_option_table fills them. The record with the null name stops the loops over the
// table. A null handler means that nobody is told of a change: EvalFile and Use NNUE, for
// instance, are read by apply_pending_settings.
UciOption option_table[OPTION_COUNT + 1] = {
    {"Contempt", OPTION_SPIN, 24, -100, 100, nullptr, on_search_setting_change, {}, {}},
    {"Analysis Contempt", OPTION_COMBO, 0, 0, 0, "Off var Off var White var Black", on_search_setting_change, {}, {}},
    {"Threads", OPTION_SPIN, 1, 1, 512, nullptr, on_threads_change, {}, {}},
    {"Hash", OPTION_SPIN, 16, 1, 33554432, nullptr, on_hash_change, {}, {}},
    {"Clear Hash", OPTION_BUTTON, 0, 0, 0, nullptr, on_clear_hash, {}, {}},
    {"Ponder", OPTION_CHECK, 0, 0, 0, nullptr, on_search_setting_change, {}, {}},
    {"MultiPV", OPTION_SPIN, 1, 1, 500, nullptr, on_search_setting_change, {}, {}},
    {"Move Overhead", OPTION_SPIN, 10, 0, 5000, nullptr, on_search_setting_change, {}, {}},
    {"Slow Mover", OPTION_SPIN, 100, 10, 1000, nullptr, on_search_setting_change, {}, {}},
    {"nodestime", OPTION_SPIN, 0, 0, 10000, nullptr, on_search_setting_change, {}, {}},
    {"UCI_AnalyseMode", OPTION_CHECK, 0, 0, 0, nullptr, on_search_setting_change, {}, {}},
    {"UCI_Chess960", OPTION_CHECK, 0, 0, 0, nullptr, nullptr, {}, {}},
    {"SyzygyPath", OPTION_STRING, 0, 0, 0, "<empty>", on_syzygy_path_change, {}, {}},
    {"SyzygyProbeDepth", OPTION_SPIN, 1, 1, 100, nullptr, on_search_setting_change, {}, {}},
    {"Syzygy50MoveRule", OPTION_CHECK, 1, 0, 0, nullptr, on_search_setting_change, {}, {}},
    {"SyzygyProbeLimit", OPTION_SPIN, 7, 0, 7, nullptr, on_search_setting_change, {}, {}},
    {"SyzygyUseDTM", OPTION_CHECK, 1, 0, 0, nullptr, on_search_setting_change, {}, {}},
    {"BookFile", OPTION_STRING, 0, 0, 0, "<empty>", on_book_file_change, {}, {}},
    {"BookFile2", OPTION_STRING, 0, 0, 0, "<empty>", on_book_file2_change, {}, {}},
    {"BestBookMove", OPTION_CHECK, 1, 0, 0, nullptr, on_best_book_move_change, {}, {}},
    {"BookDepth", OPTION_SPIN, 255, 1, 255, nullptr, on_book_depth_change, {}, {}},
    {"EvalFile", OPTION_STRING, 0, 0, 0, KORVEL_DEFAULT_NETWORK, nullptr, {}, {}},
    {"Use NNUE", OPTION_COMBO, 0, 0, 0, "Hybrid var Hybrid var Pure var Classical", nullptr, {}, {}},
    {"LargePages", OPTION_CHECK, 1, 0, 0, nullptr, on_large_pages_change, {}, {}},
    {"NUMA", OPTION_STRING, 0, 0, 0, "all", on_numa_change, {}, {}},
    {nullptr, OPTION_HIDDEN, 0, 0, 0, nullptr, nullptr, {}, {}},
};

namespace {

// Indexed by OptionType, so the order follows the enum. OPTION_HIDDEN (5) has no entry: skip such
// records before the lookup.
const char* const TYPE_NAMES[] = {"check", "spin", "button", "string", "combo"};

// Texts replaced while a search may still read the old one.
std::vector<char*> retired_texts;

// Returns a malloc'd text that its UciOption will own and that must be released with std::free.
// `length` may end before the source does, which is how a combo default is cut off ahead of its
// choices.
char* copy_text(const char* text, std::size_t length, bool lower_case) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (lower_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        copy[i] = c;
    }
    copy[length] = 0;
    return copy;
}

// Takes ownership of `text`. The exchange publishes the new text before the old one is dealt with,
// so a reader gets one whole text or the other. The old one may still be in a worker's hands
// during a search; it is then parked until free_retired_option_texts.
void replace_text(UciOption* option, char* text) {
    char* old = option->text.exchange(text, std::memory_order_acq_rel);
    if (old == nullptr) return;
    if (search_in_progress())
        retired_texts.push_back(old);
    else
        std::free(old);
}

// Ignores case for ASCII letters only, so "hash" finds "Hash". Blanks inside a name count:
// "ClearHash" does not find "Clear Hash".
bool names_equal(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void init_option_table() {
    // Hiding comes before the loop, so that a hidden option gets no value, no text and no handler
    // call.
    if (!numa_topology.available) option_table[OPT_NUMA].type = OPTION_HIDDEN;
    if (!enable_large_pages()) option_table[OPT_LARGE_PAGES].type = OPTION_HIDDEN;
    for (UciOption* option = option_table; option->name != nullptr; ++option) {
        switch (option->type) {
        case OPTION_HIDDEN:
            // Continues the for loop, not just the switch, and so passes over the handler call
            // below.
            continue;
        case OPTION_CHECK:
        case OPTION_SPIN:
            option->value.store(option->default_value, std::memory_order_relaxed);
            break;
        case OPTION_STRING:
            replace_text(option, copy_text(option->default_text, std::strlen(option->default_text), false));
            break;
        case OPTION_COMBO: {
            // The default text doubles as the list of choices. For "Off var Off var White var
            // Black" the first " var" is at offset 3, so the current text becomes "off".
            const char* end = std::strstr(option->default_text, " var");
            const std::size_t length = end ? static_cast<std::size_t>(end - option->default_text)
                                           : std::strlen(option->default_text);
            replace_text(option, copy_text(option->default_text, length, true));
            break;
        }
        case OPTION_BUTTON:
            break;
        }
        // Handlers run while later records are still unfilled. on_search_setting_change therefore
        // sees zeros and null texts at first; its last call, for SyzygyUseDTM, comes after every
        // option it reads has been set.
        if (option->on_change != nullptr) option->on_change(option);
    }
}

// Needs the workers gone, as they may read the texts; main destroys the pool first. The exchange
// leaves null behind, so a second call frees nothing twice.
void free_option_texts() {
    for (UciOption* option = option_table; option->name != nullptr; ++option)
        std::free(option->text.exchange(nullptr, std::memory_order_acq_rel));
    free_retired_option_texts();
}

void free_retired_option_texts() {
    for (char* text : retired_texts) std::free(text);
    retired_texts.clear();
}

// Prints defaults, not current values. A combo's default text already holds its " var" choices, so
// one print completes the line; a button has only name and type.
void list_options() {
    for (const UciOption* option = option_table; option->name != nullptr; ++option) {
        if (option->type == OPTION_HIDDEN) continue;
        std::printf("option name %s type %s", option->name, TYPE_NAMES[option->type]);
        switch (option->type) {
        case OPTION_CHECK:
            std::printf(" default %s", option->default_value ? "true" : "false");
            break;
        case OPTION_SPIN:
            std::printf(" default %d min %d max %d", option->default_value, option->min, option->max);
            break;
        case OPTION_STRING:
        case OPTION_COMBO:
            std::printf(" default %s", option->default_text);
            break;
        default:
            break;
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// False means only that no visible option has this name. A value that is refused still returns
// true, but leaves the old value in place and skips the handler.
bool set_option(const char* name, const char* value_text) {
    UciOption* option = option_table;
    while (option->name != nullptr && (option->type == OPTION_HIDDEN || !names_equal(option->name, name)))
        ++option;
    if (option->name == nullptr) return false;

    switch (option->type) {
    case OPTION_CHECK:
        if (std::strcmp(value_text, "true") == 0)
            option->value.store(1, std::memory_order_relaxed);
        else if (std::strcmp(value_text, "false") == 0)
            option->value.store(0, std::memory_order_relaxed);
        else
            return true;
        break;
    case OPTION_SPIN: {
        const std::int32_t number = parse_int32(value_text);
        // Out of range is ignored, not clamped: with limits 1 and 500, MultiPV 501 keeps the
        // former value.
        if (number < option->min || number > option->max) return true;
        option->value.store(number, std::memory_order_relaxed);
        break;
    }
    case OPTION_STRING:
        replace_text(option, copy_text(value_text, std::strlen(value_text), false));
        break;
    case OPTION_COMBO:
        // Stored in lower case, because analysis_contempt_of and eval_mode_of compare with
        // lower-case words.
        replace_text(option, copy_text(value_text, std::strlen(value_text), true));
        break;
    default:
        break;
    }
    // Called even if the new value equals the old one. For a button this call is the whole effect.
    if (option->on_change != nullptr) option->on_change(option);
    return true;
}

// Splits, for example, "name Hash value 64": the name starts at "Hash", its end moves back from
// "value" over the blank, and set_option gets "Hash" and "64".
void setoption_command(const char* argument) {
    const char* name_word = std::strstr(argument, "name");
    if (name_word == nullptr) {
        std::fprintf(stderr, "No such option: %s\n", "");
        return;
    }
    const char* name = name_word + 4;
    while (is_blank(*name)) ++name;

    const char* value_word = std::strstr(name, "value");
    const char* name_end;
    // Stands for a missing or blank value. It is also the default text of the path options, so
    // leaving the value out puts them back to their default.
    const char* value_text = "<empty>";
    if (value_word != nullptr) {
        name_end = value_word;
        while (name_end > name && is_blank(name_end[-1])) --name_end;
        const char* value = value_word + 5;
        while (is_blank(*value)) ++value;
        // The value reaches to the end of the line, so a file path may contain blanks.
        if (*value != 0) value_text = value;
    } else {
        name_end = name + std::strlen(name);
    }
    // The name ends in the middle of a const line, so it needs a copy with its own terminator.
    const std::string name_copy(name, name_end);
    if (!set_option(name_copy.c_str(), value_text))
        std::fprintf(stderr, "No such option: %s\n", name_copy.c_str());
}

// Only notes the wish. Several setoption lines in a row thus cost a single resize, at the next
// apply_pending_settings.
void on_hash_change(UciOption* option) {
    requested_settings.hash_mb = static_cast<std::uint64_t>(option->value.load(std::memory_order_relaxed));
}

void on_threads_change(UciOption* option) {
    requested_settings.threads = static_cast<std::uint64_t>(option->value.load(std::memory_order_relaxed));
}

void on_large_pages_change(UciOption* option) {
    requested_settings.large_pages = option->value.load(std::memory_order_relaxed) != 0;
}

void on_numa_change(UciOption* option) {
    report_numa_option(numa_apply_option(option->text.load(std::memory_order_relaxed), requested_settings.numa));
}

// Needs no deferral during a search: start_search asks the books before it launches the workers.
void on_book_depth_change(UciOption* option) {
    set_book_depth(option->value.load(std::memory_order_relaxed));
}

void on_best_book_move_change(UciOption* option) {
    set_best_book_move(option->value.load(std::memory_order_relaxed) != 0);
}

// The tablebase files are read by a running search: a change that arrives
// then waits for the next apply_pending_settings. A book is asked before the
// search starts, but a new book file waits in the same way, so that its
// "Book loaded" line comes after the search's bestmove.
void on_book_file_change(UciOption* option) {
    // Only a bit is kept, not the path. run_deferred_changes reads the option text later, so the
    // last of several changes wins.
    if (search_in_progress())
        deferred_changes |= DEFER_BOOK_FILE;
    else
        book_open(&first_book, option->text.load(std::memory_order_relaxed));
}

void on_book_file2_change(UciOption* option) {
    if (search_in_progress())
        deferred_changes |= DEFER_BOOK_FILE2;
    else
        book_open(&second_book, option->text.load(std::memory_order_relaxed));
}

void on_syzygy_path_change(UciOption* option) {
    if (search_in_progress())
        deferred_changes |= DEFER_SYZYGY_PATH;
    else
        set_tablebase_path(option->text.load(std::memory_order_relaxed));
}

namespace {

AnalysisContempt analysis_contempt_of(const char* word) {
    if (std::strcmp(word, "off") == 0) return ANALYSIS_CONTEMPT_OFF;
    if (std::strcmp(word, "white") == 0) return ANALYSIS_CONTEMPT_WHITE;
    if (std::strcmp(word, "black") == 0) return ANALYSIS_CONTEMPT_BLACK;
    return ANALYSIS_CONTEMPT_BOTH;
}

}  // namespace

// The search reads its settings where it used to read these options, so
// they are handed over whenever one of them is set.
void on_search_setting_change(UciOption*) {
    // Rebuilds the whole record from the table instead of patching one field, so one handler
    // serves all these options and the order of changes does not matter.
    SearchSettings s;
    s.multipv = option_int(OPT_MULTIPV);
    s.contempt = option_int(OPT_CONTEMPT);
    // Null during start-up, when Contempt's handler runs before this option has its text.
    const char* analysis = option_text(OPT_ANALYSIS_CONTEMPT);
    s.analysis_contempt = analysis_contempt_of(analysis ? analysis : "");
    s.analysis_mode = option_int(OPT_UCI_ANALYSEMODE);
    s.tb_probe_depth = option_int(OPT_SYZYGY_PROBE_DEPTH);
    s.tb_probe_limit = option_int(OPT_SYZYGY_PROBE_LIMIT);
    s.tb_rule50 = option_int(OPT_SYZYGY_50_MOVE_RULE);
    s.tb_use_dtm = option_int(OPT_SYZYGY_USE_DTM);
    s.move_overhead = option_int(OPT_MOVE_OVERHEAD);
    s.slow_mover = option_int(OPT_SLOW_MOVER);
    s.nodestime = option_int(OPT_NODESTIME);
    s.ponder = option_int(OPT_PONDER);
    set_search_settings(s);
}

void on_clear_hash(UciOption*) {
    // Start-up runs this handler too; with no table size applied yet there is nothing to clear.
    if (applied_settings.hash_mb != 0) request_new_game_reset();
}
