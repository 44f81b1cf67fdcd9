// The rules that end a game, judged three ways on the same games: on a
// board's records (as the position generator keeps its games), by the match
// tool's board (which keeps only the keys of earlier positions), and by the
// search's own draw rule, which counts the fifty-move rule and a single
// repetition but knows nothing of material.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "board/game_rules.h"
#include "board_fixture.h"
#include "match/match_core.h"
#include "rules/game_rules.h"

namespace {

using board_test::Board;
using korvel_rules::RuleEnding;

// One game with the two verdicts expected for its final position. The verdicts are kept apart
// because they can rightly differ: bare kings end a game, yet the search reports no draw there.
struct RuleCase {
    const char* name;
    const char* fen;
    const char* moves;  // played from the FEN, separated by spaces
    // Mate and stalemate outrank the fifty-move count when both arise on the same ply, as the
    // cases that start from a count of 99 show.
    RuleEnding ending;  // by the rules of chess
    // Mate on the hundredth ply gives false here, while stalemate on that ply gives true because
    // the count has reached 100.
    bool search_draw;   // draw_by_rule after the moves
};

// Knight moves out and back restore this position with its castling rights intact, so it counts as
// the first occurrence: four plies give the second and eight the third.
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Occurrences are counted for the final position, side to move and castling rights included. In
// the castling case the king moves drop the rights, so the squares seen at ply 0 first count
// without rights at ply 4; ply 8 is the second occurrence and ply 12 the third. Likewise, after
// the capture d1d2 the counting starts at that capture, and four more plies bring the second
// occurrence.
const RuleCase CASES[] = {
    // Material.
    {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", RuleEnding::InsufficientMaterial, false},
    {"KN v K", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", "", RuleEnding::InsufficientMaterial, false},
    {"KB v K", "4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", "", RuleEnding::InsufficientMaterial, false},
    {"KB v KB, both on dark squares", "4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", "", RuleEnding::InsufficientMaterial, false},
    {"KB v KB, one on each colour", "2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "", RuleEnding::None, false},
    {"KBB v K, both on dark squares", "4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", "", RuleEnding::InsufficientMaterial, false},
    {"KBB v K, one on each colour", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", "", RuleEnding::None, false},
    {"KNN v K", "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", "", RuleEnding::None, false},
    {"KN v KN", "4kn2/8/8/8/8/8/8/4KN2 w - - 0 1", "", RuleEnding::None, false},
    {"KB v KN", "4kn2/8/8/8/8/8/8/2B1K3 w - - 0 1", "", RuleEnding::None, false},
    {"KP v K", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "", RuleEnding::None, false},
    {"a capture leaves bare kings", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", RuleEnding::InsufficientMaterial, false},

    // The fifty-move rule.
    {"the hundredth ply", "4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "a1a2", RuleEnding::FiftyMoves, true},
    {"the ninety-ninth ply", "4k3/8/8/8/8/8/8/R3K3 w - - 98 80", "a1a2", RuleEnding::None, false},
    {"a count of 100 in the FEN", "4k3/8/8/8/8/8/8/R3K3 w - - 100 80", "", RuleEnding::FiftyMoves, true},
    {"mate on the hundredth ply stands", "7k/8/6K1/8/8/8/8/R7 w - - 99 80", "a1a8", RuleEnding::Checkmate, false},
    {"check with an escape on the hundredth ply", "4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "a1a8", RuleEnding::FiftyMoves,
     true},
    {"stalemate on the hundredth ply", "7k/5Q2/8/8/8/8/8/4K3 w - - 99 80", "f7g6", RuleEnding::Stalemate, true},
    {"a capture on the hundredth ply starts the count again", "4k3/7p/8/8/8/8/r7/R3K3 w - - 99 80", "a1a2",
     RuleEnding::None, false},

    // Repetition: the third occurrence ends the game; the search draws at the second.
    {"twice", START, "g1f3 g8f6 f3g1 f6g8", RuleEnding::None, true},
    {"three times", START, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", RuleEnding::Repetition, true},
    {"three times from a FEN with a high count", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 60 1",
     "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", RuleEnding::Repetition, true},
    {"the same squares after the castling rights went are another position", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
     "e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8", RuleEnding::None, true},
    {"three times without castling rights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
     "e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8", RuleEnding::Repetition, true},
    {"a capture between: twice after it", "4k1n1/8/8/8/8/8/3r4/3RK1N1 w - - 0 1",
     "g1f3 g8f6 f3g1 f6g8 d1d2 g8f6 g1f3 f6g8 f3g1", RuleEnding::None, true},
    {"a capture between: three times after it", "4k1n1/8/8/8/8/8/3r4/3RK1N1 w - - 0 1",
     "g1f3 g8f6 f3g1 f6g8 d1d2 g8f6 g1f3 f6g8 f3g1 g8f6 g1f3 f6g8 f3g1", RuleEnding::Repetition, true},
    {"a pawn move between", START, "g1f3 g8f6 f3g1 f6g8 e2e3 e7e6 g1f3 g8f6 f3g1 f6g8", RuleEnding::None, true},
};

// Pairs the enumerators by name, so the two enums need not share an order or values.
korvel_match::Ending match_ending(RuleEnding e) {
    switch (e) {
        case RuleEnding::Checkmate: return korvel_match::Ending::Checkmate;
        case RuleEnding::Stalemate: return korvel_match::Ending::Stalemate;
        case RuleEnding::FiftyMoves: return korvel_match::Ending::FiftyMoves;
        case RuleEnding::Repetition: return korvel_match::Ending::Repetition;
        case RuleEnding::InsufficientMaterial: return korvel_match::Ending::InsufficientMaterial;
        // Leaves the switch for the shared return below, which also covers a value that matches no
        // case.
        case RuleEnding::None: break;
    }
    return korvel_match::Ending::None;
}

}  // namespace

namespace korvel_rules {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleEnding; elsewhere a failed comparison would print raw bytes or a number.
void PrintTo(RuleEnding e, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must follow the declaration order of
    // RuleEnding, starting at zero, and a new enumerator needs a name here.
    static const char* const NAMES[] = {"none", "checkmate", "stalemate", "fifty moves", "repetition",
                                        "insufficient material"};
    *os << NAMES[static_cast<int>(e)];
}
}  // namespace korvel_rules

TEST(GameRules, EndingsOnRecordsOnTheMatchBoardAndInTheSearch) {
    for (const RuleCase& c : CASES) {
        SCOPED_TRACE(c.name);
        // Both boards are built anew for each case, so no earlier positions leak into the
        // repetition counts.
        Board b;
        b.set(c.fen);
        korvel_match::GameBoard game;
        // A FEN refused here ends the whole test, so later cases do not run.
        ASSERT_TRUE(game.set(c.fen));
        std::istringstream moves(c.moves);
        std::string text;
        int plies = 0;
        // An empty move string yields no words, so the FEN position itself is judged with plies at
        // 0.
        while (moves >> text) {
            // A fatal assertion inside a helper only returns from that helper; this wrapper stops
            // the test too, before the two boards can drift apart.
            ASSERT_NO_FATAL_FAILURE(b.play(text));
            // The text is parsed against the position before the move, so parsing has to come
            // before playing.
            game.play(game.parse(text));
            ++plies;
        }
        // The ply count passed here covers only moves played since the FEN, not the FEN's own
        // fifty-move count: 8 for the case that starts at 60.
        EXPECT_EQ(korvel_rules::rule_ending(&b.pos, plies), c.ending);
        EXPECT_EQ(game.rule_ending(), match_ending(c.ending));
        (b.pos.current_record - 1)->list_end = b.moves.data();
        EXPECT_EQ(draw_by_rule(&b.pos), c.search_draw);
    }
}
