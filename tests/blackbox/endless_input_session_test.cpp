// Input that could keep the real program busy for ever or block its command
// loop: bench limits and files, commands that arrive during a search, and
// clocks no game produces. Every session must end by itself and keep the
// engine answering.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blackbox/board_replay.h"
#include "blackbox/engine_process.h"

using korvel_test::EngineProcess;

namespace {

const char* const BUILD = "avx2";
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

#define SKIP_WITHOUT_ENGINE()                                                         \
    do {                                                                              \
        std::string why = korvel_test::engine_unavailable(BUILD);                     \
        if (!why.empty()) GTEST_SKIP() << why;                                        \
    } while (0)

void expect_no_sanitizer_report(EngineProcess& engine) {
    const std::string& err = engine.error_text();
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

// After `command`, the engine still reads its input at once.
void expect_answers_isready(EngineProcess& engine, const std::string& command) {
    engine.send("isready");
    engine.read_until("readyok", 20000);
    EXPECT_TRUE(engine.found_last()) << "no readyok after " << command << "\n" << engine.error_text();
}

// A bench file is read only when it is a regular file: a directory, a pipe
// without a writer or an endless device is refused without blocking the loop.
TEST(BenchLimits, PositionFilesThatAreNoRegularFilesAreRefused) {
    SKIP_WITHOUT_ENGINE();
    const std::string fifo = ::testing::TempDir() + "bench_fifo_" + std::to_string(::getpid());
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EngineProcess engine(BUILD);
    ASSERT_TRUE(engine.started());
    for (const std::string& path : {std::string("/dev/zero"), fifo, std::string("/tmp"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        std::size_t seen = engine.error_text().size();
        engine.send("bench 16 1 1 " + path);
        expect_answers_isready(engine, "bench " + path);
        std::string err = engine.error_text().substr(seen);
        EXPECT_NE(err.find("Unable to open file " + path + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("Nodes searched"), std::string::npos) << err;
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    expect_no_sanitizer_report(engine);
    ::unlink(fifo.c_str());
}

}  // namespace
