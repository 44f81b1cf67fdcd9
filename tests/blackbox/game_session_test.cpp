// Short games of the real program against itself, as a match runner plays
// them: standard chess and Chess960 at a fixed time per move, one and four
// threads. Every move is replayed on the test's own board; Chess960 castling
// must be written as the king taking its rook.
//
// In Chess960 mode the replay board reads castling only as king takes rook,
// so a castling written with the king's target square fails the replay.
//
// Longer games: KORVEL_GAME_PLIES=300.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "blackbox/board_replay.h"
#include "blackbox/support.h"

using korvel_test::EngineProcess;

namespace {

const char* const BUILD = "avx2";

struct GameCase {
    const char* name;
    const char* fen;
    bool chess960;
    int threads;
    int movetime;
};

const GameCase GAMES[] = {
    {"StandardOneThread", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 1, 20},
    {"StandardFourThreads", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 4, 20},
    // Rooks beside the king: castling moves the king a single file or not at all.
    {"Chess960RookBesideKing", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 1, 20},
    {"Chess960KingOnB", "rkrbbqnn/pppppppp/8/8/8/8/PPPPPPPP/RKRBBQNN w CAca - 0 1", true, 4, 20},
    {"Chess960OpenBackRank", "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true, 1, 20},
};

class Game : public ::testing::TestWithParam<GameCase> {};

INSTANTIATE_TEST_SUITE_P(Matches, Game, ::testing::ValuesIn(GAMES),
                         [](const auto& info) { return std::string(info.param.name); });

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST_P(Game, EveryMoveIsLegalAndInTime) {
    const GameCase& g = GetParam();
    SKIP_WITHOUT_ENGINE(BUILD);

    const int plies = env_int("KORVEL_GAME_PLIES", 40);
    EngineProcess engines[2] = {EngineProcess(BUILD), EngineProcess(BUILD)};
    for (EngineProcess& e : engines) {
        e.send("setoption name Threads value " + std::to_string(g.threads));
        e.send(std::string("setoption name UCI_Chess960 value ") + (g.chess960 ? "true" : "false"));
        e.send("ucinewgame");
        e.send("isready");
        e.read_until("readyok", 20000);
        ASSERT_TRUE(e.found_last()) << e.error_text();
    }
    std::vector<std::string> moves;
    std::string move_text;
    long long slowest = 0;
    for (int ply = 0; ply < plies; ++ply) {
        EngineProcess& e = engines[ply % 2];
        e.send("position fen " + std::string(g.fen) + (moves.empty() ? "" : " moves" + move_text));
        auto start = std::chrono::steady_clock::now();
        e.send("go movetime " + std::to_string(g.movetime));
        std::vector<std::string> lines = e.read_until("bestmove", 20000);
        long long used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(e.found_last()) << "no bestmove at ply " << ply << "; stderr: " << e.error_text();
        if (used > slowest) slowest = used;
        std::string move = korvel_test::bestmove_word(lines.back());
        if (move == "(none)") break;  // mate or stalemate
        std::vector<std::string> line = moves;
        line.push_back(move);
        ASSERT_TRUE(korvel_test::legal_line(g.fen, line, g.chess960))
            << "illegal " << move << " at ply " << ply << " after" << move_text;
        moves.push_back(move);
        move_text += " " + move;
    }
    // A search of 20 ms that takes a second has ignored its movetime.
    EXPECT_LT(slowest, 1000) << "slowest move";
    for (EngineProcess& e : engines) {
        EXPECT_TRUE(korvel_test::quits_cleanly(e));
    }
}

// Both castlings offered: the engine must answer in the notation of the mode,
// in its principal lines as in its bestmove.
TEST(Castling, WrittenAsTheModeAsks) {
    SKIP_WITHOUT_ENGINE(BUILD);
    struct Case {
        bool chess960;
        const char* castling;
        const char* king_side;
        const char* queen_side;
    };
    for (const Case& c : {Case{false, "KQkq", "e1g1", "e1c1"}, Case{true, "HAha", "e1h1", "e1a1"}}) {
        std::string fen = std::string("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w ") + c.castling + " - 0 1";
        EngineProcess engine(BUILD);
        engine.send(std::string("setoption name UCI_Chess960 value ") + (c.chess960 ? "true" : "false"));
        engine.send("position fen " + fen);
        engine.send(std::string("go depth 4 searchmoves ") + c.king_side + " " + c.queen_side);
        std::vector<std::string> lines = engine.read_until("bestmove", 20000);
        ASSERT_TRUE(engine.found_last()) << engine.error_text();
        std::string move = korvel_test::bestmove_word(lines.back());
        EXPECT_TRUE(move == c.king_side || move == c.queen_side) << lines.back();
        EXPECT_TRUE(korvel_test::legal_line(fen, {move}, c.chess960)) << lines.back();
        for (const std::string& l : lines) {
            std::size_t pv = l.find(" pv ");
            if (pv != std::string::npos) {
                EXPECT_TRUE(l.compare(pv + 4, 4, c.king_side) == 0 || l.compare(pv + 4, 4, c.queen_side) == 0) << l;
            }
        }
        EXPECT_TRUE(korvel_test::quits_cleanly(engine));
    }
}

}  // namespace
