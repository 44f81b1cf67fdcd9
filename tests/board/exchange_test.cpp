// Static exchange thresholds, draws by rule and upcoming repetitions.
#include "board_fixture.h"

using board_test::Board;

namespace {

struct SeeCase {
    const char* fen;
    const char* move;
    int threshold;
    bool expected;
};

const SeeCase SEE_CASES[] = {
    // Pawn takes a knight defended by a pawn: wins 781 - 126.
    {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 655, true},
    {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 656, false},
    // Queen takes a pawn defended by a pawn: loses 2538 - 126.
    {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, false},
    {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -2412, true},
    {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -2411, false},
    // Undefended piece, quiet move to an attacked square.
    {"4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "d1d5", 1276, true},
    {"4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "d1d5", 1277, false},
    {"4k3/8/8/8/8/2p5/8/R3K3 w - - 0 1", "a1a2", 0, true},
    {"4k3/8/8/8/8/2p5/8/1R2K3 w - - 0 1", "b1b2", 0, false},
    // The only recapturer is pinned while its pinner stays: the capture is safe.
    {"4k3/8/4b3/3n4/8/8/8/3RR1K1 w - - 0 1", "d1d5", 781, true},
    {"4k3/8/4b3/3n4/8/8/8/3R2K1 w - - 0 1", "d1d5", 0, false},
    {"3qk3/8/8/3p4/8/8/3Q4/3RK3 w - - 0 1", "d2d5", 126, true},   // x-ray rook behind the queen
    {"3qk3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 1, false},
    // The last capture by a king facing a further attacker is not counted.
    {"8/8/4k3/3n4/8/3Q4/8/3R3K w - - 0 1", "d3d5", 781, true},
    {"8/8/4k3/3n4/8/3Q4/8/7K w - - 0 1", "d3d5", 0, false},
    // A king's own capture is judged by the first two steps only.
    {"4k3/8/8/8/3r4/4K3/8/3r4 w - - 0 1", "e3d4", 1276, true},
    // Non-plain moves are judged by the sign of the threshold.
    {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 0, true},
    {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 1, false},
};

}  // namespace

TEST(Exchange, SeeThresholds) {
    for (const SeeCase& c : SEE_CASES) {
        Board b;
        Position* p = b.set(c.fen);
        std::vector<char> text(c.move, c.move + std::strlen(c.move) + 1);
        Move m = parse_move(p, text.data());
        if (m == MOVE_NONE)  // pseudo-legal only (e.g. a king capture onto a defended square)
            m = make_move_word(c.move[0] - 'a' + 8 * (c.move[1] - '1'), c.move[2] - 'a' + 8 * (c.move[3] - '1'));
        ASSERT_TRUE(move_is_pseudo_legal(p, m)) << c.fen << " " << c.move;
        EXPECT_EQ(see_at_least(p, m, c.threshold), c.expected) << c.fen << " " << c.move << " " << c.threshold;
    }
}

TEST(Draws, FiftyMoveRuleExceptCheckmate) {
    Board b;
    Position* p = b.set("4k3/8/8/8/8/8/8/R3K3 w - - 100 80");
    EXPECT_TRUE(draw_by_rule(p));
    p = b.set("R3k3/8/4K3/8/8/8/8/8 b - - 100 80");  // checkmate
    EXPECT_FALSE(draw_by_rule(p));
    p = b.set("R3k3/8/8/8/8/8/8/4K3 b - - 100 80");  // check with an escape
    EXPECT_TRUE(draw_by_rule(p));
    p = b.set("4k3/8/8/8/8/8/8/R3K3 w - - 99 80");
    EXPECT_FALSE(draw_by_rule(p));
}

TEST(Draws, RepetitionWithinReversiblePlies) {
    Board b;
    Position* p = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    b.play("g1f3");
    b.play("g8f6");
    b.play("f3g1");
    EXPECT_EQ(p->current_record->reversible_plies, 3);
    EXPECT_FALSE(draw_by_rule(p));
    b.play("f6g8");
    EXPECT_TRUE(draw_by_rule(p));
    // A pawn move cuts the look-back.
    b.play("e2e4");
    EXPECT_FALSE(draw_by_rule(p));
}

TEST(Draws, UpcomingRepetition) {
    Board b;
    Position* p = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_FALSE(repetition_reachable(p, 0));
    b.play("g1f3");
    b.play("g8f6");
    b.play("f3g1");
    EXPECT_TRUE(repetition_reachable(p, 0));  // f6g8 returns to the start position
    // Two moves apart: no single move repeats.
    p = b.set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    b.play("a1a3");
    b.play("e8d8");
    b.play("e1d1");
    EXPECT_FALSE(repetition_reachable(p, 0));
    // Black can take back its own last move.
    b.play("d8e8");
    EXPECT_TRUE(repetition_reachable(p, 0));
    // Only a white piece differs from five plies back and black is to move:
    // no repetition, unless that position lies inside the search tree.
    p = b.set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    for (const char* m : {"a1a2", "e8d8", "a2a3", "d8e8", "a3a4"}) b.play(m);
    EXPECT_FALSE(repetition_reachable(p, 0));
    EXPECT_TRUE(repetition_reachable(p, 6));
    // The same with the rook's line blocked by a knight on a2.
    p = b.set("4k3/8/8/8/8/8/N7/R3K3 w - - 0 1");
    for (const char* m : {"a1b1", "e8d8", "b1b4", "d8e8", "b4a4"}) b.play(m);
    EXPECT_FALSE(repetition_reachable(p, 6));
}
