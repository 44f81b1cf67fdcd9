/*
 * Checks which history tables a quiet cutoff or a capture adjustment changes, and by how much.
 * Each test sets a position, gives earlier plies moves and continuation tables where it needs
 * them, calls the update directly and reads the worker's tables. The tables start at zero for each
 * test, so an expected value is the sum of the updates made in that test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "search_tables_fixture.h"

namespace {

// After 1.e4 e5: the previous ply (black's e7e5) left a pawn on e5.
const char* const OPEN_GAME = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";

class HistoryUpdateFixture : public SearchTablesFixture {
protected:
    // Gives the record k plies before rec a real move and a sub-table of its
    // own (any sub-table but the sentinels will do).
    ContinuationRow* give_move(PlyRecord* rec, int k, Move m) {
        (rec - k)->current_move = m;
        (rec - k)->continuation_table = (*w->continuation_block)[0][1][k][k];
        // The indices [k][k] give each distance a different sub-table, so a test can tell which
        // ply was updated.
        return (rec - k)->continuation_table;
    }
    // The sub-table that set() assigns to the records before the root; a ply without give_move()
    // still points here.
    ContinuationRow* sentinel() { return (*w->continuation_block)[0][0][0][0]; }
};

}  // namespace

TEST_F(HistoryUpdateFixture, NullPreviousPlyIsSkippedAndSetsNoCounterMove) {
    PlyRecord* rec = set(OPEN_GAME);
    (rec - 1)->current_move = MOVE_NULL;
    // Ply 2 gets a real move, which shows that the null move before it does not stop the update of
    // the plies further back.
    ContinuationRow* c2 = give_move(rec, 2, make_move_word(SQ_E2, SQ_E4));
    Move m = mv("g1f3");
    int knight = w->position.board[SQ_G1];
    reward_quiet_cutoff(w, rec, m, 1000, 5);
    EXPECT_EQ(sentinel()[knight][SQ_F3], -1) << "the sentinel is never written";
    EXPECT_EQ(c2[knight][SQ_F3], 1000);
    // The null move's "target" is b1; no counter move may be recorded there.
    EXPECT_EQ(w->counter_moves[w->position.board[SQ_B1]][SQ_B1], 0u);
}

TEST_F(HistoryUpdateFixture, CounterMoveAndContinuationsOfARealPreviousMove) {
    PlyRecord* rec = set(OPEN_GAME);
    // Indexed by distance in plies; slots 0, 3 and 5 stay null and are not read.
    ContinuationRow* c[7] = {};
    c[1] = give_move(rec, 1, make_move_word(SQ_E7, SQ_E5));
    for (int k : {2, 4, 6}) c[k] = give_move(rec, k, make_move_word(SQ_A2, SQ_A3));
    Move m = mv("g1f3");
    int knight = w->position.board[SQ_G1];
    reward_quiet_cutoff(w, rec, m, 1000, 5);
    for (int k : {1, 2, 4, 6}) EXPECT_EQ(c[k][knight][SQ_F3], 1000) << k;
    // The key is the piece now standing on the previous move's target, here the black pawn on e5,
    // together with that square.
    EXPECT_EQ(w->counter_moves[w->position.board[SQ_E5]][SQ_E5], m);
}

TEST_F(HistoryUpdateFixture, InCheckOnlyTheLastTwoPliesLearn) {
    // The bishop on h4 checks the king on e1.
    PlyRecord* rec = set("4k3/8/8/8/7b/8/8/4K1N1 w - - 0 1");
    // The test means nothing unless setting the position has found the check, so it stops here if
    // not.
    ASSERT_NE(rec->checkers, 0u);
    ContinuationRow* c[7] = {};
    for (int k : {1, 2, 4, 6}) c[k] = give_move(rec, k, make_move_word(SQ_A2, SQ_A3));
    int king = w->position.board[SQ_E1];
    reward_quiet_cutoff(w, rec, mv("e1d2"), 1000, 5);
    EXPECT_EQ(c[1][king][SQ_D2], 1000);
    EXPECT_EQ(c[2][king][SQ_D2], 1000);
    // Plies 4 and 6 have real moves and tables of their own, so these zeros come from the check
    // and not from a skipped sentinel.
    EXPECT_EQ(c[4][king][SQ_D2], 0);
    EXPECT_EQ(c[6][king][SQ_D2], 0);
}

TEST_F(HistoryUpdateFixture, ReverseMovePenaltySparesPawns) {
    set(OPEN_GAME);
    PlyRecord* rec = w->position.current_record;
    reward_quiet_cutoff(w, rec, mv("d2d4"), 1000, 5);
    EXPECT_EQ(w->from_to_history[WHITE][SQ_D2 * 64 + SQ_D4], 1000);
    EXPECT_EQ(w->from_to_history[WHITE][SQ_D4 * 64 + SQ_D2], 0);
    reward_quiet_cutoff(w, rec, mv("g1f3"), 1000, 5);
    EXPECT_EQ(w->from_to_history[WHITE][SQ_G1 * 64 + SQ_F3], 1000);
    // The knight's way back, f3 to g1, gets the same amount with a minus sign; for the pawn above
    // it stays 0.
    EXPECT_EQ(w->from_to_history[WHITE][SQ_F3 * 64 + SQ_G1], -1000);
    EXPECT_EQ(w->from_to_history[BLACK][SQ_F3 * 64 + SQ_G1], 0);
}

TEST_F(HistoryUpdateFixture, KillersNewestFirstAndNeverTwice) {
    PlyRecord* rec = set(OPEN_GAME);
    // Set by hand because the fixture's set() does not clear the root's killers itself.
    rec->killers[0] = rec->killers[1] = 0;
    Move a = mv("g1f3"), b = mv("b1c3");
    reward_quiet_cutoff(w, rec, a, 100, 3);
    reward_quiet_cutoff(w, rec, b, 100, 3);
    EXPECT_EQ(rec->killers[0], b);
    EXPECT_EQ(rec->killers[1], a);
    // Storing the newest killer again must leave the pair alone; shifting it blindly would put b
    // in both slots and lose a.
    reward_quiet_cutoff(w, rec, b, 100, 3);
    EXPECT_EQ(rec->killers[0], b);
    EXPECT_EQ(rec->killers[1], a);
}

TEST_F(HistoryUpdateFixture, NearRootRowsOnlyFromDepthTwelveUpToPlyThree) {
    struct Case {
        int ply, depth, expected;
    };
    // The expected values follow history_bonus(depth - 7), not the bonus of 100 passed in: depth
    // 12 gives history_bonus(5) = 1099.
    const Case cases[] = {{0, 11, 0}, {3, 12, 1099}, {0, 14, history_bonus(7)}};
    for (const Case& c : cases) {
        PlyRecord* rec = set(OPEN_GAME);
        // Two cases use ply 0, so the rows are cleared to keep one case's result out of the next.
        std::memset(w->near_root_history, 0, NEAR_ROOT_HISTORY_BYTES);
        rec->ply = static_cast<std::uint8_t>(c.ply);
        Move m = mv("g1f3");
        reward_quiet_cutoff(w, rec, m, 100, c.depth);
        EXPECT_EQ(w->near_root_history[c.ply][move_from_to(m)], c.expected) << c.ply << " " << c.depth;
    }
    PlyRecord* rec = set(OPEN_GAME);
    std::memset(w->near_root_history, 0, NEAR_ROOT_HISTORY_BYTES);
    rec->ply = 4;
    reward_quiet_cutoff(w, rec, mv("g1f3"), 100, 20);
    // Ply 4 has no row of its own, so all four rows are searched for a stray write, even at depth
    // 20.
    for (int row = 0; row < 4; ++row)
        for (int ft = 0; ft < 4096; ++ft) ASSERT_EQ(w->near_root_history[row][ft], 0) << row << " " << ft;
}

TEST_F(HistoryUpdateFixture, CaptureHistoryRewardsOnlyCapturesAndPromotions) {
    // d4 can take e5 (a pawn) or c5 (a knight); the a7 pawn can promote.
    set("4k3/P7/8/2n1p3/3P4/8/8/4K3 w - - 0 1");
    int pawn = w->position.board[SQ_D4];
    Move takes_pawn = mv("d4e5"), takes_knight = mv("d4c5"), promotion = mv("a7a8q");
    Move listed[2] = {takes_pawn, takes_knight};

    // The best move is quiet, so it gains nothing itself, but both listed captures still lose 500.
    adjust_capture_history(w, mv("e1f1"), listed, 2, 500);
    EXPECT_EQ(w->capture_history[pawn][SQ_E5][PAWN], -500);
    EXPECT_EQ(w->capture_history[pawn][SQ_C5][KNIGHT], -500);
    EXPECT_EQ(w->capture_history[w->position.board[SQ_E1]][SQ_F1][0], 0) << "a quiet best move gains nothing";

    adjust_capture_history(w, promotion, nullptr, 0, 500);
    // The index read on the d4 pawn serves for the a7 pawn too, since both are white pawns with
    // the same piece code.
    EXPECT_EQ(w->capture_history[pawn][SQ_A8][0], 500) << "a promotion onto an empty square has captured type 0";
}
