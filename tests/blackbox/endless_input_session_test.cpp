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
#include "blackbox/support.h"
#include "support/scratch_dir.h"

using korvel_test::EngineProcess;

namespace {

const char* const BUILD = "avx2";
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

using korvel_test::index_of;

// After `command`, the engine still reads its input at once.
void expect_answers_isready(EngineProcess& engine, const std::string& command) {
    engine.send("isready");
    engine.read_until("readyok", 20000);
    EXPECT_TRUE(engine.found_last()) << "no readyok after " << command << "\n" << engine.error_text();
}

// ---------------------------------------------------------------------------
// bench holds the command loop: a limit that never ends a search is refused,
// and the hash and thread words saturate before their range check.
TEST(BenchLimits, UnendingOrOutOfRangeWordsAreRefused) {
    SKIP_WITHOUT_ENGINE(BUILD);
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"bench 16 1 current", "Invalid bench limit 0 for limit type depth"},  // limit word forgotten
        {"bench 16 1 0", "Invalid bench limit 0 for limit type depth"},
        {"bench 16 1 0 default time", "Invalid bench limit 0 for limit type time"},
        {"bench 16 1 0 default nodes", "Invalid bench limit 0 for limit type nodes"},
        {"bench 16 1 -7 default nodes", "Invalid bench limit -7 for limit type nodes"},
        {"bench 16 1 0 default mate", "Invalid bench limit 0 for limit type mate"},
        {"bench 16 1 -2 current mate", "Invalid bench limit -2 for limit type mate"},
        {"bench 4294967312 1 1", "Invalid hash size"},  // 2^32 + 16 is no 16 MB
        {"bench 16 4294967297 1", "Invalid thread count"},  // 2^32 + 1 is no single thread
        {"bench -4294967295 1 1", "Invalid hash size"},
    };
    EngineProcess engine(BUILD);
    ASSERT_TRUE(engine.started());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::size_t seen = engine.error_text().size();
        engine.send(c.command);
        expect_answers_isready(engine, c.command);
        std::string err = engine.error_text().substr(seen);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find("Position: "), std::string::npos) << err;
        EXPECT_EQ(err.find("Nodes searched"), std::string::npos) << err;
    }
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

// A mate limit ends every search, whether or not the position has a mate.
TEST(BenchLimits, MateSearchesEndWithOrWithoutAMate) {
    SKIP_WITHOUT_ENGINE(BUILD);
    EngineProcess engine(BUILD);
    ASSERT_TRUE(engine.started());
    // The start position has no mate in 2; the second one mates in 1.
    for (const char* position : {"position startpos", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}) {
        SCOPED_TRACE(position);
        std::size_t seen = engine.error_text().size();
        engine.send(position);
        engine.send("bench 16 1 2 current mate");
        engine.read_until("bestmove", 60000);
        ASSERT_TRUE(engine.found_last()) << "the mate search did not end";
        expect_answers_isready(engine, "bench mate");
        EXPECT_NE(engine.error_text().find("Nodes searched", seen), std::string::npos);
    }
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

// A bench file is read only when it is a regular file: a directory, a pipe
// without a writer or an endless device is refused without blocking the loop.
TEST(BenchLimits, PositionFilesThatAreNoRegularFilesAreRefused) {
    SKIP_WITHOUT_ENGINE(BUILD);
    const std::string fifo = korvel_test::scratch_file("bench_fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EngineProcess engine(BUILD);
    ASSERT_TRUE(engine.started());
    for (const std::string& path : {std::string("/dev/zero"), fifo, korvel_test::scratch_dir(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        std::size_t seen = engine.error_text().size();
        engine.send("bench 16 1 1 " + path);
        expect_answers_isready(engine, "bench " + path);
        std::string err = engine.error_text().substr(seen);
        EXPECT_NE(err.find("Unable to open file " + path + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("Nodes searched"), std::string::npos) << err;
    }
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
    ::unlink(fifo.c_str());
}

// ---------------------------------------------------------------------------
// bench and perft during a search stop and collect it before they change
// anything it reads: its bestmove comes first, then their own output.
TEST(CommandsDuringASearch, BenchAndPerftCollectTheSearchFirst) {
    SKIP_WITHOUT_ENGINE(BUILD);
    for (const char* command : {"perft 2", "go perft 2", "bench 16 1 2 current perft", "bench 16 1 1 current"}) {
        SCOPED_TRACE(command);
        EngineProcess engine(BUILD);
        ASSERT_TRUE(engine.started());
        engine.send("position startpos");
        engine.send("go infinite");
        engine.read_until("info depth 3 ", 20000);
        ASSERT_TRUE(engine.found_last());
        engine.send(command);
        engine.send("isready");
        std::vector<std::string> lines = engine.read_until("readyok", 30000);
        ASSERT_TRUE(engine.found_last());
        const int first_bestmove = index_of(lines, "bestmove ");
        const int own_output = index_of(lines, "position fen ");
        ASSERT_GE(first_bestmove, 0);
        ASSERT_GE(own_output, 0);
        EXPECT_LT(first_bestmove, own_output);
        EXPECT_TRUE(korvel_test::quits_cleanly(engine));
        if (std::string(command).find("perft") != std::string::npos) {
            EXPECT_NE(engine.error_text().find("Nodes searched  : 400\n"), std::string::npos) << engine.error_text();
        }
    }
}

// A bench refused for its words leaves a running search and its limits alone:
// the node limit still ends it.
TEST(CommandsDuringASearch, RefusedBenchLeavesTheSearchLimits) {
    SKIP_WITHOUT_ENGINE(BUILD);
    EngineProcess engine(BUILD);
    ASSERT_TRUE(engine.started());
    engine.send("position startpos");
    engine.send("go nodes 2000000");
    engine.send("bench 0 1 1");
    engine.read_until("bestmove", 120000);
    EXPECT_TRUE(engine.found_last()) << "the node limit was lost";
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

// A `go` during any search, limited or not, stops it: the old bestmove comes
// first, then the new search runs, and the loop answers meanwhile.
TEST(CommandsDuringASearch, GoStopsAnyRunningSearch) {
    SKIP_WITHOUT_ENGINE(BUILD);
    const char* const first_searches[] = {
        "go depth 99",
        "go movetime 600000",
        "go nodes 4000000000",
        "go wtime 100000000 btime 100000000",
        "go wtime 100000000 btime 100000000 movestogo 1",
        "go ponder wtime 100000 btime 100000",
        "go infinite",
    };
    for (const char* first : first_searches) {
        SCOPED_TRACE(first);
        EngineProcess engine(BUILD);
        ASSERT_TRUE(engine.started());
        engine.send("position startpos moves e2e4");
        engine.send(first);
        engine.read_until("info depth 2 ", 20000);
        ASSERT_TRUE(engine.found_last());
        engine.send("go depth 1");
        engine.send("isready");
        std::vector<std::string> lines = engine.read_until("readyok", 20000);
        ASSERT_TRUE(engine.found_last()) << "the command loop stopped reading";
        while (korvel_test::count_prefix(lines, "bestmove ") < 2) {
            std::vector<std::string> more = engine.read_until("bestmove", 20000);
            ASSERT_TRUE(engine.found_last()) << "the second search did not end";
            lines.insert(lines.end(), more.begin(), more.end());
        }
        const int old_bestmove = index_of(lines, "bestmove ");
        const int new_search = index_of(lines, "info depth 1 ", old_bestmove + 1);
        const int new_bestmove = index_of(lines, "bestmove ", old_bestmove + 1);
        EXPECT_GT(new_search, old_bestmove);
        EXPECT_GT(new_bestmove, new_search);
        for (int at : {old_bestmove, new_bestmove})
            EXPECT_TRUE(korvel_test::legal_line(START_FEN, {"e2e4", korvel_test::bestmove_word(lines[at])}))
                << lines[at];
        EXPECT_TRUE(korvel_test::quits_cleanly(engine));
    }
}

// ---------------------------------------------------------------------------
// Clocks no game produces still give a plan that ends the search: with Ponder
// on and a low Slow Mover (which scale the plan), negative, empty and tiny
// clocks end within well under a second of planned time.
TEST(HostileClocks, EverySearchEndsByItself) {
    SKIP_WITHOUT_ENGINE(BUILD);
    const char* const option_sets[][3] = {
        {"setoption name Ponder value false", "setoption name Slow Mover value 100", "setoption name nodestime value 0"},
        {"setoption name Ponder value true", "setoption name Slow Mover value 50", "setoption name nodestime value 0"},
        {"setoption name Ponder value true", "setoption name Slow Mover value 10", "setoption name nodestime value 0"},
        // Nodes as time: a budget of a few nodes is overspent by the first
        // search and stays negative for the next ones.
        {"setoption name Ponder value true", "setoption name Slow Mover value 50", "setoption name nodestime value 1"},
    };
    const char* const clocks[] = {
        "go wtime -5 btime 1000",
        "go wtime 0 btime 1000",
        // Clocks that ran out, as a GUI sends them: named, so the search is timed.
        "go wtime 0 btime 0 winc 100 binc 100",
        "go wtime 0",
        "go winc 100 binc 100",
        "go wtime -2147483648 btime -2147483648",
        "go wtime 1000 btime -5 winc -2147483648 binc -2147483648",
        "go btime 1000",
        "go wtime 10 btime 10",
        "go wtime 1 btime 1 movestogo 1",
        "go wtime 500 btime 500 movestogo -2147483648 winc -2147483648",
        "go wtime 800 btime 800 winc 0 binc 0 movestogo 2147483647",
    };
    for (const auto& options : option_sets) {
        SCOPED_TRACE(std::string(options[1]) + " / " + options[2]);
        EngineProcess engine(BUILD);
        ASSERT_TRUE(engine.started());
        for (const char* option : options) engine.send(option);
        engine.send("position startpos");  // white to move: wtime is the clock that counts
        for (int round = 0; round < 2; ++round)
            for (const char* clock : clocks) {
                SCOPED_TRACE(clock);
                engine.send(clock);
                // The planned maximum is at most 0.8 of a 1000 ms clock; the
                // rest is slack for a loaded machine.
                std::vector<std::string> lines = engine.read_until("bestmove", 20000);
                ASSERT_TRUE(engine.found_last()) << "the search did not end by itself";
                EXPECT_TRUE(korvel_test::legal_line(START_FEN, {korvel_test::bestmove_word(lines.back())}))
                    << lines.back();
            }
        EXPECT_TRUE(korvel_test::quits_cleanly(engine));
    }
}

// Without a clock word, and with infinite or ponder whatever the clocks
// say, a search waits for stop: no bestmove before it. Each case waits until
// the search is deeper than any of its clocks allows (an exhausted clock ends
// a timed search at the first limit check after its first iteration) and,
// for a clock with time on it, well past that time; then isready, whose
// readyok must come without a bestmove before it.
TEST(HostileClocks, UntimedSearchesWaitForStop) {
    SKIP_WITHOUT_ENGINE(BUILD);
    struct Case {
        const char* go;
        const char* then;  // sent once the search is under way, or nullptr
        int wait_ms;       // beyond the depth reached: the time its clock allows, and more
    };
    const Case cases[] = {
        {"go", nullptr, 0},
        {"go infinite", nullptr, 0},
        {"go infinite wtime 0 btime 0", nullptr, 0},
        {"go wtime 0 btime 0 winc 100 binc 100 movestogo 1 infinite", nullptr, 0},
        {"go infinite wtime 300 btime 300", nullptr, 1000},  // a plan of at most 0.8 x 300 ms
        {"go ponder wtime 0 btime 0 winc 100", nullptr, 0},
        // Under infinite the clocks stay unused after ponderhit too.
        {"go ponder infinite wtime 0 btime 0", "ponderhit", 0},
    };
    EngineProcess engine(BUILD);
    ASSERT_TRUE(engine.started());
    engine.send("position startpos");
    std::vector<std::string> lines;
    // Reads up to a line that begins with prefix or a bestmove; false when
    // the search has ended.
    const auto read_to = [&](const std::string& prefix, int timeout_ms) {
        const auto stop = [&](const std::string& line) { return line.starts_with(prefix) || line.starts_with("bestmove"); };
        for (const std::string& line : engine.read_until(stop, timeout_ms)) lines.push_back(line);
        return index_of(lines, "bestmove") == -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        lines.clear();
        engine.send(c.go);
        bool searching = read_to("info depth 10 ", 120000);
        ASSERT_TRUE(engine.found_last()) << "neither a depth 10 line nor a bestmove";
        if (searching && c.then) {
            engine.send(c.then);
            searching = read_to("info depth 12 ", 120000);
            ASSERT_TRUE(engine.found_last()) << "neither a depth 12 line nor a bestmove after " << c.then;
        }
        if (searching && c.wait_ms > 0) searching = read_to("bestmove", c.wait_ms);
        if (searching) {
            engine.send("isready");
            for (const std::string& line : engine.read_until("readyok", 20000)) lines.push_back(line);
            ASSERT_TRUE(engine.found_last());
        }
        const int early = index_of(lines, "bestmove");
        if (early != -1) {
            ADD_FAILURE() << "the search ended by itself: " << lines[early];
            continue;
        }
        engine.send("stop");
        lines = engine.read_until("bestmove", 20000);
        ASSERT_TRUE(engine.found_last());
        EXPECT_TRUE(korvel_test::legal_line(START_FEN, {korvel_test::bestmove_word(lines.back())})) << lines.back();
    }
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

}  // namespace
