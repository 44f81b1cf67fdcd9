// Bad input from a user interface, sent to the real program: malformed FENs,
// move lists, go arguments, option values and oversized lines. After each
// one the engine must answer isready and play a legal move from the position
// it is given next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox/board_replay.h"
#include "blackbox/support.h"

using korvel_test::EngineProcess;

namespace {

const char* const BUILD = "avx2";

// The reference position: black to move, its queen on d5 attacked.
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const REFERENCE = "position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3";
const std::vector<std::string> REFERENCE_MOVES = {"e2e4", "d7d5", "e4d5", "d8d5", "b1c3"};

// True when `move` is legal after REFERENCE_MOVES from the start position.
bool legal_in_reference(const std::string& move) {
    std::vector<std::string> all = REFERENCE_MOVES;
    all.push_back(move);
    return korvel_test::legal_line(START_FEN, all);
}

std::vector<std::string> bad_lines() {
    std::vector<std::string> lines = {
        // FENs: missing fields, wrong board shapes, kings, pawns, castling,
        // en passant, counters, bytes.
        "position fen", "position fen ", "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "position fen rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
        "position fen rnbqkknr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w - - 0 1",
        "position fen rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w - - 0 1", "position fen 4k3/8/8/8/8/8/8/8 w - - 0 1",
        "position fen P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "position fen 4k3/8/8/8/8/8/8/p3K3 b - - 0 1",
        "position fen 4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "position fen 4k3/8/8/8/8/8/8/4K3 w XYZ - 0 1",
        "position fen 4k3/8/8/8/8/8/8/4K3 w - e4 0 1", "position fen 4k3/8/8/8/8/8/8/4K3 w - z9 0 1",
        "position fen 4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 99999999999999999999",
        "position fen 4k3/8/8/8/8/8/8/4K3 w - - -5 -7", "position fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1",
        "position fen kK6/8/8/8/8/8/8/8 b - - 0 1", "position fen 4k3/4Q3/4K3/8/8/8/8/8 w - - 0 1",
        "position fen QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQkQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQK w - - 0 1",
        "position fen 88888888/8/8/8/8/8/8/8 w - - 0 1", "position fen /////// w - - 0 1",
        "position fen r\xc3\xa9" "bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "position fen \xff\xfe\x01",
        "position fen " + std::string(600, '1'), "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1" + std::string(300, '/'),
        // Move lists.
        "position startpos moves e2e4 e7e5 xx d2d4", "position startpos moves e2e5", "position startpos moves E2E4",
        "position startpos moves e1g1", "position startpos moves e7e8q", "position startpos moves " + std::string(5000, 'a'),
        "position startpos moves", "position startposmoves e2e4", "position moves e2e4", "position xyz", "position",
        "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8k", "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8qq",
        // go arguments: garbage, missing and huge values (each search is
        // stopped before the next line).
        "go wtime", "go wtime -1000 btime -5 winc -100 binc -100", "go wtime 99999999999999999999 btime 9999999999999",
        "go movestogo 0 wtime 1000 btime 1000", "go movestogo -5 wtime 1000 btime 1000", "go depth -1",
        "go depth 99999999999", "go nodes -1", "go movetime -1", "go mate -3", "go searchmoves", "go searchmoves xx yy",
        "go garbage 17 more garbage", "go wtime 2000 btime 2000 winc 2147483647 binc 2147483647",
        "go wtime 2147483647 btime 2147483647 movestogo 1", "go wtime -2147483648 btime -2147483648 winc -2147483648",
        "go wtime 1000 btime 1000 movestogo 2147483647", "go wtime 1000 btime 1000 movestogo -2147483648", "go movetime -2147483648", "go nodes 18446744073709551615",
        "go mate 2147483647", "go mate -2147483648", "go depth -2147483648", "go perft", "go perft -5", "go perft 99999999999",
        // Options: out of range, unknown, malformed.
        "setoption name Hash value 0", "setoption name Hash value 99999999999", "setoption name Threads value 0",
        "setoption name Threads value 100000", "setoption name MultiPV value 501", "setoption name Unknown value 3",
        "setoption", "setoption name", "setoption value 3", "setoption name Contempt value abc",
        "setoption name UCI_Chess960 value maybe", "setoption name SyzygyPath value /nonexistent:/dev/null::",
        "setoption name BookFile value /dev/null", "setoption name BookFile value /nonexistent",
        "setoption name Use NNUE value garbage", "perft 17", "perft -1",
        // Lines of every shape.
        "", "   ", "\t", "\r", "quitx", "QUIT", std::string(200000, 'x'), "\xff\xfe\xfd", "go\x01" "depth 5",
    };
    return lines;
}

TEST(BadInput, EveryBadLineLeavesAnEngineThatAnswersAndPlaysLegally) {
    SKIP_WITHOUT_ENGINE(BUILD);
    EngineProcess engine(BUILD);
    ASSERT_TRUE(engine.started());
    for (const std::string& bad : bad_lines()) {
        SCOPED_TRACE("after: " + bad.substr(0, 120));
        engine.send(bad);
        engine.send("stop");
        engine.send("isready");
        engine.read_until("readyok", 20000);
        ASSERT_TRUE(engine.found_last()) << engine.error_text();
        // Let a stopped search's bestmove arrive before the check search.
        if (bad.starts_with("go"))
            while (!engine.silent_for(100))
                while (engine.read_line(0)) {
                }
        engine.send(REFERENCE);
        engine.send("go depth 3");
        std::vector<std::string> lines = engine.read_until("bestmove", 20000);
        ASSERT_TRUE(engine.found_last()) << engine.error_text();
        EXPECT_TRUE(legal_in_reference(korvel_test::bestmove_word(lines.back()))) << lines.back();
    }
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

// A search without any limit (a mate distance alone included) runs until `stop`. A second `go` while it runs
// must not wait for it for ever: both searches end with a bestmove and the
// engine still reads its input.
TEST(BadInput, GoDuringASearchWithoutLimitsIsServed) {
    SKIP_WITHOUT_ENGINE(BUILD);
    for (const char* first : {"go", "go depth 0", "go nodes 0 movetime 0", "go e1g1 30", "go mate 3"}) {
        SCOPED_TRACE(first);
        EngineProcess engine(BUILD);
        engine.send(REFERENCE);
        engine.send(first);
        engine.read_until("info depth 2 ", 10000);
        engine.send("go depth 2");
        engine.send("isready");
        std::vector<std::string> lines = engine.read_until("readyok", 10000);
        ASSERT_TRUE(engine.found_last()) << "the command loop stopped reading";
        std::string last_bestmove;
        int bestmoves = 0;
        auto count = [&](const std::vector<std::string>& got) {
            for (const std::string& l : got)
                if (l.starts_with("bestmove ")) {
                    ++bestmoves;
                    last_bestmove = l;
                }
        };
        count(lines);
        while (bestmoves < 2) {
            lines = engine.read_until("bestmove", 10000);
            ASSERT_TRUE(engine.found_last());
            count(lines);
        }
        EXPECT_TRUE(legal_in_reference(korvel_test::bestmove_word(last_bestmove))) << last_bestmove;
        EXPECT_TRUE(korvel_test::quits_cleanly(engine));
    }
}

// On the command line no stop can follow: a search without any limit ends
// like end of input, with its bestmove, and the program exits.
TEST(BadInput, CommandLineSearchWithoutLimitsEnds) {
    SKIP_WITHOUT_ENGINE(BUILD);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"go"}, {"go", "mate", "3"}}) {
        EngineProcess engine(BUILD, args);
        engine.read_until("bestmove", 10000);
        EXPECT_TRUE(engine.found_last()) << args.size();
        EXPECT_TRUE(korvel_test::exits_cleanly(engine));
    }
}

}  // namespace
