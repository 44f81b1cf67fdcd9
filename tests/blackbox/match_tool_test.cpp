// The match tool (build/tools/match): its clocks, rules, move texts and Elo
// arithmetic against known values, and short matches of the real program
// against itself and against scripted engines that misbehave.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/support.h"
#include "match/match_core.h"
#include "support/board_tables.h"
#include "support/scratch_dir.h"

namespace {

using namespace korvel_match;

// ---------------------------------------------------------------------------
// Time controls and clocks.
// ---------------------------------------------------------------------------
struct TimeControlCase {
    // For valid rows this is also the expected output of time_control_text, so it has to be
    // spelled the way the tool writes it: "0.5+0.005" must come back without padding zeros.
    const char* text;
    bool valid;
    long long base_ms, increment_ms;
    int moves_to_go;
};

// Base and increment are given in seconds, and the optional number before the slash is the count
// of moves per period. "40/0.25+1" therefore reads as 250 ms for 40 moves with 1000 ms added per
// move. Among the refused texts are a zero base even with an increment, a fourth decimal, an
// exponent, a sign, and a point with no digit on one side of it.
TEST(MatchTimeControl, ReadsSecondsToTheMillisecondAndRefusesTheRest) {
    const TimeControlCase cases[] = {
        {"10+0.1", true, 10000, 100, 0}, {"2+0.05", true, 2000, 50, 0}, {"0.5+0.005", true, 500, 5, 0},
        {"40/60", true, 60000, 0, 40},   {"1.5", true, 1500, 0, 0},     {"40/0.25+1", true, 250, 1000, 40},
        {"", false, 0, 0, 0},            {"10+", false, 0, 0, 0},       {"+1", false, 0, 0, 0},
        {"0", false, 0, 0, 0},           {"0+1", false, 0, 0, 0},       {"1.0001", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},         {"10.", false, 0, 0, 0},       {".5", false, 0, 0, 0},
        {"40/", false, 0, 0, 0},         {"/10", false, 0, 0, 0},       {"0/10", false, 0, 0, 0},
        {"1e3", false, 0, 0, 0},         {"-1+0", false, 0, 0, 0},
    };
    for (const TimeControlCase& c : cases) {
        auto tc = parse_time_control(c.text);
        // A fatal check, because the lines below dereference the optional.
        ASSERT_EQ(tc.has_value(), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(tc->base_ms, c.base_ms) << c.text;
        EXPECT_EQ(tc->increment_ms, c.increment_ms) << c.text;
        EXPECT_EQ(tc->moves_to_go, c.moves_to_go) << c.text;
        EXPECT_EQ(time_control_text(*tc), c.text);
    }
}

struct ClockCase {
    const char* name;
    const char* tc;
    // Milliseconds, unlike the move times and the remaining time in this struct, which are
    // microseconds. The test multiplies it by 1000 when it charges a move.
    long long margin_ms;
    std::vector<long long> moves_us;  // time of each move
    bool flag_falls;                  // on the last move
    long long remaining_us;           // after the last move, when it did not
    int moves_left;
};

// For "2/1" two moves of 100000 us leave 800000; the second one ends the period, so a further
// 1000000 is added and the count returns to 2. For "1+0.1" the first move of 600000 leaves 400000,
// the increment makes it 500000, and the second move of 600000 overruns that. An increment is
// earned by a move made in time, so "1+5" still loses after 1000001 us.
TEST(MatchClock, ChargesMovesAddsIncrementsAndPeriodsAndFlagsBelowTheMargin) {
    const ClockCase cases[] = {
        {"IncrementAfterTheMove", "1+0.1", 0, {300000}, false, 800000, 0},
        {"ExactlyAllTheTimeIsStillInTime", "1", 0, {1000000}, false, 0, 0},
        {"OneMicrosecondTooMuch", "1", 0, {1000001}, true, 0, 0},
        {"IncrementDoesNotSaveALateMove", "1+5", 0, {1000001}, true, 0, 0},
        {"WithinTheMargin", "1", 5, {1005000}, false, -5000, 0},
        {"BeyondTheMargin", "1", 5, {1005001}, true, 0, 0},
        {"NextPeriodAfterTheLastMoveOfOne", "2/1", 0, {100000, 100000}, false, 1800000, 2},
        {"MovesToGoCountsDown", "3/1", 0, {100000}, false, 900000, 2},
        {"ClockRunsAcrossMoves", "1+0.1", 0, {600000, 600000}, true, 0, 0},
    };
    for (const ClockCase& c : cases) {
        TimeControl tc = *parse_time_control(c.tc);
        GameClock clock(tc);
        bool in_time = true;
        // The result of the last charge is the one kept, so a row must put its flag fall on the
        // final move; an earlier one would go unnoticed.
        for (long long us : c.moves_us) in_time = clock.charge(tc, us, c.margin_ms * 1000);
        EXPECT_EQ(!in_time, c.flag_falls) << c.name;
        // After a flag fall the game is over, so the clock's contents are not compared and those
        // rows hold plain zeros.
        if (!in_time) continue;
        EXPECT_EQ(clock.remaining_us, c.remaining_us) << c.name;
        EXPECT_EQ(clock.moves_left, c.moves_left) << c.name;
    }
}

// After a charge of 999500 us there are 500 us left, less than one whole millisecond, and the
// value sent must still be 1. The next charge of 1000 us takes the clock to -500 us, which the
// 5000 us margin allows, and the answer must again be 1 rather than zero or a negative number.
TEST(MatchClock, GoNeverSendsZeroWhichWouldMeanNoClock) {
    TimeControl tc = *parse_time_control("1");
    GameClock clock(tc);
    EXPECT_EQ(clock.go_ms(), 1000);
    clock.charge(tc, 999500, 0);
    EXPECT_EQ(clock.go_ms(), 1);
    clock.charge(tc, 1000, 5000);  // below zero within the margin
    EXPECT_EQ(clock.go_ms(), 1);
}

// ---------------------------------------------------------------------------
// Rules and SAN.
// ---------------------------------------------------------------------------
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct SanCase {
    const char* fen;
    const char* move;
    const char* san;
};

TEST(MatchBoard, WritesStandardAlgebraicNotation) {
    // The tests that use a GameBoard make this call first. GoogleTest can run a test alone or in
    // shuffled order, so none of them may rely on another having made it.
    korvel_test::init_board_tables_once();
    const SanCase cases[] = {
        {START, "g1f3", "Nf3"},
        {START, "e2e4", "e4"},
        {"4k3/8/8/8/8/8/8/1N1NK3 w - - 0 1", "b1c3", "Nbc3"},         // file tells them apart
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},          // same file: the rank
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"},       // both needed
        {"4k3/8/8/8/8/8/3N4/1N2K3 w - - 0 1", "d2c4", "Nc4"},         // the other knight cannot go there
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},        // en passant
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", "Ra8#"},
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", "Kxd2"},
    };
    for (const SanCase& c : cases) {
        GameBoard board;
        ASSERT_TRUE(board.set(c.fen)) << c.fen;
        Move m = board.parse(c.move);
        // A zero from parse means the text was not accepted as a move in this position. Stopping
        // here keeps a bad row from being played and reported as a notation error.
        ASSERT_NE(m, 0u) << c.fen << " " << c.move;
        // play both makes the move and returns its text. The + and # endings depend on the
        // position after the move: with a king on a8, e8=Q+ gives check along the rank, while e8=N
        // does not.
        EXPECT_EQ(board.play(m), c.san) << c.fen << " " << c.move;
    }
}

// The start position occurs before ply 1, after ply 4 and after ply 8. The check inside the loop
// runs before each move, so it also covers the second occurrence at i = 4, which must not end the
// game yet.
TEST(MatchBoard, ThreefoldRepetitionOnTheThirdOccurrence) {
    korvel_test::init_board_tables_once();
    GameBoard board;
    board.set(START);
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(board.rule_ending(), Ending::None) << "before ply " << i + 1;
        board.play(board.parse(moves[i]));
    }
    EXPECT_EQ(board.rule_ending(), Ending::Repetition);
}

TEST(MatchBoard, RepetitionIsNotCountedAcrossAPawnMove) {
    korvel_test::init_board_tables_once();
    GameBoard board;
    board.set(START);
    // The knights return to the start squares three times, but a pawn move
    // lies between the first and the others.
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "e2e3", "e7e6", "g1f3", "g8f6", "f3g1", "f6g8"})
        board.play(board.parse(m));
    // The position with both pawns moved arises after ply 6 and again after ply 10, which is
    // twice. The two earlier occurrences, before ply 1 and after ply 4, have other pawn placements
    // and must not be added to them.
    EXPECT_EQ(board.rule_ending(), Ending::None);
}

struct EndingCase {
    const char* fen;
    const char* move;  // played first, or null
    Ending ending;
};

// The fifth FEN field counts plies since the last capture or pawn move. From 99, a1a2 makes it 100
// and the game is drawn; from 98 it reaches 99 and play goes on. When the hundredth ply gives
// mate, the mate counts. The two queen moves differ in the same narrow way: from f6 the queen
// gives check but leaves g8 and h7 free, while from g6 she gives no check and leaves the king no
// square.
TEST(MatchBoard, EndingsByTheRules) {
    korvel_test::init_board_tables_once();
    const EndingCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", Ending::Checkmate},
        {"7k/5Q2/8/8/8/8/8/4K3 w - - 0 1", "f7f6", Ending::None},
        {"7k/5Q2/8/8/8/8/8/4K3 w - - 0 1", "f7g6", Ending::Stalemate},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "a1a2", Ending::FiftyMoves},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 98 80", "a1a2", Ending::None},
        {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", "a1a8", Ending::Checkmate},  // mate on the hundredth ply
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", nullptr, Ending::InsufficientMaterial},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", nullptr, Ending::InsufficientMaterial},
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", nullptr, Ending::InsufficientMaterial},  // both on dark squares
        {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", nullptr, Ending::None},                 // opposite colours
        {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", nullptr, Ending::None},
        {"4k3/8/8/8/8/8/8/3BKN2 w - - 0 1", nullptr, Ending::None},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", nullptr, Ending::None},
    };
    for (const EndingCase& c : cases) {
        GameBoard board;
        ASSERT_TRUE(board.set(c.fen)) << c.fen;
        // Rows without a move judge the position exactly as set up, which is enough for the
        // questions of material.
        if (c.move) {
            Move m = board.parse(c.move);
            ASSERT_NE(m, 0u) << c.fen << " " << c.move;
            board.play(m);
        }
        EXPECT_EQ(board.rule_ending(), c.ending) << c.fen << " " << (c.move ? c.move : "");
    }
}

// ---------------------------------------------------------------------------
// Info lines and adjudication.
// ---------------------------------------------------------------------------
struct InfoCase {
    const char* line;
    // The expected return value of read_info_score. When it is false the remaining fields are not
    // compared.
    bool read;
    bool mate;
    int value, depth;
};

// A score marked lowerbound is accepted like an exact one, and a mate score keeps its sign, so -1
// stands for being mated. A line for multipv 2 is refused although its score is well formed, since
// it does not describe the best move.
TEST(MatchInfo, ReadsTheScoreOfThePrincipalLineOnly) {
    const InfoCase cases[] = {
        {"info depth 8 seldepth 7 multipv 1 score cp -3 nodes 4638 nps 662571 tbhits 0 time 7 pv e7e6 g1f3", true,
         false, -3, 8},
        {"info depth 20 seldepth 3 multipv 1 score mate 2 nodes 100 pv a1a8", true, true, 2, 20},
        {"info depth 5 seldepth 4 multipv 1 score mate -1 nodes 100 pv a1a2", true, true, -1, 5},
        {"info depth 7 seldepth 8 multipv 1 score cp 25 lowerbound nodes 1 pv e2e4", true, false, 25, 7},
        {"info depth 9 seldepth 9 multipv 2 score cp 50 nodes 1 pv d2d4", false, false, 0, 0},
        {"info string Classical evaluation enabled.", false, false, 0, 0},
        {"info depth 12 currmove e2e4 currmovenumber 1", false, false, 0, 0},
        {"bestmove e2e4 ponder e7e5", false, false, 0, 0},
        {"info depth 3 score cp x", false, false, 0, 0},
    };
    for (const InfoCase& c : cases) {
        SearchScore s;
        ASSERT_EQ(read_info_score(c.line, &s), c.read) << c.line;
        if (!c.read) continue;
        EXPECT_EQ(s.mate, c.mate) << c.line;
        EXPECT_EQ(s.value, c.value) << c.line;
        EXPECT_EQ(s.depth, c.depth) << c.line;
    }
}

// A score in centipawns from the mover's point of view. The known flag has to be set here, because
// a default SearchScore stands for a move that came without a score.
SearchScore cp(int value) {
    SearchScore s;
    s.known = true;
    s.value = value;
    return s;
}

// Eight plies give four moves for each side. decide is asked before each record, so after seven
// plies it must still say None. In the second game White's 700 is beyond 600 but Black's -100 is
// not, and one side's opinion does not end a game.
TEST(MatchAdjudication, ResignationNeedsBothEnginesForEnoughMoves) {
    AdjudicationRules rules;  // 4 moves each beyond 600 cp
    Adjudicator agree(rules), disagree(rules);
    int winner = -1;
    for (int ply = 0; ply < 8; ++ply) {
        EXPECT_EQ(agree.decide(30, &winner), Ending::None) << ply;
        // Scores are relative to the mover, so two engines that agree on White winning report
        // opposite signs: 700 from White and -700 from Black.
        int mover = ply % 2 == 0 ? WHITE : BLACK;
        agree.record(cp(mover == WHITE ? 700 : -700), mover, false);  // black sees itself lost
        disagree.record(cp(mover == WHITE ? 700 : -100), mover, false);
    }
    EXPECT_EQ(agree.decide(30, &winner), Ending::ResignAdjudication);
    EXPECT_EQ(winner, WHITE);
    EXPECT_EQ(disagree.decide(30, &winner), Ending::None);
}

TEST(MatchAdjudication, DrawOnlyLateAndNotAcrossCapturesOrMissingScores) {
    AdjudicationRules rules;  // from move 40, 8 moves each within 10 cp
    Adjudicator quiet(rules), captured(rules), unscored(rules);
    for (int ply = 0; ply < 16; ++ply) {
        int mover = ply % 2;
        // Cycles through -1, 0 and 1, so the scores are not all equal yet stay well inside the 10
        // cp limit for all sixteen plies.
        quiet.record(cp(ply % 3 - 1), mover, false);
        // A capture at ply 3 leaves at best plies 3 to 15, thirteen of the sixteen that eight
        // moves each require.
        captured.record(cp(0), mover, ply == 3);
        // The missing score at ply 5 breaks the run, and the ten plies from 6 to 15 are too few to
        // make a new one.
        unscored.record(ply == 5 ? SearchScore{} : cp(0), mover, false);
    }
    int winner = -1;
    // The first argument is the move number. The same record gives None at 39 and a draw at 40, so
    // it is the number alone that holds the draw back.
    EXPECT_EQ(quiet.decide(39, &winner), Ending::None);
    EXPECT_EQ(quiet.decide(40, &winner), Ending::DrawAdjudication);
    EXPECT_EQ(captured.decide(60, &winner), Ending::None);
    EXPECT_EQ(unscored.decide(60, &winner), Ending::None);
}

TEST(MatchAdjudication, PlyCapAndRulesTurnedOff) {
    AdjudicationRules cap;
    cap.max_plies = 10;
    AdjudicationRules off;
    // A count of zero switches the rule off rather than making it apply at once.
    off.draw_count = off.resign_count = off.max_plies = 0;
    Adjudicator capped(cap), never(off);
    int winner = -1;
    for (int ply = 0; ply < 10; ++ply) {
        EXPECT_EQ(capped.decide(1, &winner), Ending::None);
        // 50 cp lies between the draw limit of 10 and the resignation limit of 600, so neither of
        // those rules can end the game before the cap of ten plies does.
        capped.record(cp(50), ply % 2, false);
    }
    EXPECT_EQ(capped.decide(1, &winner), Ending::PlyCap);
    // Both sides agree for 2000 plies that White is winning by far, which would satisfy the
    // default resignation rule after eight.
    for (int ply = 0; ply < 2000; ++ply) never.record(cp(ply % 2 ? -2000 : 2000), ply % 2, false);
    EXPECT_EQ(never.decide(200, &winner), Ending::None);
}

// ---------------------------------------------------------------------------
// Score and Elo.
// ---------------------------------------------------------------------------
TEST(MatchElo, EloOfAScore) {
    // The value is 400 * log10(s / (1 - s)); for 0.75 that is 400 * log10(3), about 190.85. At 1
    // and 0 the formula has no finite value, and the results must be infinities of the matching
    // sign.
    EXPECT_NEAR(elo_of_score(0.75), 190.8485019, 1e-6);
    EXPECT_NEAR(elo_of_score(0.25), -190.8485019, 1e-6);
    EXPECT_EQ(elo_of_score(0.5), 0.0);
    EXPECT_TRUE(std::isinf(elo_of_score(1.0)) && elo_of_score(1.0) > 0);
    EXPECT_TRUE(std::isinf(elo_of_score(0.0)) && elo_of_score(0.0) < 0);
}

TEST(MatchElo, IntervalFromPairsWhenEveryGameIsPaired) {
    // Ten openings each won once by each side: the pairs say nothing
    // varies, the single games say a lot does.
    MatchTally paired;
    paired.wins = 10;
    paired.losses = 10;
    // The index is twice A's points from a pair of games, so pairs[2] counts the pairs in which A
    // scored one point in total.
    paired.pairs[2] = 10;
    EloEstimate p = estimate_elo(paired);
    EXPECT_TRUE(p.pentanomial);
    // Samples are pairs here, ten of them for twenty games. Each pair scored exactly one half per
    // game, so the variance is zero and the interval shrinks to a point.
    EXPECT_EQ(p.samples, 10);
    EXPECT_NEAR(p.elo, 0, 1e-9);
    EXPECT_NEAR(p.lower, 0, 1e-9);
    EXPECT_NEAR(p.upper, 0, 1e-9);

    MatchTally unpaired = paired;
    // With the pair counts cleared they no longer account for the twenty games, so the estimate
    // falls back on single games. Their standard deviation is 0.5, and 1.96 * 0.5 / sqrt(20) is
    // about 0.219; a score of 0.719 converts to roughly 163 Elo.
    unpaired.pairs[2] = 0;
    EloEstimate g = estimate_elo(unpaired);
    EXPECT_FALSE(g.pentanomial);
    EXPECT_EQ(g.samples, 20);
    EXPECT_NEAR(g.lower, -163.3213672, 1e-6);
    EXPECT_NEAR(g.upper, 163.3213672, 1e-6);

    // 14 pairs with A scoring 0, 0.5, 1, 1.5, 2 in 1, 2, 5, 4, 2 of them.
    MatchTally mixed;
    mixed.wins = 12;
    mixed.draws = 8;
    mixed.losses = 8;
    const int counts[5] = {1, 2, 5, 4, 2};
    for (int k = 0; k < 5; ++k) mixed.pairs[k] = counts[k];
    EloEstimate m = estimate_elo(mixed);
    EXPECT_TRUE(m.pentanomial);
    // Twelve wins and eight draws make 16 points from 28 games. The pairs agree: 2 * 0.5 + 5 * 1 +
    // 4 * 1.5 + 2 * 2 = 16. Tally and pair counts have to be kept consistent when these numbers
    // change.
    EXPECT_NEAR(m.score, 16.0 / 28, 1e-12);
    EXPECT_NEAR(m.elo, 49.9754946, 1e-6);
    // The bounds are symmetric around the score, not around the Elo value: they lie about 100.5
    // below and 109.9 above 49.98, because the conversion to Elo is not linear.
    EXPECT_NEAR(m.lower, -50.5724125, 1e-6);
    EXPECT_NEAR(m.upper, 159.8927626, 1e-6);
}

TEST(MatchElo, AllWonIsAnInfiniteDifference) {
    MatchTally t;
    t.wins = 4;
    t.pairs[4] = 2;
    EloEstimate e = estimate_elo(t);
    EXPECT_TRUE(std::isinf(e.elo) && e.elo > 0);
    EXPECT_EQ(elo_text(e.elo), "+inf");
    // Negative zero compares equal to zero but would print with a minus sign, so the text function
    // has to treat it specially.
    EXPECT_EQ(elo_text(-0.0), "+0.0");
}

// ---------------------------------------------------------------------------
// The tool itself.
// ---------------------------------------------------------------------------
struct ToolRun {
    std::string output;
    std::string errors;
    int exit_code;
};

const std::string TOOL = korvel_test::tool_path("match");

// Collects the output first, then the exit code, then the error text. The timeout is passed
// separately to the reading and to the wait, so a run may take up to twice that long.
ToolRun run_match(const std::vector<std::string>& args, int timeout_ms = 120000) {
    korvel_test::EngineProcess tool(TOOL, KORVEL_BIN_DIR, args);
    ToolRun run;
    for (const std::string& line : tool.read_all(timeout_ms)) run.output += line + "\n";
    run.exit_code = tool.wait_exit(timeout_ms);
    run.errors = tool.error_text();
    return run;
}

class MatchTool : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOL("match");
        SKIP_WITHOUT_ENGINE("avx2");
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which would
        // otherwise write into a directory that does not exist.
        ASSERT_TRUE(scratch_.made());
        openings_ = write_file("openings.epd", "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2\n");
    }
    std::string write_file(const std::string& name, const std::string& text, bool executable = false) {
        std::string path = dir_ + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. That matters for scripts, since Linux refuses to execute a file that is still
        // open for writing.
        std::ofstream(path) << text;
        if (executable) ::chmod(path.c_str(), 0755);
        return path;
    }
    const korvel_test::ScratchDir scratch_{"match"};
    // Initialised from scratch_, so it must stay declared below it: members are initialised in the
    // order of their declaration.
    const std::string& dir_ = scratch_.path();
    std::string openings_;
};

// The value of a counter in a report line such as "illegal moves: A 0, B 2".
std::string report_line(const std::string& output, const std::string& head) {
    // The leading newline ties the match to the start of a line, so the very first line of the
    // output is never found. The whole line is returned, head included, or an empty string when
    // there is none.
    std::size_t at = output.find("\n" + head);
    if (at == std::string::npos) return "";
    std::size_t end = output.find('\n', at + 1);
    return output.substr(at + 1, end - at - 1);
}

std::vector<std::string> pgn_tags(const std::string& pgn, const std::string& name) {
    std::vector<std::string> values;
    std::istringstream in(pgn);
    // The space and the opening quote belong to the head, so "White" does not match a longer tag
    // name that begins the same way. For [Result "1-0"] the head has 9 of the 14 characters and
    // the closing quote and bracket take 2, which leaves the 3 of the value.
    std::string line, head = "[" + name + " \"";
    while (std::getline(in, line))
        if (line.starts_with(head)) values.push_back(line.substr(head.size(), line.size() - head.size() - 2));
    return values;
}

TEST_F(MatchTool, TwoGamesOfOneOpeningWithColoursSwapped) {
    std::string pgn = dir_ + "/games.pgn";
    ToolRun r = run_match({"--games", "2", "--nodes", "2000", "--concurrency", "2", "--openings", openings_, "--a-name",
                       "classical", "--a-option", "Use NNUE=classical", "--b-name", "pure", "--b-option",
                       "Use NNUE=pure", "--pgn", pgn});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    // These two texts come from different settings of the same option, which shows that the
    // options given for A and for B each reached an engine.
    EXPECT_NE(r.output.find("Classical evaluation enabled"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Pure NNUE evaluation"), std::string::npos) << r.output;
    std::ifstream in(pgn);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fens = pgn_tags(text, "FEN"), white = pgn_tags(text, "White"),
                             black = pgn_tags(text, "Black"), results = pgn_tags(text, "Result");
    ASSERT_EQ(fens.size(), 2u) << text;
    EXPECT_EQ(fens[0], "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2");
    EXPECT_EQ(fens[1], fens[0]);
    ASSERT_EQ(white.size(), 2u);
    EXPECT_EQ(white[0], black[1]);
    EXPECT_EQ(white[1], black[0]);
    EXPECT_NE(white[0], white[1]);
    // The report's score of A (classical) agrees with the two results.
    double a_points = 0;
    for (int i = 0; i < 2; ++i) {
        // A won when the result "1-0" and A having White are both true or both false; with the
        // draw handled first, "0-1" and A having Black is the second case.
        bool a_white = white[i] == "classical";
        if (results[i] == "1/2-1/2") a_points += 0.5;
        else if ((results[i] == "1-0") == a_white) a_points += 1;
    }
    char score[32];
    std::snprintf(score, sizeof score, "score %.1f/2", a_points);
    EXPECT_NE(report_line(r.output, "A: wins").find(score), std::string::npos) << r.output << text;
    EXPECT_NE(r.output.find("pentanomial"), std::string::npos) << r.output;
}

struct Misbehaviour {
    const char* name;
    const char* reply;  // shell commands run for every go but the first search of depth 1
    const char* limit;  // --tc or --nodes
    const char* limit_value;
    const char* counters;  // expected report line
};

// Side B is a script that answers the handshake but fails every move; side A
// (the real program) must win both games, whichever colour it has, and the
// failure must be booked on B.
TEST_F(MatchTool, FailuresOfAnEngineLoseAndAreCountedForItsSide) {
    // TooSlow answers after 0.7 s, beyond its 0.5 s clock but within the reply timeout of 1000 ms,
    // so it is a time forfeit; its illegal move is not counted as well. Crashes and Silent fail in
    // both games but show one restart, since no game follows the second failure.
    const Misbehaviour cases[] = {
        {"IllegalMove", "echo 'bestmove a1a1'", "--nodes", "500",
         "time forfeits: A 0, B 0; illegal moves: A 0, B 2; no replies: A 0, B 0; engine restarts: A 0, B 0"},
        {"NoMoveAtAll", "echo 'bestmove (none)'", "--nodes", "500",
         "time forfeits: A 0, B 0; illegal moves: A 0, B 2; no replies: A 0, B 0; engine restarts: A 0, B 0"},
        {"TooSlow", "sleep 0.7; echo 'bestmove a1a1'", "--tc", "0.5",
         "time forfeits: A 0, B 2; illegal moves: A 0, B 0; no replies: A 0, B 0; engine restarts: A 0, B 0"},
        {"Crashes", "exit 3", "--nodes", "500",
         "time forfeits: A 0, B 0; illegal moves: A 0, B 0; no replies: A 0, B 2; engine restarts: A 0, B 1"},
        {"Silent", ":", "--nodes", "500",
         "time forfeits: A 0, B 0; illegal moves: A 0, B 0; no replies: A 0, B 2; engine restarts: A 0, B 1"},
    };
    for (const Misbehaviour& c : cases) {
        // The shell takes the first pattern that matches, so the arm for "go depth 1" must stay
        // ahead of "go*". Commands without an arm, such as position, are read and ignored.
        std::string script = std::string("#!/bin/bash\nwhile read -r line; do\n  case \"$line\" in\n") +
                             "    uci) echo 'id name scripted'; echo uciok ;;\n" +
                             "    isready) echo readyok ;;\n" + "    'go depth 1') echo 'bestmove e2e4' ;;\n" +
                             "    go*) " + c.reply + " ;;\n" + "    quit) exit 0 ;;\n  esac\ndone\n";
        std::string engine = write_file(std::string(c.name) + ".sh", script, true);
        ToolRun r = run_match({"--games", "2", "--concurrency", "1", c.limit, c.limit_value, "--openings", openings_,
                           "--reply-timeout", "1000", "--b-engine", engine});
        ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.output << r.errors;
        EXPECT_NE(report_line(r.output, "A: wins").find("wins 2, draws 0, losses 0"), std::string::npos)
            << c.name << "\n" << r.output;
        EXPECT_EQ(report_line(r.output, "time forfeits"), c.counters) << c.name << "\n" << r.output;
    }
}

// A file that cannot be opened gives an empty list, which the size check of the caller then
// reports.
std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// --games 0 writes the openings that a match of the same seed would play,
// and plays nothing.
TEST_F(MatchTool, OpeningsOnlyAreThoseOfAMatch) {
    korvel_test::init_board_tables_once();
    // Shared by both runs below, because the comparison at the end holds only if the openings are
    // generated from the same arguments.
    const std::vector<std::string> generated = {"--seed", "7", "--opening-plies", "6", "--opening-depth", "4"};
    std::string only = dir_ + "/only.fen", played = dir_ + "/played.fen";
    std::vector<std::string> args = {"--games", "0", "--opening-count", "3", "--save-openings", only};
    args.insert(args.end(), generated.begin(), generated.end());
    ToolRun r = run_match(args);
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    EXPECT_EQ(r.output.find("game 1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("wrote 3 openings to " + only), std::string::npos) << r.output;
    const std::vector<std::string> openings = file_lines(only);
    ASSERT_EQ(openings.size(), 3u);
    for (const std::string& fen : openings) {
        GameBoard board;
        ASSERT_TRUE(board.set(fen)) << fen;
        EXPECT_EQ(board.rule_ending(), Ending::None) << fen;
        EXPECT_EQ(board.side_to_move(), WHITE) << fen;  // six plies from the start
        // Move numbers start at 1 and rise after each Black move, so six plies lead to 1 + 6 / 2 =
        // 4.
        EXPECT_EQ(board.fullmove_number(), 4) << fen;
    }

    // Six games need three openings, as each is played twice with colours swapped. No opening
    // count is given here, and three games at a time must not alter the order in which the
    // openings are written.
    args = {"--games", "6", "--nodes", "100", "--concurrency", "3", "--save-openings", played};
    args.insert(args.end(), generated.begin(), generated.end());
    r = run_match(args);
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find("game 6/6"), std::string::npos) << r.output;
    EXPECT_EQ(file_lines(played), openings);
}

TEST_F(MatchTool, BadArgumentsEndWithoutPlaying) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--games"},
        {"--games", "-3"},
        {"--tc", "10+"},
        {"--concurrency", "0"},
        {"--a-engine", dir_ + "/no-such-program"},
        {"--a-option", "No Such Option=1"},
        {"--b-option", "Use NNUE=classic"},  // not one of its values
        {"--b-option", "Hash=0"},            // below its minimum
        {"--games", "0"},                    // openings only, but none to write
        {"--games", "0", "--save-openings", dir_ + "/never.fen"},  // and no count
        {"--opening-count", "3"},            // only with --games 0
    };
    for (const auto& args : cases) {
        std::vector<std::string> full = args;
        // Valid settings are added after the faulty ones, so a refusal comes from the row itself.
        // For the lone "--games" this puts "--nodes" where the number should be.
        full.insert(full.end(), {"--nodes", "100", "--openings", openings_});
        ToolRun r = run_match(full);
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(r.exit_code, 2) << shown << "\n" << r.output << r.errors;
        EXPECT_EQ(r.output.find("game 1"), std::string::npos) << shown;
        EXPECT_FALSE(r.errors.empty()) << shown;
    }
}

}  // namespace
