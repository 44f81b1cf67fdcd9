// Tablebase sessions with the real program: the path scan's summary, the
// board display's tablebase lines, and searches from tablebase positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "blackbox/support.h"
#include "board/position.h"
#include "fixtures/dtm_fixture.h"
#include "frontend/uci_text.h"
#include "support/own_board.h"
#include "support/scratch_dir.h"
#include "support/shared_data.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_moves.h"

using korvel_test::EngineProcess;

namespace {

std::string syzygy_dir() { return korvel_test::shared_syzygy_dir(); }

// Solved on the first call and kept for the program's life; both the KRvK file and the expected
// mate distances in the tests come from this one solution.
const dtm_fixture::Solution& rook_solution() {
    static dtm_fixture::Solution sol = dtm_fixture::solve('R');
    return sol;
}

// DTM fixtures of KQvK and KRvK, written once per program.
const std::string& fixture_dir() {
    // The static initialiser runs once, so the directory and its two files are made on the first
    // call and later calls just return the path.
    static std::string dir = [] {
        const std::string d = korvel_test::scratch_file("dtm");
        std::filesystem::create_directory(d);
        dtm_fixture::write_dtm_file((d + "/KQvK.rtbm").c_str(), dtm_fixture::solve('Q'), true);
        dtm_fixture::write_dtm_file((d + "/KRvK.rtbm").c_str(), rook_solution(), false);
        return d;
    }();
    return dir;
}

// In-process probes to judge the program's moves.
struct Judge : korvel_test::OwnBoard {
    Judge() : OwnBoard(64, 8, 40 * MAX_MOVES) {
        // The tables are loaded into the test process for the first Judge only; capturing stdout
        // keeps whatever tb_set_path prints out of the test output.
        static bool init = [] {
            testing::internal::CaptureStdout();
            tb_set_path(syzygy_dir().c_str());
            testing::internal::GetCapturedStdout();
            return true;
        }();
        (void)init;
    }
    // WDL and DTZ of the position after the move text, from the mover's view.
    void after(const std::string& fen, const std::string& move, int* wdl, int* dtz) {
        Position* p = set(fen);
        std::vector<char> text(move.begin(), move.end());
        // The text was copied without its terminator, which parse_move needs to find the end.
        text.push_back(0);
        Move m = parse_move(p, text.data());
        ASSERT_NE(m, MOVE_NONE) << move;
        // The probes below see the board with the opponent to move. WDL is negated back to the
        // mover, while DTZ keeps the opponent's sign: a winning move gives a negative dtz, so 1 -
        // dtz counts the plies including the move itself.
        tb_play(p, m);
        int s;
        *wdl = -tb_wdl_probe(p, &s);
        *dtz = tb_dtz_probe(p, &s);
        unmake_move(p, m);
    }
};

// Sets the path and returns the last "Found" line printed before readyok, or an empty string when
// the engine printed none.
std::string scan(EngineProcess& engine, const std::string& path) {
    engine.send("setoption name SyzygyPath value " + path);
    engine.send("isready");
    std::string found;
    for (const std::string& l : engine.read_until("readyok"))
        if (l.starts_with("info string Found")) found = l;
    return found;
}

struct SearchResult {
    std::string bestmove, last_info;
};

// Returns the move played and the last depth line that carries a pv; last_info stays empty if no
// such line came before bestmove.
SearchResult search(EngineProcess& engine, const std::string& fen, const std::string& go) {
    engine.send("position fen " + fen);
    engine.send(go);
    SearchResult r;
    for (const std::string& l : engine.read_until("bestmove", 30000)) {
        if (l.starts_with("info depth") && l.find(" pv ") != std::string::npos) r.last_info = l;
        if (l.starts_with("bestmove")) r.bestmove = korvel_test::bestmove_word(l);
    }
    return r;
}

}  // namespace

TEST(TablebaseSession, PathScanSummaries) {
    SKIP_WITHOUT_ENGINE("avx2");
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    EngineProcess engine("avx2");
    ASSERT_TRUE(engine.started());
    EXPECT_EQ(scan(engine, syzygy_dir()), "info string Found 35 WDL, 0 DTM and 35 DTZ tablebase files.");
    // The missing directory and the empty entries must be skipped without losing the others; the 2
    // DTM files are the fixtures.
    EXPECT_EQ(scan(engine, "/nonexistent;;" + syzygy_dir() + ";" + fixture_dir() + ";"),
              "info string Found 35 WDL, 2 DTM and 35 DTZ tablebase files.");
    // The same engine had tables loaded a moment ago, so zero counts also show that a new path
    // replaces the old one.
    EXPECT_EQ(scan(engine, ";;"), "info string Found 0 WDL, 0 DTM and 0 DTZ tablebase files.");
    // This value makes the engine print no summary at all, unlike a path in which nothing is
    // found.
    EXPECT_EQ(scan(engine, "<empty>"), "");
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST(TablebaseSession, BoardDisplayShowsTheTables) {
    SKIP_WITHOUT_ENGINE("avx2");
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    EngineProcess engine("avx2");
    scan(engine, syzygy_dir() + ";" + fixture_dir());
    const std::string fen = "8/8/8/8/8/2k5/8/KR6 w - - 0 1";
    engine.send("position fen " + fen);
    engine.send("d");
    engine.send("isready");
    std::vector<std::string> lines = engine.read_until("readyok");
    Judge judge;
    int s;
    Position* p = judge.set(fen);
    int dtz = tb_dtz_probe(p, &s);
    // White king a1, rook b1 and black king c3, as in the FEN; the two must be changed together.
    int plies = rook_solution().plies[0][dtm_fixture::pos_index(SQ_A1, SQ_B1, SQ_C3)];
    char expected_dtz[64], expected_dtm[64];
    std::snprintf(expected_dtz, sizeof expected_dtz, "Tablebases DTZ: %4d (1)", dtz);
    // Plies become moves by rounding up, because the mating side plays both the first and the last
    // ply: 21 plies are mate in 11.
    std::snprintf(expected_dtm, sizeof expected_dtm, "Tablebases DTM: mate %d (1)", (plies + 1) / 2);
    EXPECT_TRUE(korvel_test::has_line(lines, "Tablebases WDL:    2 (1)"));
    EXPECT_TRUE(korvel_test::has_line(lines, expected_dtz));
    EXPECT_TRUE(korvel_test::has_line(lines, expected_dtm));
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

// With DTM files the search reports the exact mate and a line that ends in
// mate; without them the tablebase win score; tbhits are counted.
TEST(TablebaseSession, SearchReportsTablebaseScores) {
    SKIP_WITHOUT_ENGINE("avx2");
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    EngineProcess engine("avx2");
    scan(engine, syzygy_dir() + ";" + fixture_dir());
    const std::string fen = "8/8/8/8/8/2k5/8/KR6 w - - 0 1";
    int plies = rook_solution().plies[0][dtm_fixture::pos_index(SQ_A1, SQ_B1, SQ_C3)];
    SearchResult r = search(engine, fen, "go depth 5");
    // The closing blank keeps a shorter number from matching the start of a longer one, such as
    // "mate 1" in "mate 11".
    EXPECT_NE(r.last_info.find("score mate " + std::to_string((plies + 1) / 2) + " "), std::string::npos)
        << r.last_info;
    EXPECT_NE(r.last_info.find(" tbhits "), std::string::npos);
    EXPECT_EQ(r.last_info.find(" tbhits 0 "), std::string::npos);
    std::size_t pv = r.last_info.find(" pv ");
    int moves = 0;
    // Counting starts at the blank after "pv", and one blank precedes each move, so " pv b1b2
    // c3d3" gives 2. The line must run right to the mate, one move for each ply.
    for (std::size_t i = pv + 3; i < r.last_info.size(); ++i) moves += r.last_info[i] == ' ';
    EXPECT_EQ(moves, plies) << r.last_info;

    engine.send("setoption name SyzygyUseDTM value false");
    r = search(engine, fen, "go depth 5");
    EXPECT_NE(r.last_info.find("score cp 15265 "), std::string::npos) << r.last_info;
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

// Searches from tablebase positions keep the result: the win (within the
// fifty-move rule when it is on), the draw, and the quickest conversion
// when the counter is already high.
TEST(TablebaseSession, SearchKeepsTheResultWithAndWithoutTheFiftyMoveRule) {
    SKIP_WITHOUT_ENGINE("avx2");
    ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
    Judge judge;
    const char* fens[] = {
        "8/8/8/8/8/2k5/8/KQ6 w - - 0 1",    "8/8/3k4/8/8/8/1r6/1Q2K3 w - - 0 1",
        "8/8/8/8/1k6/8/3P4/1K6 w - - 0 1",  "8/8/8/8/8/1q6/2k5/K7 b - - 0 1",
        "2k5/8/8/8/8/8/8/1K1R1N2 w - - 0 1", "8/5k2/8/8/3K4/8/2P5/8 w - - 0 1",
    };
    // A new process for each setting, so that nothing learned under one rule reaches the searches
    // under the other.
    for (int rule = 0; rule < 2; ++rule) {
        EngineProcess engine("avx2");
        scan(engine, syzygy_dir());
        engine.send(std::string("setoption name Syzygy50MoveRule value ") + (rule ? "true" : "false"));
        for (const char* fen : fens) {
            int s;
            Position* p = judge.set(fen);
            int root = tb_wdl_probe(p, &s);
            SearchResult r = search(engine, fen, "go depth 6");
            int wdl, dtz;
            judge.after(fen, r.bestmove, &wdl, &dtz);
            // Only signs are compared: a win must stay a win and a loss a loss, which leaves draws
            // as draws. How fast the move wins is not judged here.
            EXPECT_EQ(wdl > 0, root > 0) << fen << " " << r.bestmove;
            EXPECT_EQ(wdl < 0, root < 0) << fen << " " << r.bestmove;
        }
        // Counter set so that only the quickest conversion stays within the
        // rule: with the rule on the program must find it.
        const std::string base = "8/8/8/8/8/2k5/8/KQ6 w - - ";
        Position* p = judge.set(base + "0 1");
        ScoredMove* start = (p->current_record - 1)->list_end;
        ScoredMove* end = generate_legal_moves(p, start);
        std::vector<Move> legal;
        // The moves are copied out of the board's own list memory before judge.after sets up and
        // plays on that same board.
        for (ScoredMove* m = start; m < end; ++m) legal.push_back(m->move);
        int quickest = 1000;
        for (Move m : legal) {
            char text[8];
            int wdl, dtz;
            judge.after(base + "0 1", format_move(text, m, false), &wdl, &dtz);
            // A winning move after which DTZ is -9 converts in 10 plies: itself and nine more.
            if (wdl > 0) quickest = std::min(quickest, 1 - dtz);
        }
        // With a quickest conversion of 10 plies the counter starts at 90, so that line ends
        // exactly at 100 and a slower one runs past it.
        std::string fen = base + std::to_string(100 - quickest) + " 70";
        SearchResult r = search(engine, fen, "go depth 6");
        int wdl, dtz;
        judge.after(fen, r.bestmove, &wdl, &dtz);
        EXPECT_GT(wdl, 0) << r.bestmove;
        // With the rule off a slower win is still a win, so any winning move passes.
        if (rule) {
            EXPECT_EQ(1 - dtz, quickest) << r.bestmove;
        }
        EXPECT_TRUE(korvel_test::quits_cleanly(engine));
    }
}
