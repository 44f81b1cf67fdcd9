// Black-box sessions about the position the engine is given: refused FENs
// and move lists leave no position to search, odd but readable FENs are
// searched as read, and `searchmoves` passes over words that name no legal
// move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox/board_replay.h"
#include "blackbox/support.h"

using korvel_test::EngineProcess;

namespace {

const char* const BUILD = "avx2";

// Everything a command prints, up to (without) the readyok of an isready sent
// after it.
std::vector<std::string> reply_to(EngineProcess& engine, const std::string& command) {
    engine.send(command);
    engine.send("isready");
    std::vector<std::string> lines = engine.read_until("readyok", 20000);
    EXPECT_TRUE(engine.found_last()) << command << ": " << engine.error_text();
    if (engine.found_last()) lines.pop_back();
    return lines;
}

// Starts the program of BUILD and reads away its identification line.
struct Engine : EngineProcess {
    Engine() : EngineProcess(BUILD) {
        send("isready");
        read_until("readyok", 20000);
    }
};

void expect_clean_exit(EngineProcess& engine) {
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(10000), 0) << engine.error_text();
    EXPECT_TRUE(korvel_test::no_sanitizer_report(engine.error_text()));
}

// After a refused `position` command, every command that needs the position
// repeats why, and `go` adds bestmove (none); nothing else happens.
void expect_no_position(EngineProcess& engine, const std::string& refusal) {
    EXPECT_EQ(reply_to(engine, "go depth 5"), (std::vector<std::string>{refusal, "bestmove (none)"}));
    EXPECT_EQ(reply_to(engine, "go infinite"), (std::vector<std::string>{refusal, "bestmove (none)"}));
    for (const char* command : {"perft 3", "go perft 3", "d", "bench 16 1 1 current", "bench 16 1 3 current perft"})
        EXPECT_EQ(reply_to(engine, command), std::vector<std::string>{refusal}) << command;
    EXPECT_EQ(engine.error_text().find("Nodes searched"), std::string::npos) << engine.error_text();
}

}  // namespace

TEST(PositionSession, RefusedFenLeavesNoPosition) {
    SKIP_WITHOUT_ENGINE(BUILD);
    Engine engine;
    engine.send("position startpos moves e2e4");
    struct Case {
        const char* fen;
        const char* why;
    };
    const Case cases[] = {
        {"8/8/8/8/8/8/8/8 w - - 0 1", "one king"},
        {"QQQQQQQQ/QQQQQQ2/8/8/8/8/p7/K5k1 b", "promoted"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", "castling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        std::vector<std::string> lines = reply_to(engine, std::string("position fen ") + c.fen);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("info string ")) << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.fen), std::string::npos) << lines[0];
        expect_no_position(engine, lines[0]);
    }
    // A good command gives a position again.
    EXPECT_EQ(reply_to(engine, "position startpos moves e2e4"), std::vector<std::string>{});
    engine.send("go depth 3");
    std::vector<std::string> lines = engine.read_until("bestmove", 20000);
    ASSERT_TRUE(engine.found_last());
    EXPECT_TRUE(korvel_test::legal_line("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                        {"e2e4", korvel_test::bestmove_word(lines.back())}))
        << lines.back();
    expect_clean_exit(engine);
}

TEST(PositionSession, BadMoveInTheListLeavesNoPosition) {
    SKIP_WITHOUT_ENGINE(BUILD);
    Engine engine;
    // Chess960 castling text in standard mode, as move 7 of the list.
    std::vector<std::string> lines =
        reply_to(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("info string ")) << lines[0];
    EXPECT_NE(lines[0].find("e1h1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" 7 "), std::string::npos) << lines[0];
    expect_no_position(engine, lines[0]);
    // With Chess960 on, the same word is castling.
    engine.send("setoption name UCI_Chess960 value true");
    EXPECT_EQ(reply_to(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1"),
              std::vector<std::string>{});
    expect_clean_exit(engine);
}

// FENs that the board reads fine are searched as read: castling letters of
// standard chess with king and rooks elsewhere, en passant squares that no
// double step explains, a board field alone.
TEST(PositionSession, ReadableFensAreSearchedAsRead) {
    SKIP_WITHOUT_ENGINE(BUILD);
    Engine engine;
    const char* fens[] = {
        "2r5/8/8/8/8/8/6PP/k2KR3 w K -",
        "r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq -",
        "r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQq -",
        "4k3/8/8/3pP3/8/5n2/8/4K3 w - d6",
        "4k3/8/8/2pP1p2/4K3/8/8/8 w - c6",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "4k3/8/8/8/8/8/8/4K2R w K-- - 0 1 and some trailing words",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        EXPECT_EQ(reply_to(engine, std::string("position fen ") + fen), std::vector<std::string>{});
        engine.send("go depth 6");
        std::vector<std::string> lines = engine.read_until("bestmove", 30000);
        ASSERT_TRUE(engine.found_last()) << engine.error_text();
        EXPECT_TRUE(korvel_test::legal_line(fen, {korvel_test::bestmove_word(lines.back())})) << lines.back();
        for (const std::string& l : lines) {
            std::size_t pv = l.find(" pv ");
            if (pv == std::string::npos) continue;
            std::vector<std::string> moves;
            for (std::size_t i = pv + 4; i < l.size();) {
                std::size_t j = l.find(' ', i);
                if (j == std::string::npos) j = l.size();
                moves.push_back(l.substr(i, j - i));
                i = j + 1;
            }
            EXPECT_TRUE(korvel_test::legal_line(fen, moves)) << l;
        }
        // perft runs without faults (the sanitizer builds report them).
        std::vector<std::string> perft = reply_to(engine, "perft 3");
        EXPECT_FALSE(perft.empty());
    }
    expect_clean_exit(engine);
}

TEST(PositionSession, SearchmovesPassOverWordsThatNameNoLegalMove) {
    SKIP_WITHOUT_ENGINE(BUILD);
    Engine engine;
    struct Case {
        const char* position;
        const char* go;
        const char* fen;  // for the legality check
        const char* only;  // the one move that may be played, or null
    };
    const Case cases[] = {
        {"position startpos", "go depth 3 searchmoves e2e5", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         nullptr},
        {"position startpos", "go depth 3 searchmoves e2e5 xyz g1f3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "g1f3"},
        // e1f1 is illegal (the queen covers f1), Kxe2 is legal.
        {"position fen 4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", "go depth 3 searchmoves e1f1", "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1",
         "e1e2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        engine.send(c.position);
        engine.send(c.go);
        std::vector<std::string> lines = engine.read_until("bestmove", 20000);
        ASSERT_TRUE(engine.found_last());
        std::string move = korvel_test::bestmove_word(lines.back());
        EXPECT_TRUE(korvel_test::legal_line(c.fen, {move})) << lines.back();
        if (c.only) {
            EXPECT_EQ(move, c.only);
        }
        for (const std::string& l : lines) EXPECT_EQ(l.find("score mate 0"), std::string::npos) << l;
    }
    expect_clean_exit(engine);
}
