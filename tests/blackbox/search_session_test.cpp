// Black-box sessions of the real program: searches driven through its pipes.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "blackbox/board_replay.h"
#include "blackbox/support.h"
#include "board/position.h"
#include "frontend/uci_text.h"
#include "support/board_tables.h"
#include "support/scratch_dir.h"

using korvel_test::count_prefix;
using korvel_test::EngineProcess;

namespace {

const char* const NATIVE = "avx2";

// Matches a full info line with a principal variation. Callers use these groups: 1 is the depth, 3
// the MultiPV index, 4 the score with its unit (`cp 12`, `mate 3`) and 11 the moves, with a
// leading space. A new bracket pair in front of them shifts these numbers. The static is compiled
// once, on the first call.
const std::regex& info_line_pattern() {
    static const std::regex pattern(
        "^info depth (\\d+) seldepth (\\d+) multipv (\\d+) score (cp -?\\d+|mate -?\\d+)( lowerbound| upperbound)?"
        " nodes (\\d+) nps (\\d+)( hashfull \\d+)? tbhits (\\d+) time (\\d+) pv(( [a-h][1-8][a-h][1-8][nbrq]?)+)$");
    return pattern;
}

const std::regex& currmove_pattern() {
    static const std::regex pattern("^info depth \\d+ currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \\d+$");
    return pattern;
}

// Cuts at runs of spaces, so leading, doubled and trailing spaces give no empty words: ` e2e4
// e7e5 ` becomes `e2e4` and `e7e5`. Group 11 of the info pattern relies on this, as it starts with
// a space.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        // j equals i only when nothing but spaces was left; that tail is dropped.
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Records of the test process's own board.
struct Replay {
    // The tables are set up before any position is read. All 400 records exist from the start,
    // because a Position keeps a raw pointer into the vector and a later resize could leave it
    // dangling.
    Replay() {
        korvel_test::init_board_tables_once();
        records.resize(400);
    }
    std::vector<PlyRecord> records;
};

// Filled by run_search. While `finished` is false, `bestmove` and `last_score` are empty and
// `lines` holds just what came before the wait ended.
struct SearchResult {
    std::vector<std::string> lines;  // every line up to and including bestmove
    // The whole line, prefix included, so callers take word 1 of split() to get the move.
    std::string bestmove;
    std::string last_score;  // "cp 12" / "mate 3" of the last info line with a pv
    bool finished = false;
};

// Checks every `info` line of a search and replays every principal line.
void check_lines(const std::vector<std::string>& lines, const std::string& fen) {
    for (const std::string& line : lines) {
        // Other output, such as `info string` text and the bestmove line itself, is not judged
        // here.
        if (!line.starts_with("info depth ")) continue;
        if (line.find(" currmove ") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, currmove_pattern())) << line;
            continue;
        }
        // A root without legal moves is reported without a principal variation, so the full
        // pattern cannot match it.
        if (line.starts_with("info depth 0 score ")) continue;
        std::smatch m;
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(std::regex_match(line, m, info_line_pattern())) << line;
        std::string bad;
        // The line is replayed from `fen`, so that has to be the searched position itself, with
        // any moves of the position command already played.
        EXPECT_TRUE(korvel_test::legal_line(fen, split(m[11].str()), false, &bad)) << "illegal " << bad << " in " << line;
    }
}

// Sends the position and the go command and reads up to bestmove. Each matching info line
// overwrites `last_score`, so the final one wins; that may be a bound, or the last line of a
// MultiPV set.
SearchResult run_search(EngineProcess& engine, const std::string& position_cmd, const std::string& go,
                        int timeout_ms = 30000) {
    SearchResult r;
    engine.send(position_cmd);
    engine.send(go);
    r.lines = engine.read_until("bestmove", timeout_ms);
    r.finished = engine.found_last();
    // Without this return the last line read would pass for the bestmove, and back() on an empty
    // vector is undefined.
    if (!r.finished) return r;
    r.bestmove = r.lines.back();
    for (const std::string& line : r.lines) {
        std::smatch m;
        if (std::regex_match(line, m, info_line_pattern())) r.last_score = m[4].str();
    }
    return r;
}

// Gives the FEN that check_lines replays from. Any command that is not `position fen ` yields the
// start position, and a `moves` part is not played, so use it only for commands without one.
std::string fen_of(const std::string& position_cmd) {
    const std::string prefix = "position fen ";
    if (position_cmd.starts_with(prefix)) return position_cmd.substr(prefix.size());
    return "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}

// ---------------------------------------------------------------------------
// An independent mate finder over the legal moves of the test's own board:
// does the side to move mate within n of its moves?
bool mates_within(Position* pos, int n) {
    // Tries each move of the side to move and accepts the first that mates or after which every
    // reply still loses. Each level keeps its own move lists on the stack and the tree grows with
    // every legal move, so n has to stay small.
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal_moves(pos, list);
    for (ScoredMove* p = list; p < end; ++p) {
        // Whether the move gives check is worked out on the board before the move, as the
        // arguments are evaluated before make_move runs.
        make_move(pos, p->move, move_gives_check(pos, pos->current_record, p->move));
        ScoredMove replies[MAX_MOVES];
        ScoredMove* rend = generate_legal_moves(pos, replies);
        // No reply is mate only with the king in check. Stalemate also has no reply, but
        // `checkers` is 0, so it counts neither here nor in `all_lose`.
        bool mated = rend == replies && pos->current_record->checkers != 0;
        // With n = 1 only an immediate mate counts. With n = 2 every reply has to be met by
        // mates_within(pos, 1), and the loop stops at the first reply that escapes.
        bool all_lose = !mated && rend != replies && n > 1;
        for (ScoredMove* q = replies; all_lose && q < rend; ++q) {
            make_move(pos, q->move, move_gives_check(pos, pos->current_record, q->move));
            all_lose = mates_within(pos, n - 1);
            unmake_move(pos, q->move);
        }
        // Taken back before the result is used, so the position is restored on the early return as
        // well.
        unmake_move(pos, p->move);
        if (mated || all_lose) return true;
    }
    return false;
}

// The moves of `fen` that mate in exactly n (and not faster).
std::set<std::string> mating_moves(const std::string& fen, int n) {
    // Declared before the position, since its constructor sets up the tables that set_position and
    // the move generator work with, and it has to outlive the pointer to its records.
    Replay replay;
    Position pos{};
    pos.current_record = &replay.records[0];
    set_position(&pos, fen.c_str(), 0);
    std::set<std::string> keys;
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal_moves(&pos, list);
    for (ScoredMove* p = list; p < end; ++p) {
        make_move(&pos, p->move, move_gives_check(&pos, pos.current_record, p->move));
        ScoredMove replies[MAX_MOVES];
        ScoredMove* rend = generate_legal_moves(&pos, replies);
        // For n = 1 a key must leave no reply and give check. For larger n it must leave a reply,
        // which shuts out both stalemate and a mate on the spot; then each reply has to lose
        // within n - 1 further moves.
        bool ok = rend == replies ? pos.current_record->checkers != 0 && n == 1 : n > 1;
        for (ScoredMove* q = replies; ok && q < rend; ++q) {
            make_move(&pos, q->move, move_gives_check(&pos, pos.current_record, q->move));
            ok = mates_within(&pos, n - 1);
            unmake_move(&pos, q->move);
        }
        unmake_move(&pos, p->move);
        char text[8];
        // The set stores its own string, so `text` can be reused for the next move.
        if (ok) keys.insert(format_move(text, p->move, false));
    }
    return keys;
}

}  // namespace

TEST(SearchSession, MateInNReportsExactDistanceAndAKeyMove) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    struct Case {
        const char* fen;
        int n;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
        {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 2},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1},
        {"k7/8/2K5/8/8/8/8/1R6 w - - 0 1", 0},
    };
    EngineProcess engine(NATIVE);
    ASSERT_TRUE(engine.started());
    for (const Case& c : cases) {
        std::string fen = c.fen;
        int n = c.n;
        // An n of 0 in the table means that the distance is not written down. For the rook ending,
        // n = 1 finds no key, while c6c7 a8a7 b1a1 mates, so the loop stops at n = 2.
        if (n == 0) {
            // Find the distance with the independent solver.
            for (n = 1; n <= 3 && mating_moves(fen, n).empty(); ++n) {
            }
            // If no distance up to 3 has a key, the loop leaves n at 4 and the case fails here.
            ASSERT_LE(n, 3) << fen;
        }
        std::set<std::string> keys = mating_moves(fen, n);
        // Checks the table too: a fixed n for which the solver finds no key fails before the
        // engine is asked.
        ASSERT_FALSE(keys.empty()) << fen;
        SearchResult r = run_search(engine, "position fen " + fen, "go mate " + std::to_string(n));
        ASSERT_TRUE(r.finished) << fen;
        check_lines(r.lines, fen);
        EXPECT_EQ(r.last_score, "mate " + std::to_string(n)) << fen;
        std::vector<std::string> words = split(r.bestmove);
        ASSERT_GE(words.size(), 2u);
        // Several moves may mate in the same number, so any key the solver found is accepted.
        EXPECT_TRUE(keys.count(words[1])) << fen << ": " << r.bestmove;
    }
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST(SearchSession, NoLegalMoveAtTheRoot) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    struct Case {
        const char* fen;
        const char* info;
    };
    const Case cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},     // stalemate
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},   // checkmate
    };
    for (const Case& c : cases) {
        SearchResult r = run_search(engine, std::string("position fen ") + c.fen, "go depth 5");
        ASSERT_TRUE(r.finished);
        ASSERT_GE(r.lines.size(), 2u);
        // The depth 0 line has to stand directly before bestmove; the size check above keeps this
        // index in range.
        EXPECT_EQ(r.lines[r.lines.size() - 2], c.info);
        EXPECT_EQ(r.bestmove, "bestmove (none)");
    }
}

TEST(SearchSession, PerpetualCheckScoresZero) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    // White is a queen down but checks for ever from h5 and e8.
    const std::string fen = "8/pp4pk/8/8/8/8/q5PP/3Q3K w - - 0 1";
    // The loop is d1h5 h7g8 h5e8 g8h7 e8h5 and so on, four plies a round, so depth 14 holds three
    // full rounds.
    SearchResult r = run_search(engine, "position fen " + fen, "go depth 14");
    ASSERT_TRUE(r.finished);
    check_lines(r.lines, fen);
    EXPECT_EQ(r.last_score, "cp 0");
    EXPECT_EQ(split(r.bestmove)[1], "d1h5");
}

TEST(SearchSession, SearchmovesRestrictTheRoot) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    SearchResult r = run_search(engine, "position startpos", "go depth 6 searchmoves a2a3 h2h3");
    ASSERT_TRUE(r.finished);
    check_lines(r.lines, fen_of("position startpos"));
    std::string best = split(r.bestmove)[1];
    EXPECT_TRUE(best == "a2a3" || best == "h2h3") << r.bestmove;
    // The limit holds for each reported line, not just for the final move.
    for (const std::string& line : r.lines) {
        std::smatch m;
        if (!std::regex_match(line, m, info_line_pattern())) continue;
        std::string first = split(m[11].str())[0];
        EXPECT_TRUE(first == "a2a3" || first == "h2h3") << line;
    }
}

TEST(SearchSession, OneLegalMoveWithAClockIsPlayedQuickly) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    // Waits until the program has started, so the time measured below is that of the search.
    engine.send("isready");
    engine.read_until("readyok");
    auto start = std::chrono::steady_clock::now();
    // h2h3 is the only legal move: the queen on f2 covers g1 and g2, and the pawn on h4 blocks the
    // double step.
    SearchResult r = run_search(engine, "position fen k7/8/8/8/7p/8/5q1P/7K w - - 0 1",
                                "go wtime 60000 btime 60000 winc 1000 binc 1000");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.bestmove.starts_with("bestmove h2h3")) << r.bestmove;
    // Far below the 60000 ms on the clock, yet with room for a slow machine.
    EXPECT_LT(ms, 2500);
}

TEST(SearchSession, MultiPvReportsEveryLine) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    engine.send("setoption name MultiPV value 3");
    SearchResult r = run_search(engine, "position startpos", "go depth 7");
    ASSERT_TRUE(r.finished);
    check_lines(r.lines, fen_of("position startpos"));
    std::set<std::string> firsts;
    // Indexed by the MultiPV number 1 to 3; slot 0 stays unused. The two ASSERTs in the loop keep
    // k inside the array.
    int seen[4] = {0, 0, 0, 0};
    for (const std::string& line : r.lines) {
        std::smatch m;
        // Only depth 7 is counted. The pattern also accepts lowerbound and upperbound lines, so
        // one of those at this depth would raise a count above 1.
        if (!std::regex_match(line, m, info_line_pattern()) || m[1].str() != "7") continue;
        int k = std::stoi(m[3].str());
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 3);
        ++seen[k];
        firsts.insert(split(m[11].str())[0]);
    }
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 1);
    EXPECT_EQ(seen[3], 1);
    // Three different first moves, so no root move is reported under two numbers.
    EXPECT_EQ(firsts.size(), 3u);
}

TEST(SearchSession, InfiniteSearchEndsOnStopWithOneBestMove) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    engine.send("position startpos moves e2e4");
    engine.send("go infinite");
    // Gives the search time to get going. Info lines may well arrive meanwhile, so either result
    // is accepted.
    EXPECT_TRUE(engine.silent_for(300) || true);
    // isready is answered at once while the search runs.
    engine.send("isready");
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines = engine.read_until("readyok", 2000);
    ASSERT_TRUE(engine.found_last());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 2000);
    // Answering isready must not end the search.
    EXPECT_EQ(count_prefix(lines, "bestmove"), 0);
    engine.send("stop");
    lines = engine.read_until("bestmove", 3000);
    ASSERT_TRUE(engine.found_last());
    // No second bestmove follows.
    EXPECT_TRUE(engine.silent_for(300));
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST(SearchSession, PonderEndsOnPonderhitOrStop) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    // ponderhit: the search goes on under its clock and ends by itself.
    engine.send("position startpos moves e2e4 e7e5");
    // The opponent's time is being used here: no bestmove is due before ponderhit or stop,
    // whatever the clock says.
    engine.send("go ponder wtime 2000 btime 2000");
    EXPECT_TRUE(engine.silent_for(500) || true);
    engine.send("ponderhit");
    // No stop is sent, so the search has to end under its 2000 ms clock; the 5000 ms limit leaves
    // slack.
    std::vector<std::string> lines = engine.read_until("bestmove", 5000);
    ASSERT_TRUE(engine.found_last());
    // A second bestmove for the same search would break this silence.
    EXPECT_TRUE(engine.silent_for(200));
    // stop: ends a pondering search at once.
    engine.send("go ponder wtime 100000 btime 100000");
    engine.send("stop");
    lines = engine.read_until("bestmove", 3000);
    ASSERT_TRUE(engine.found_last());
    EXPECT_TRUE(engine.silent_for(200));
    // A new go during a pondering search collects the old one first.
    engine.send("go ponder wtime 100000 btime 100000");
    engine.send("go depth 3");
    // This first bestmove belongs to the pondering search. It has to be read away, or it would be
    // taken for the answer to `go depth 3`, which the next read collects.
    lines = engine.read_until("bestmove", 3000);
    ASSERT_TRUE(engine.found_last());
    lines = engine.read_until("bestmove", 5000);
    ASSERT_TRUE(engine.found_last());
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST(SearchSession, EndOfInputOrQuitDuringASearch) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    // Round 0 closes the input, round 1 sends quit. Both have to end the search with a bestmove
    // and then the program.
    for (int with_quit = 0; with_quit < 2; ++with_quit) {
        EngineProcess engine(NATIVE);
        engine.send("go infinite");
        EXPECT_TRUE(engine.silent_for(200) || true);
        if (with_quit)
            engine.send("quit");
        else
            engine.close_input();
        std::vector<std::string> lines = engine.read_until("bestmove", 3000);
        EXPECT_TRUE(engine.found_last()) << with_quit;
        EXPECT_TRUE(korvel_test::exits_cleanly(engine, 3000)) << with_quit;
    }
}

TEST(SearchSession, CommandLineInfiniteSearchEnds) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE, {"go", "infinite"});
    // Nothing is sent to the program here, so the infinite search has to end without a stop.
    std::vector<std::string> lines = engine.read_until("bestmove", 5000);
    EXPECT_TRUE(engine.found_last());
    EXPECT_TRUE(korvel_test::exits_cleanly(engine, 3000));
}

TEST(SearchSession, CurrmoveLinesAfterThreeSeconds) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    engine.send("position startpos");
#ifdef KORVEL_SANITIZED
    // Sanitizers slow the program down, so this build gets 3 seconds after the three-second mark
    // in place of 1.5.
    engine.send("go movetime 6000");
#else
    engine.send("go movetime 4500");
#endif
    std::vector<std::string> lines = engine.read_until("bestmove", 12000);
    ASSERT_TRUE(engine.found_last());
    int currmoves = 0;
    for (const std::string& l : lines)
        if (l.find(" currmove ") != std::string::npos) {
            ++currmoves;
            EXPECT_TRUE(std::regex_match(l, currmove_pattern())) << l;
        }
    EXPECT_GT(currmoves, 0);
    check_lines(lines, fen_of("position startpos"));
}

TEST(SearchSession, TinyClockPlaysASearchedMove) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    EngineProcess engine(NATIVE);
    // With 1 ms on the clock the outcome depends on timing, so the search is repeated.
    for (int i = 0; i < 5; ++i) {
        SearchResult r = run_search(engine, "position startpos moves e2e4", "go wtime 1 btime 1");
        ASSERT_TRUE(r.finished);
        int infos = 0;
        // regex_match yields a bool and adds 1 for each full info line; at least one shows that
        // the move was searched and not just picked.
        for (const std::string& l : r.lines) infos += std::regex_match(l, info_line_pattern());
        EXPECT_GT(infos, 0) << "no searched line before " << r.bestmove;
    }
}

namespace {

// The node total of a bench run on the command line.
std::string bench_nodes(const std::string& build, const std::vector<std::string>& args) {
    // Runs the program with its work on the command line, so it ends by itself. The output is read
    // to its end before the exit is awaited, as a process can block on a full pipe that nobody
    // empties.
    EngineProcess engine(build, args);
    engine.read_all(120000);
    engine.wait_exit(120000);
    const std::vector<std::string> totals = korvel_test::bench_node_totals(engine.error_text());
    // A run without a total gives the word `missing`, which callers test for, so that two failed
    // runs do not pass as equal counts.
    return totals.empty() ? "missing" : totals.front();
}

// In order: hash size 16, one thread, limit 7, the default positions, a depth limit, the classical
// evaluation. One thread matters, as a search shared by several threads does not repeat its node
// count.
const std::vector<std::string> CLASSICAL_BENCH = {"bench", "16", "1", "7", "default", "depth", "classical"};

using OtherBuildBench = korvel_test::EachBuild;

// One test per named build, each compared with a fresh run of NATIVE.
INSTANTIATE_TEST_SUITE_P(Programs, OtherBuildBench, ::testing::Values("sse41", "avx512", "vnni"),
                         korvel_test::build_test_name);

}  // namespace

TEST_P(OtherBuildBench, NodeCountEqualsTheNativeBuilds) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    const std::string reference = bench_nodes(NATIVE, CLASSICAL_BENCH);
    ASSERT_NE(reference, "missing");
    EXPECT_EQ(bench_nodes(GetParam(), CLASSICAL_BENCH), reference);
}

TEST(BenchSession, DeterministicNodeCountAcrossRuns) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    // Leaves the file, limit type and evaluation to the defaults.
    const std::vector<std::string> mixed = {"bench", "16", "1", "6"};
    std::string reference = bench_nodes(NATIVE, CLASSICAL_BENCH);
    ASSERT_NE(reference, "missing");
    EXPECT_EQ(bench_nodes(NATIVE, CLASSICAL_BENCH), reference);
    EXPECT_EQ(bench_nodes(NATIVE, mixed), bench_nodes(NATIVE, mixed));

    // The same count in one session after ucinewgame.
    EngineProcess engine(NATIVE);
    engine.send("bench 16 1 6 default depth classical");
    // The second bench starts after a first one that has filled the program's state; equal totals
    // show that nothing left over changes the search.
    engine.send("ucinewgame");
    engine.send("bench 16 1 6 default depth classical");
    // The commands are queued, so this limit has to cover both benches.
    EXPECT_TRUE(korvel_test::quits_cleanly(engine, 120000));
    const std::vector<std::string> totals = korvel_test::bench_node_totals(engine.error_text());
    ASSERT_EQ(totals.size(), 2u) << engine.error_text();
    EXPECT_EQ(totals[0], totals[1]);
}

// A bench file of the given lines in the test program's own folder.
std::string write_bench_file(const std::string& name, const std::vector<std::string>& lines) {
    std::string path = korvel_test::scratch_file(name);
    std::FILE* f = std::fopen(path.c_str(), "w");
    // EXPECT, because ASSERT needs a function that returns void. If the file cannot be opened the
    // path is still returned and the test is already marked as failed.
    EXPECT_NE(f, nullptr) << path;
    if (!f) return path;
    for (const std::string& line : lines) std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
    return path;
}

TEST(BenchSession, ArgumentsFilesAndErrors) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    {
        EngineProcess engine(NATIVE, {"bench", "0", "1", "1"});
        engine.read_all(5000);
        // Bad arguments are reported on standard error but do not make the exit unclean.
        EXPECT_TRUE(korvel_test::exits_cleanly(engine));
        EXPECT_NE(engine.error_text().find("Invalid hash size"), std::string::npos);
    }
    {
        EngineProcess engine(NATIVE, {"bench", "16", "513", "1"});
        engine.read_all(5000);
        EXPECT_TRUE(korvel_test::exits_cleanly(engine));
        EXPECT_NE(engine.error_text().find("Invalid thread count"), std::string::npos);
    }
    {
        EngineProcess engine(NATIVE, {"bench", "16", "1", "1", "/nonexistent/bench.fens"});
        engine.read_all(5000);
        EXPECT_TRUE(korvel_test::exits_cleanly(engine));
        EXPECT_NE(engine.error_text().find("Unable to open file /nonexistent/bench.fens"), std::string::npos);
        // No total is printed, so the bench stops at the unreadable file and does not fall back to
        // other positions.
        EXPECT_EQ(engine.error_text().find("Nodes searched"), std::string::npos);
    }
    {
        std::string path = write_bench_file("bench_lines.txt", {
            "setoption name UCI_Chess960 value true",
            "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
            "",
            "this is no position",
            "setoption name UCI_Chess960 value false",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        });
        EngineProcess engine(NATIVE, {"bench", "16", "1", "3", path, "perft"});
        std::vector<std::string> out = engine.read_all(10000);
        EXPECT_TRUE(korvel_test::exits_cleanly(engine));
        const std::string& err = engine.error_text();
        // The empty line is no position; the text line is one, refused by
        // the position command with its message and passed over.
        EXPECT_NE(err.find("Skipping line 3"), std::string::npos) << err;
        EXPECT_NE(err.find("Position: 1/3"), std::string::npos) << err;
        // The refused line keeps its number, so the output goes from 1/3 to 3/3.
        EXPECT_EQ(err.find("Position: 2/3"), std::string::npos) << err;
        EXPECT_NE(err.find("Position: 3/3"), std::string::npos) << err;
        EXPECT_EQ(count_prefix(out, "info string No valid position: invalid FEN"), 1);
        EXPECT_NE(err.find("Nodes searched  : "), std::string::npos);
        EXPECT_EQ(count_prefix(out, "position fen "), 2);
    }
}

// Bench files judge their lines by the position command alone, under the
// UCI_Chess960 value of the moment: Chess960 FENs without the option line are
// read as standard chess, refused lines are passed over and never repeat the
// previous position, and nothing is searched before a position was set.
TEST(BenchSession, FileLinesAreJudgedByThePositionCommand) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    std::string path = write_bench_file("bench_chess960_lines.txt", {
        "no position here",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e2e4",
        "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
    });
    {
        // Published perft 4 counts: 326672 and 667366.
        EngineProcess engine(NATIVE, {"bench", "16", "1", "4", path, "perft"});
        std::vector<std::string> out = engine.read_all(60000);
        EXPECT_TRUE(korvel_test::exits_cleanly(engine, 60000));
        const std::string& err = engine.error_text();
        // 326672 + 667366 = 994038. Had the refused third line repeated the position before it,
        // another 326672 would make 1320710.
        EXPECT_NE(err.find("Nodes searched  : 994038\n"), std::string::npos) << err;
        EXPECT_EQ(count_prefix(out, "position fen "), 2);
        EXPECT_EQ(count_prefix(out, "info string No valid position: "), 2);
        EXPECT_EQ(err.find("Position: 1/4"), std::string::npos) << err;
        EXPECT_NE(err.find("Position: 2/4"), std::string::npos) << err;
        EXPECT_EQ(err.find("Position: 3/4"), std::string::npos) << err;
        EXPECT_NE(err.find("Position: 4/4"), std::string::npos) << err;
    }
    {
        EngineProcess engine(NATIVE, {"bench", "16", "1", "3", path});
        std::vector<std::string> out = engine.read_all(60000);
        EXPECT_TRUE(korvel_test::exits_cleanly(engine, 60000));
        // Only the two accepted positions are searched; a refused line does not even give a
        // `bestmove (none)`.
        EXPECT_EQ(count_prefix(out, "bestmove "), 2);
    }
}

// perft reads the current position again under the UCI_Chess960 value of
// the moment.
TEST(BenchSession, PerftAfterLeavingChess960) {
    SKIP_WITHOUT_ENGINE(NATIVE);
    const std::string fen = "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1";
    EngineProcess engine(NATIVE);
    engine.send("setoption name UCI_Chess960 value true");
    engine.send("position fen " + fen);
    // The option changes after the position was set and no new position command follows, so perft
    // itself has to read the position again.
    engine.send("setoption name UCI_Chess960 value false");
    engine.send("perft 3");
    EXPECT_TRUE(korvel_test::quits_cleanly(engine, 30000));
    // The count on the test's own board.
    Replay replay;
    // Room for the move lists of the perft below. The position starts at record 1, so that record
    // 0 in front of it can carry the start of this buffer in `list_end`.
    std::vector<ScoredMove> moves(8 * MAX_MOVES);
    Position pos{};
    pos.current_record = &replay.records[1];
    replay.records[0].list_end = moves.data();
    set_position(&pos, fen.c_str(), 0);
    // The newline is part of the search text; without it a count of 123 would also be found in
    // 1234.
    std::string expected = "Nodes searched  : " + std::to_string(perft_count(&pos, 3)) + "\n";
    EXPECT_NE(engine.error_text().find(expected), std::string::npos) << engine.error_text();
}
