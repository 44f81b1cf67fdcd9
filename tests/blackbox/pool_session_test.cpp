// Options, pending settings and the hash table seen through the real program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "blackbox/support.h"
#include "system/memory.h"
#include "system/numa.h"

namespace {

using korvel_test::count_prefix;
using korvel_test::EngineProcess;
using korvel_test::run_session;

constexpr const char* BUILD = "avx2";

TEST(PoolSession, UciListsTheOptionsThisMachineOffers) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::uint8_t requested_numa = 1, applied_numa = 0;
    discover_numa_nodes(requested_numa, applied_numa);
    // The same probes run in this test process, so the count follows the machine: 23 options with
    // neither feature, 24 with one of large pages or NUMA, 25 with both. `numa_topology.available`
    // has to be read before numa_release() below.
    const int expected = 23 + (enable_large_pages() ? 1 : 0) + (numa_topology.available ? 1 : 0);
    numa_release();
    const auto s = run_session(BUILD, "uci\nquit\n");
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(count_prefix(s.lines, "option name "), expected);
    // An ASSERT, because the fixed indexes 2 and 4 below need at least five lines.
    ASSERT_GE(s.lines.size(), 5u);
    EXPECT_EQ(s.lines[2], "id author The Selvarin developers");
    EXPECT_EQ(s.lines[4], "option name Contempt type spin default 24 min -100 max 100");
    EXPECT_EQ(s.lines.back(), "uciok");
}

TEST(PoolSession, SetoptionErrorsGoToStandardError) {
    SKIP_WITHOUT_ENGINE(BUILD);
    const auto s = run_session(BUILD,
                               "setoption name NoSuch value 3\n"
                               "setoption name hash value 0\n"
                               "setoption name Ponder value TRUE\n"
                               "setoption value 5\n"
                               "isready\n");
    EXPECT_EQ(s.exit_code, 0);
    // The whole text is compared, so it also shows that Hash 0 and Ponder TRUE print nothing here.
    // The command without a name is reported with an empty one.
    EXPECT_EQ(s.error_text, "No such option: NoSuch\nNo such option: \n");
    EXPECT_EQ(count_prefix(s.lines, "readyok"), 1);
}

TEST(PoolSession, SettingsAreAppliedAtIsreadyAndNewGame) {
    SKIP_WITHOUT_ENGINE(BUILD);
    const auto s = run_session(BUILD,
                               "setoption name Threads value 6\n"
                               "setoption name Hash value 64\n"
                               "isready\n"
                               "isready\n"
                               "ucinewgame\n"
                               "setoption name Clear Hash\n"
                               "setoption name Threads value 2\n"
                               "setoption name Hash value 1\n"
                               "ucinewgame\n"
                               "go depth 4\n"
                               "isready\n");  // end of input acts as quit
    EXPECT_EQ(s.exit_code, 0);
    // Three isready commands, three answers: none is lost to the resizes queued before them, and
    // `Clear Hash` and the second `ucinewgame` add none.
    EXPECT_EQ(count_prefix(s.lines, "readyok"), 3);
    EXPECT_EQ(count_prefix(s.lines, "bestmove "), 1);
    EXPECT_EQ(s.error_text, "");
}

TEST(PoolSession, AbsurdHashEndsTheProgram) {
    SKIP_WITHOUT_ENGINE(BUILD);
    std::ifstream policy("/proc/sys/vm/overcommit_memory");
    // Stays 0 when the file cannot be read, so the test then runs instead of being skipped.
    int mode = 0;
    policy >> mode;
    if (mode == 1) GTEST_SKIP() << "the kernel grants any allocation (vm.overcommit_memory = 1)";
    // 33554432 MB is 2^25 * 2^20 = 2^45 bytes, or 32 TiB. Setting the option is not enough to
    // fail; the isready after it makes the program allocate.
    const auto s = run_session(BUILD, "setoption name Hash value 33554432\nisready\n");
    EXPECT_EQ(s.exit_code, 1);
    EXPECT_EQ(s.error_text, "Failed to allocate 33554432MB for transposition table.\n");
    EXPECT_EQ(count_prefix(s.lines, "readyok"), 0);
}

// Changes of the pool, the table and the memory while a search runs wait
// for its end; isready is still answered at once.
TEST(PoolSession, ChangesDuringASearchWaitForItsEnd) {
    SKIP_WITHOUT_ENGINE(BUILD);
    EngineProcess engine(BUILD);
    engine.send("isready");
    engine.read_until("readyok");
    engine.send("go infinite");
    // Waiting for a depth 2 line proves that the search is running before the changes are sent.
    engine.read_until("info depth 2");
    ASSERT_TRUE(engine.found_last());
    engine.send("setoption name Threads value 3");
    engine.send("setoption name Hash value 32");
    engine.send("setoption name Clear Hash");
    engine.send("ucinewgame");
    // If this were applied at once, the program would end here and the readyok below would never
    // arrive.
    engine.send("setoption name EvalFile value no-such-network.nnue");
    engine.send("isready");
    const auto during = engine.read_until("readyok", 3000);
    ASSERT_TRUE(engine.found_last());
    // None of the queued changes may have cut the search short.
    EXPECT_EQ(count_prefix(during, "bestmove"), 0);
    engine.send("stop");
    engine.read_until("bestmove", 5000);
    ASSERT_TRUE(engine.found_last());
    // Now the pending changes run, and the missing network file ends the program.
    engine.send("isready");
    EXPECT_EQ(engine.wait_exit(10000), 1);
}

}  // namespace
