// Black-box sessions about the position the engine is given: refused FENs
// and move lists leave no position to search, odd but readable FENs (en
// passant fields in check among them) are searched as read and answered
// with legal moves only, standard-chess castling off the e-file is written
// as the king taking its rook, and `searchmoves` passes over words that name
// no legal move.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/board_replay.h"
#include "blackbox/support.h"
#include "board/naive_board.h"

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
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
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

// Runs `go` on the position set from fen and checks, on a board that knows
// nothing of the engine, that the bestmove and every reported line are legal.
void expect_legal_answer(EngineProcess& engine, const char* fen, const char* go) {
    SCOPED_TRACE(go);
    engine.send(go);
    std::vector<std::string> lines = engine.read_until("bestmove", 30000);
    ASSERT_TRUE(engine.found_last()) << engine.error_text();
    naive_board::NaiveBoard board(fen);
    EXPECT_TRUE(board.play(korvel_test::bestmove_word(lines.back()), false)) << lines.back();
    for (const std::string& l : lines) {
        std::size_t pv = l.find(" pv ");
        if (pv == std::string::npos) continue;
        naive_board::NaiveBoard line(fen);
        std::istringstream words(l.substr(pv + 4));
        for (std::string move; words >> move;) ASSERT_TRUE(line.play(move, false)) << move << " in " << l;
    }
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
        expect_legal_answer(engine, fen, "go depth 6");
        // perft runs without faults (the sanitizer builds report them).
        std::vector<std::string> perft = reply_to(engine, "perft 3");
        EXPECT_FALSE(perft.empty());
    }
    expect_clean_exit(engine);
}

// En passant fields in check positions no game reaches: whatever the
// search answers, and every line it reports, is legal for a board that knows
// nothing of the engine.
TEST(PositionSession, EnPassantFieldsNeverLeadToAnIllegalMove) {
    SKIP_WITHOUT_ENGINE(BUILD);
    Engine engine;
    const char* fens[] = {
        "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3",
        "4k3/8/8/3pP3/8/5n2/8/4K3 w - d6",
        "4k3/8/8/2pP1p2/4K3/8/8/8 w - c6",
        "4k2R/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
        "8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1",
        "B7/8/8/8/3Pp3/8/6k1/4K3 b - d3 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        EXPECT_EQ(reply_to(engine, std::string("position fen ") + fen), std::vector<std::string>{});
        for (const char* go : {"go depth 1", "go depth 10"}) expect_legal_answer(engine, fen, go);
    }
    // Asked for the capture where it ends no check: that word names no legal
    // move, so it is passed over.
    const char* const refused[][2] = {
        {"4k3/8/8/3pP3/8/5n2/8/4K3 w - d6", "go depth 5 searchmoves e5d6"},
        {"4k3/8/8/2pP1p2/4K3/8/8/8 w - c6", "go depth 5 searchmoves d5c6"},
        {"4k2R/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "go depth 5 searchmoves d4e3"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(reply_to(engine, std::string("position fen ") + c[0]), std::vector<std::string>{});
        expect_legal_answer(engine, c[0], c[1]);
    }
    expect_clean_exit(engine);
}

// Standard-chess castling with the king off the e-file is written, read and
// searched as the king taking its rook; the king's target square names only
// the king's own step, or no move.
TEST(PositionSession, CastlingWordsOffTheEFile) {
    SKIP_WITHOUT_ENGINE(BUILD);
    Engine engine;
    struct Case {
        const char* command;
        const char* fen;  // shown by `d` afterwards
    };
    const Case cases[] = {
        {"position fen 4k3/8/8/8/8/8/8/RK6 w Q - 0 1 moves b1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"position fen 4k3/8/8/8/8/8/8/RK6 w Q - 0 1 moves b1c1", "4k3/8/8/8/8/8/8/R1K5 b - - 1 1"},
        {"position fen 4k3/8/8/8/8/8/8/6KR w K - 0 1 moves g1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"position fen 2r5/8/8/8/8/8/6PP/k2KR3 w K - 0 1 moves d1e1", "2r5/8/8/8/8/8/6PP/k4RK1 b - - 1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(reply_to(engine, c.command), std::vector<std::string>{});
        std::vector<std::string> shown = reply_to(engine, "d");
        EXPECT_NE(std::find(shown.begin(), shown.end(), std::string("Fen: ") + c.fen), shown.end());
    }
    // The old word of the king standing on its target names no move now.
    std::vector<std::string> lines = reply_to(engine, "position fen 4k3/8/8/8/8/8/8/6KR w K - 0 1 moves g1g1");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("g1g1"), std::string::npos) << lines[0];
    EXPECT_EQ(reply_to(engine, "position fen 4k3/8/8/8/8/8/8/6KR w K - 0 1"), std::vector<std::string>{});
    expect_legal_answer(engine, "4k3/8/8/8/8/8/8/6KR w K - 0 1", "go depth 4 searchmoves g1g1");
    engine.send("go depth 4 searchmoves g1h1");
    lines = engine.read_until("bestmove", 20000);
    ASSERT_TRUE(engine.found_last());
    EXPECT_EQ(korvel_test::bestmove_word(lines.back()), "g1h1");
    expect_clean_exit(engine);
}

// The half-move clock stays at 255, from the FEN and along the move list,
// and a position with that clock is searched as a draw.
TEST(PositionSession, HalfMoveClockStaysAt255) {
    SKIP_WITHOUT_ENGINE(BUILD);
    Engine engine;
    EXPECT_EQ(reply_to(engine, "position fen 4k3/8/8/8/8/8/8/4K2R w - - 300 1"), std::vector<std::string>{});
    std::vector<std::string> shown = reply_to(engine, "d");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Fen: 4k3/8/8/8/8/8/8/4K2R w - - 255 1"), shown.end());
    EXPECT_EQ(reply_to(engine, "position fen 4k3/8/8/8/8/8/8/4K2R w - - 254 200 moves h1h2 e8d8 h2h1 d8e8 h1h2 e8d8"),
              std::vector<std::string>{});
    shown = reply_to(engine, "d");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Fen: 3k4/8/8/8/8/8/7R/4K3 w - - 255 203"), shown.end());
    engine.send("go depth 12");
    std::vector<std::string> lines = engine.read_until("bestmove", 30000);
    ASSERT_TRUE(engine.found_last()) << engine.error_text();
    int scores = 0;
    for (const std::string& l : lines) {
        if (l.find(" score ") == std::string::npos) continue;
        ++scores;
        EXPECT_NE(l.find(" score cp 0 "), std::string::npos) << l;
    }
    EXPECT_GT(scores, 0);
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
