/*
 * Drives the option table through the text of setoption commands and through set_option, then
 * reads back values, error output and the printed option list. The table, the worker pool and the
 * requested and applied settings are globals shared by the tests, so the fixture puts values back
 * to their defaults before each case. Callbacks of options such as Threads and Hash only note a
 * wish in requested_settings; the tests check that applied_settings stays as it was. Two options
 * depend on the machine, and their type in the table decides whether they exist for the user.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "frontend/options.h"
#include "frontend/pending_settings.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

class Options : public ::testing::Test {
protected:
    // Runs once for the suite and builds only what is not there yet, since other tests in the same
    // process may already have made the pool or the table. A null EvalFile text is the sign that
    // the table was not initialised; what initialisation prints is kept out of the test log.
    static void SetUpTestSuite() {
        if (worker_pool.count == 0) create_worker_pool();
        if (option_text(OPT_EVAL_FILE) == nullptr) {
            testing::internal::CaptureStdout();
            init_option_table();
            testing::internal::GetCapturedStdout();
        }
    }
    void SetUp() override {
        // Back to the defaults for every case.
        for (UciOption* o = option_table; o->name != nullptr; ++o) {
            // Stores straight into the value, past the range check and the callback. Text options
            // are left to the set_option calls below, and the table ends at the entry with a null
            // name.
            if (o->type == OPTION_CHECK || o->type == OPTION_SPIN) o->value.store(o->default_value);
        }
        set_option("Use NNUE", "hybrid");
        set_option("SyzygyPath", "<empty>");
        set_option("Analysis Contempt", "off");
        set_option("EvalFile", option_default_text(OPT_EVAL_FILE));
        // Comes last so that requests recorded by the calls above are overwritten as well.
        requested_settings = PendingSettings{16, 1, 0, 0, 0};
    }
};

// Runs one setoption line; returns what it wrote on standard error.
std::string run_setoption(const char* argument) {
    testing::internal::CaptureStderr();
    setoption_command(argument);
    return testing::internal::GetCapturedStderr();
}

// One command and the state expected after it. A non-null expected_text selects the text
// comparison and leaves expected_value unused. For a rejected command, option names an entry that
// must still hold its default.
struct SetoptionCase {
    const char* argument;
    OptionIndex option;
    int expected_value;         // for check and spin options
    const char* expected_text;  // for string and combo options, else null
    const char* error;          // expected standard error
};

// Option names match in any letter case, but the keywords "name" and "value" must be lower case:
// "Hash Value 5" is taken as one long name. Blanks and tabs around the words of a name are
// dropped, while the text after "value" keeps its trailing blanks, as the SyzygyPath row shows.
TEST_F(Options, SetoptionTable) {
    // A spin option reads leading digits, so "8x" gives 8, and a number out of range leaves the
    // old value. A missing value reads as 0, which Contempt accepts and MultiPV, with minimum 1,
    // refuses. Combo text is stored in lower case even when it is none of the listed choices;
    // string options keep their case.
    const SetoptionCase cases[] = {
        {"name hash value 64", OPT_HASH, 64, nullptr, ""},
        {"name HASH value 65", OPT_HASH, 65, nullptr, ""},
        {"name Move Overhead   value 100", OPT_MOVE_OVERHEAD, 100, nullptr, ""},
        {"name \t Slow Mover\tvalue\t 50", OPT_SLOW_MOVER, 50, nullptr, ""},
        {"name Ponder value TRUE", OPT_PONDER, 0, nullptr, ""},
        {"name Ponder value true", OPT_PONDER, 1, nullptr, ""},
        {"name Syzygy50MoveRule value false", OPT_SYZYGY_50_MOVE_RULE, 0, nullptr, ""},
        {"name Syzygy50MoveRule value false ", OPT_SYZYGY_50_MOVE_RULE, 1, nullptr, ""},  // whole text
        {"name Hash value 0", OPT_HASH, 16, nullptr, ""},
        {"name Hash value 33554432", OPT_HASH, 33554432, nullptr, ""},
        {"name Hash value 33554433", OPT_HASH, 16, nullptr, ""},
        {"name Hash value 4294967312", OPT_HASH, 16, nullptr, ""},    // 2^32 + 16 is out of range
        {"name Threads value -4294967295", OPT_THREADS, 1, nullptr, ""},
        {"name Threads value 99999999999999999999", OPT_THREADS, 1, nullptr, ""},
        {"name Threads value 512", OPT_THREADS, 512, nullptr, ""},
        {"name Threads value 513", OPT_THREADS, 1, nullptr, ""},
        {"name Threads value 8x", OPT_THREADS, 8, nullptr, ""},
        {"name Contempt value -100", OPT_CONTEMPT, -100, nullptr, ""},
        {"name Contempt value -101", OPT_CONTEMPT, 24, nullptr, ""},
        {"name Contempt", OPT_CONTEMPT, 0, nullptr, ""},     // "<empty>" reads as 0
        {"name Contempt value", OPT_CONTEMPT, 0, nullptr, ""},
        {"name MultiPV", OPT_MULTIPV, 1, nullptr, ""},       // 0 is below the minimum
        {"name MultiPV value 500", OPT_MULTIPV, 500, nullptr, ""},
        {"name SyzygyProbeLimit", OPT_SYZYGY_PROBE_LIMIT, 0, nullptr, ""},
        {"name Use NNUE value PURE", OPT_USE_NNUE, 0, "pure", ""},
        {"name use nnue value Whatever Else", OPT_USE_NNUE, 0, "whatever else", ""},
        {"name Analysis Contempt value White", OPT_ANALYSIS_CONTEMPT, 0, "white", ""},
        {"name SyzygyPath", OPT_SYZYGY_PATH, 0, "<empty>", ""},
        {"name SyzygyPath value /tmp/a b  ", OPT_SYZYGY_PATH, 0, "/tmp/a b  ", ""},
        {"name EvalFile value My.NNUE", OPT_EVAL_FILE, 0, "My.NNUE", ""},
        {"name NoSuchThing value 1", OPT_HASH, 16, nullptr, "No such option: NoSuchThing\n"},
        {"name Hash Value 5", OPT_HASH, 16, nullptr, "No such option: Hash Value 5\n"},
        {"Name Hash value 5", OPT_HASH, 16, nullptr, "No such option: \n"},
        {"", OPT_HASH, 16, nullptr, "No such option: \n"},
        {"name", OPT_HASH, 16, nullptr, "No such option: \n"},
        {"name Hashx value 5", OPT_HASH, 16, nullptr, "No such option: Hashx\n"},
    };
    for (const SetoptionCase& c : cases) {
        // Called by hand because the framework runs it only once per test. Without it the row that
        // sets Threads to 512 would leak into the next one, where 513 is refused and 1 is
        // expected.
        SetUp();
        EXPECT_EQ(run_setoption(c.argument), c.error) << c.argument;
        if (c.expected_text != nullptr)
            EXPECT_STREQ(option_text(c.option), c.expected_text) << c.argument;
        else
            EXPECT_EQ(option_int(c.option), c.expected_value) << c.argument;
    }
}

// Whether the two options are hidden depends on the machine, so the expectations are taken from
// the table. A hidden option must be reported exactly like an unknown name, and set_option must
// return false for it.
TEST_F(Options, HiddenOptionsDoNotExist) {
    const bool pages_hidden = option_table[OPT_LARGE_PAGES].type == OPTION_HIDDEN;
    const bool numa_hidden = option_table[OPT_NUMA].type == OPTION_HIDDEN;
    EXPECT_EQ(run_setoption("name LargePages value false"),
              pages_hidden ? "No such option: LargePages\n" : "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_setoption("name NUMA value off"), numa_hidden ? "No such option: NUMA\n" : "");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(set_option("hash", "2"));
    EXPECT_EQ(set_option("numa", "off"), !numa_hidden);
}

TEST_F(Options, CallbacksOnlyRecordRequests) {
    // A copy taken beforehand, compared byte by byte below: setoption may write the requested
    // settings but not the ones in force.
    const PendingSettings applied = applied_settings;
    run_setoption("name Threads value 4");
    run_setoption("name Hash value 128");
    EXPECT_EQ(requested_settings.threads, 4u);
    EXPECT_EQ(requested_settings.hash_mb, 128u);
    EXPECT_EQ(std::memcmp(&applied, &applied_settings, sizeof applied), 0);
    // A rejected value runs no callback.
    requested_settings.hash_mb = 7;
    run_setoption("name Hash value 0");
    EXPECT_EQ(requested_settings.hash_mb, 7u);
    // Clear Hash without a table does nothing.
    applied_settings.hash_mb = 0;
    requested_settings.clear_pending = 0;
    run_setoption("name Clear Hash");
    EXPECT_EQ(requested_settings.clear_pending, 0);
}

int count_lines(const std::string& text) {
    int lines = 0;
    // Adds 1 for each newline, so a last line without one would not be counted.
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST_F(Options, UciListPrintsDefaultsOfVisibleOptions) {
    run_setoption("name Hash value 256");  // the current value is never printed
    const OptionType pages = option_table[OPT_LARGE_PAGES].type;
    const OptionType numa = option_table[OPT_NUMA].type;
    // All four combinations of the two machine-dependent options are forced, whatever the real
    // machine offers: 23 lines are always printed and each visible option adds one, up to 25.
    struct Machine {
        OptionType pages, numa;
        int lines;
    } machines[] = {
        {OPTION_HIDDEN, OPTION_HIDDEN, 23},
        {OPTION_CHECK, OPTION_HIDDEN, 24},
        {OPTION_HIDDEN, OPTION_STRING, 24},
        {OPTION_CHECK, OPTION_STRING, 25},
    };
    for (const Machine& m : machines) {
        // Changes the shared table itself. The checks in this loop are EXPECT, not ASSERT, so a
        // failure still reaches the lines that restore the types.
        option_table[OPT_LARGE_PAGES].type = m.pages;
        option_table[OPT_NUMA].type = m.numa;
        testing::internal::CaptureStdout();
        list_options();
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(count_lines(text), m.lines);
        // Searching backwards from position 0 can match only at the very start, so this fixes the
        // first six lines and their order.
        EXPECT_EQ(text.rfind("option name Contempt type spin default 24 min -100 max 100\n"
                             "option name Analysis Contempt type combo default Off var Off var White var Black\n"
                             "option name Threads type spin default 1 min 1 max 512\n"
                             "option name Hash type spin default 16 min 1 max 33554432\n"
                             "option name Clear Hash type button\n"
                             "option name Ponder type check default false\n",
                             0),
                  0u);
        EXPECT_NE(text.find("option name SyzygyPath type string default <empty>\n"), std::string::npos);
        EXPECT_NE(text.find("option name Syzygy50MoveRule type check default true\n"), std::string::npos);
        // One literal spans both lines, so Use NNUE must follow EvalFile directly.
        EXPECT_NE(text.find("option name EvalFile type string default " KORVEL_DEFAULT_NETWORK "\n"
                            "option name Use NNUE type combo default Hybrid var Hybrid var Pure var Classical\n"),
                  std::string::npos);
        // Comparing the two truth values covers both directions: printed when visible, absent when
        // hidden.
        EXPECT_EQ(text.find("option name LargePages type check default true\n") != std::string::npos,
                  m.pages != OPTION_HIDDEN);
        EXPECT_EQ(text.find("option name NUMA type string default all\n") != std::string::npos,
                  m.numa != OPTION_HIDDEN);
    }
    // SetUp resets values but not types, so a forced type left here would carry over into later
    // tests.
    option_table[OPT_LARGE_PAGES].type = pages;
    option_table[OPT_NUMA].type = numa;
}

// The two numbers were stored from default_value by SetUp, so they check the table's defaults. The
// contempt text reads "off" in lower case although the list prints "Off".
TEST_F(Options, InitialValuesComeFromTheDefaults) {
    EXPECT_STREQ(option_default_text(OPT_EVAL_FILE), KORVEL_DEFAULT_NETWORK);
    EXPECT_STREQ(option_text(OPT_ANALYSIS_CONTEMPT), "off");
    EXPECT_EQ(option_int(OPT_BOOK_DEPTH), 255);
    EXPECT_EQ(option_int(OPT_SYZYGY_USE_DTM), 1);
}

}  // namespace
