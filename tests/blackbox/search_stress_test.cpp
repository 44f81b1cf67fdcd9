// Quick go / stop / ponderhit cycles against the real program on one and on
// four threads. Every `go` must end in exactly one `bestmove` within the
// watchdog time. Built with -DKORVEL_SANITIZE=thread the same cycles run
// under ThreadSanitizer, whose reports on standard error fail the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox/support.h"

using korvel_test::EngineProcess;

namespace {

#ifdef KORVEL_SANITIZED
constexpr int CYCLES = 40;
constexpr int WATCHDOG_MS = 30000;
#else
constexpr int CYCLES = 60;
constexpr int WATCHDOG_MS = 10000;
#endif

void run_cycles(int threads) {
    EngineProcess engine("avx2");
    ASSERT_TRUE(engine.started());
    engine.send("setoption name Threads value " + std::to_string(threads));
    engine.send("isready");
    engine.read_until("readyok", WATCHDOG_MS);
    ASSERT_TRUE(engine.found_last());
    const char* const positions[] = {
        "position startpos",
        "position startpos moves e2e4 e7e5 g1f3 b8c6",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    };
    for (int i = 0; i < CYCLES; ++i) {
        engine.send(positions[i % 3]);
        switch (i % 5) {
        case 0:
            engine.send("go infinite");
            engine.send("stop");
            break;
        case 1:
            engine.send("go ponder wtime 3000 btime 3000");
            engine.send("ponderhit");
            break;
        case 2:
            engine.send("go ponder wtime 100000 btime 100000");
            engine.send("isready");
            engine.send("stop");
            break;
        case 3:
            engine.send("go movetime 5");
            break;
        case 4:
            engine.send("go wtime 50 btime 50 winc 1 binc 1");
            engine.send("ponderhit");
            break;
        }
        std::vector<std::string> lines = engine.read_until("bestmove", WATCHDOG_MS);
        ASSERT_TRUE(engine.found_last()) << "cycle " << i << ": no bestmove in time";
        ASSERT_EQ(korvel_test::count_prefix(lines, "bestmove "), 1) << "cycle " << i;
    }
    // An infinite search interrupted by quit.
    engine.send("go infinite");
    engine.send("quit");
    std::vector<std::string> lines = engine.read_until("bestmove", WATCHDOG_MS);
    EXPECT_TRUE(engine.found_last());
    EXPECT_TRUE(korvel_test::exits_cleanly(engine, WATCHDOG_MS));
}

}  // namespace

TEST(SearchStress, GoStopPonderhitCyclesOnOneThread) {
    SKIP_WITHOUT_ENGINE("avx2");
    run_cycles(1);
}
TEST(SearchStress, GoStopPonderhitCyclesOnFourThreads) {
    SKIP_WITHOUT_ENGINE("avx2");
    run_cycles(4);
}
