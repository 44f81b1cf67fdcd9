// Options, pending settings and the hash table seen through the real program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "system/memory.h"
#include "system/numa.h"

namespace {

struct Session {
    std::string out;
    std::string err;
    int exit_code = -1;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Feeds `input` to the avx2 program (it runs on every machine that runs
// these tests) and collects both streams and the exit code.
Session run_engine(const std::string& input) {
    const std::string base = "/tmp/korvel_pool_" + std::to_string(getpid());
    std::ofstream(base + ".in") << input;
    const std::string command = std::string(KORVEL_BIN_DIR) + "/korvel-avx2 < " + base + ".in > " + base +
                                ".out 2> " + base + ".err";
    const int status = std::system(command.c_str());
    Session s;
    s.out = slurp(base + ".out");
    s.err = slurp(base + ".err");
    s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return s;
}

int count_of(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(PoolSession, UciListsTheOptionsThisMachineOffers) {
    discover_numa_nodes();
    const int expected = 23 + (enable_large_pages() ? 1 : 0) + (numa_topology.available ? 1 : 0);
    numa_release();
    const Session s = run_engine("uci\nquit\n");
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(count_of(s.out, "\noption name "), expected) << s.out;
    EXPECT_NE(s.out.find("\nid author The Selvarin developers\n\noption name Contempt type spin default 24 min -100 max 100\n"), std::string::npos);
    EXPECT_NE(s.out.find("\nuciok\n"), std::string::npos);
}

TEST(PoolSession, SetoptionErrorsGoToStandardError) {
    const Session s = run_engine(
        "setoption name NoSuch value 3\n"
        "setoption name hash value 0\n"
        "setoption name Ponder value TRUE\n"
        "setoption value 5\n"
        "isready\n");
    EXPECT_EQ(s.exit_code, 0);
    std::string expected = "No such option: NoSuch\nNo such option: \n";
    EXPECT_EQ(s.err, expected);
    EXPECT_EQ(count_of(s.out, "readyok\n"), 1);
}

TEST(PoolSession, SettingsAreAppliedAtIsreadyAndNewGame) {
    const Session s = run_engine(
        "setoption name Threads value 6\n"
        "setoption name Hash value 64\n"
        "isready\n"
        "isready\n"
        "ucinewgame\n"
        "setoption name Clear Hash\n"
        "setoption name Threads value 2\n"
        "setoption name Hash value 1\n"
        "ucinewgame\n"
        "isready\n");  // end of input acts as quit
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(count_of(s.out, "readyok\n"), 3);
    EXPECT_EQ(s.err, "");
}

TEST(PoolSession, AbsurdHashEndsTheProgram) {
    if (slurp("/proc/sys/vm/overcommit_memory").rfind("1", 0) == 0)
        GTEST_SKIP() << "the kernel grants any allocation (vm.overcommit_memory = 1)";
    const Session s = run_engine("setoption name Hash value 33554432\nisready\n");
    EXPECT_EQ(s.exit_code, 1);
    EXPECT_EQ(s.err, "Failed to allocate 33554432MB for transposition table.\n");
    EXPECT_EQ(s.out.find("readyok"), std::string::npos);
}

}  // namespace
