#include <memory>

#include "search/tb_root.h"
#include "tb_test_support.h"

using namespace tb_test;

struct RankCase {
    int v, cnt50;
    bool repeated;
    int rank, score_rule_on, score_rule_off;
};

// Ranks of root moves by their distance to the zeroing move and the scores
// the search reports for them.
TEST(TablebaseRootRank, RankAndScoreOfDtzValues) {
    const RankCase cases[] = {
        {1, 0, false, 1000, 31753, 31753},     // quick win
        {40, 60, false, 900, 31753, 31753},    // reaches exactly 100 plies
        {41, 60, false, 899, 102, 31753},      // one ply too many: spoiled by the rule
        {5, 10, true, 985, 31753, 31753},      // a repetition in the history: quicker ranks higher
        {1, 7, true, 992, 31753, 31753},       // mating move with a repetition: 999 - cnt50
        {150, 0, true, 850, 52, 31753},
        {101, 0, false, 899, 102, 31753},      // cursed win
        {1500, 0, false, 1, 3, 31753},         // a very long win stays a win
        {-3, 93, false, -1000, -31753, -31753},
        {-3, 94, false, -903, -31753, -31753},
        {-150, 0, false, -850, -52, -31753},   // a loss that the rule saves
        {-101, 0, false, -899, -102, -31753},
        {-1500, 0, false, -1, -3, -31753},     // a very long loss stays a loss
        {0, 50, true, 0, 0, 0},
    };
    for (const RankCase& c : cases) {
        int rank = tb_root_rank_of_dtz(c.v, c.cnt50, c.repeated);
        EXPECT_EQ(rank, c.rank) << c.v << " " << c.cnt50;
        EXPECT_EQ(tb_score_of_dtz_rank(rank, true), c.score_rule_on) << rank;
        EXPECT_EQ(tb_score_of_dtz_rank(rank, false), c.score_rule_off) << rank;
    }
}


namespace {

class TablebaseRoot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
        set_path_output(full_path());
        tb_use_rule50 = 1;
        tb_dtm_limit = 3;
    }
    void TearDown() override { tb_set_path("<empty>"); }

    // Root lines of every legal move of the position.
    void fill_lines(Position* pos) {
        lines->count = 0;
        ScoredMove* start = (pos->current_record - 1)->list_end;
        ScoredMove* end = generate_legal_moves(pos, start);
        for (ScoredMove* m = start; m < end; ++m) {
            RootLine& l = lines->lines[lines->count++];
            l = RootLine{};
            l.pv_size = 1;
            l.pv[0] = m->move;
        }
    }
    // A probe of the position after the move, from its side to move.
    static int probe_after(Position* pos, Move m, int (*probe)(Position*, int*)) {
        tb_play(pos, m);
        int s;
        int v = probe(pos, &s);
        unmake_move(pos, m);
        return v;
    }
    int child_wdl(Position* pos, Move m) { return probe_after(pos, m, tb_wdl_probe); }
    int child_dtz(Position* pos, Move m) { return probe_after(pos, m, tb_dtz_probe); }

    ProbeBoard board;
    std::unique_ptr<RootLineTable> lines = std::make_unique<RootLineTable>();
};

}  // namespace

TEST_F(TablebaseRoot, DtzRankingSeparatesWinsFromBlundersAndRespectsTheCounter) {
    Position* pos = board.set("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    std::string fen = board.fen();
    fill_lines(pos);
    ASSERT_TRUE(tb_rank_root_by_dtz(pos, lines.get()));
    EXPECT_EQ(board.fen(), fen);
    int wins = 0;
    for (int i = 0; i < lines->count; ++i) {
        const RootLine& l = lines->lines[i];
        int w = child_wdl(pos, l.pv[0]);
        EXPECT_EQ(l.tb_rank, w == -2 ? 1000 : 0);
        EXPECT_EQ(l.tb_score, w == -2 ? 31753 : 0);
        wins += w == -2;
    }
    EXPECT_GT(wins, 5);
    EXPECT_LT(wins, lines->count);  // Qb2+ etc. hang the queen next to the king

    // Late in the fifty-move count the quicker conversions rank higher and
    // the slow ones lose their win: with the counter set so that the
    // quickest conversion ends exactly at 100 plies, it ranks 900.
    std::vector<int> v(std::size_t(lines->count), 0);
    int quickest = 1000;
    for (int i = 0; i < lines->count; ++i) {
        int d = child_dtz(pos, lines->lines[i].pv[0]);
        if (d < 0) v[std::size_t(i)] = 1 - d, quickest = std::min(quickest, 1 - d);
    }
    int cnt50 = 100 - quickest;
    pos = board.set("8/8/8/8/8/2k5/8/KQ6 w - - " + std::to_string(cnt50) + " 60");
    fill_lines(pos);
    ASSERT_TRUE(tb_rank_root_by_dtz(pos, lines.get()));
    int best = 0, spoiled = 0;
    for (int i = 0; i < lines->count; ++i) {
        const RootLine& l = lines->lines[i];
        if (!v[std::size_t(i)]) {
            EXPECT_EQ(l.tb_rank, 0);
            continue;
        }
        EXPECT_EQ(l.tb_rank, 1000 - (cnt50 + v[std::size_t(i)]));
        EXPECT_EQ(l.tb_score, tb_score_of_dtz_rank(l.tb_rank, true));
        best = std::max(best, l.tb_rank);
        spoiled += l.tb_rank < 900;
    }
    EXPECT_EQ(best, 900);
    EXPECT_GT(spoiled, 0);
    tb_use_rule50 = 0;
    ASSERT_TRUE(tb_rank_root_by_dtz(pos, lines.get()));
    for (int i = 0; i < lines->count; ++i)
        EXPECT_TRUE(lines->lines[i].tb_score == 31753 || lines->lines[i].tb_score == 0);
}

TEST_F(TablebaseRoot, MatingMoveCountsAsOnePly) {
    Position* pos = board.set("7k/8/6K1/8/8/8/Q7/8 w - - 7 40");
    pos->history_has_repetition = 1;
    fill_lines(pos);
    ASSERT_TRUE(tb_rank_root_by_dtz(pos, lines.get()));
    bool found = false;
    for (int i = 0; i < lines->count; ++i) {
        const RootLine& l = lines->lines[i];
        if (l.pv[0] == make_move_word(SQ_A2, SQ_A8)) {
            EXPECT_EQ(l.tb_rank, 999 - 7);
            found = true;
        } else {
            EXPECT_LT(l.tb_rank, 999 - 7);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(TablebaseRoot, WdlRankingWithAndWithoutTheRule) {
    Position* pos = board.set("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    fill_lines(pos);
    ASSERT_TRUE(tb_rank_root_by_wdl(pos, lines.get()));
    for (int i = 0; i < lines->count; ++i) {
        int w = child_wdl(pos, lines->lines[i].pv[0]);
        EXPECT_EQ(lines->lines[i].tb_rank, TB_ROOT_WDL_RANK[-w + 2]);
        EXPECT_EQ(lines->lines[i].tb_score, TB_ROOT_WDL_SCORE[-w + 2]);
    }
    // The losing side: every move loses.
    pos = board.set("8/8/8/8/8/2k5/8/KQ6 b - - 0 1");
    fill_lines(pos);
    tb_use_rule50 = 0;
    ASSERT_TRUE(tb_rank_root_by_wdl(pos, lines.get()));
    for (int i = 0; i < lines->count; ++i) {
        int w = child_wdl(pos, lines->lines[i].pv[0]);
        EXPECT_EQ(lines->lines[i].tb_rank, w > 0 ? -1000 : 0);
    }
}

// After DTM ranking the scores are exact mate distances (checked against
// the solver); a line whose DTZ rank was exactly 900 ranks 1001.
TEST_F(TablebaseRoot, DtmRankingGivesExactMateScores) {
    const dtm_fixture::Solution& sol = solution('Q');
    Position* pos = board.set("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    fill_lines(pos);
    ASSERT_TRUE(tb_rank_root_by_dtz(pos, lines.get()));
    // Give one winning line a DTZ rank of exactly 900 by choosing the counter.
    int chosen = -1;
    for (int i = 0; i < lines->count && chosen < 0; ++i)
        if (lines->lines[i].tb_rank == 1000) chosen = i;
    ASSERT_GE(chosen, 0);
    int v = 1 - child_dtz(pos, lines->lines[chosen].pv[0]);
    ASSERT_GT(v, 0);
    pos = board.set("8/8/8/8/8/2k5/8/KQ6 w - - " + std::to_string(100 - v) + " 60");
    ASSERT_TRUE(tb_rank_root_by_dtz(pos, lines.get()));
    ASSERT_EQ(lines->lines[chosen].tb_rank, 900);
    std::vector<int> dtz_rank;
    for (int i = 0; i < lines->count; ++i) dtz_rank.push_back(lines->lines[i].tb_rank);
    ASSERT_TRUE(tb_rank_root_by_dtm(pos, lines.get()));
    for (int i = 0; i < lines->count; ++i) {
        const RootLine& l = lines->lines[i];
        Move mv = l.pv[0];
        int to = move_to(mv), from = move_from(mv);
        int wk = SQ_A1, wq = SQ_B1, bk = SQ_C3;
        if (from == wk) wk = to;
        else wq = to;
        int plies = sol.plies[1][dtm_fixture::pos_index(wk, wq, bk)];
        int expected = plies >= 0 ? 32000 - (plies + 1) : 0;
        EXPECT_EQ(l.tb_score, expected) << i;
        EXPECT_EQ(l.tb_rank, dtz_rank[std::size_t(i)] == 900 ? 1001 : expected) << i;
    }
}

// The longest KRvK win, extended from its first move, runs to the mate
// along moves that keep the exact distance.
TEST_F(TablebaseRoot, MateLineRunsToTheMate) {
    const dtm_fixture::Solution& sol = solution('R');
    int start = -1;
    for (int i = 0; i < dtm_fixture::N && start < 0; ++i)
        if (sol.legal[0][i] && sol.plies[0][i] == 31) start = i;
    ASSERT_GE(start, 0);
    Placement p;
    std::memset(p.sq, '.', 64);
    p.sq[start / 4096] = 'K';
    p.sq[start / 64 % 64] = 'R';
    p.sq[start % 64] = 'k';
    p.side = 0;
    Position* pos = board.set(fen_of(p));
    std::string fen = board.fen();
    fill_lines(pos);
    ASSERT_TRUE(tb_rank_root_by_dtz(pos, lines.get()));
    ASSERT_TRUE(tb_rank_root_by_dtm(pos, lines.get()));
    const RootLine* best = &lines->lines[0];
    for (int i = 1; i < lines->count; ++i)
        if (lines->lines[i].tb_score > best->tb_score) best = &lines->lines[i];
    ASSERT_EQ(best->tb_score, 32000 - 31);
    RootLine line = *best;
    line.score = best->tb_score;
    tb_extend_mate_line(pos, &line);
    EXPECT_EQ(board.fen(), fen);
    ASSERT_EQ(line.pv_size, 31);
    for (int j = 0; j < line.pv_size; ++j) tb_play(pos, line.pv[j]);
    ScoredMove* s = (pos->current_record - 1)->list_end;
    EXPECT_NE(pos->current_record->checkers, 0u);
    EXPECT_EQ(generate_legal_moves(pos, s), s);
    for (int j = line.pv_size - 1; j >= 0; --j) unmake_move(pos, line.pv[j]);

    // A line that already ends in mate and a full line are left alone.
    RootLine done = line;
    tb_extend_mate_line(pos, &done);
    EXPECT_EQ(done.pv_size, 31);
    RootLine full = *best;
    full.pv_size = PLY_LIMIT;
    full.score = best->tb_score;
    tb_extend_mate_line(pos, &full);
    EXPECT_EQ(full.pv_size, PLY_LIMIT);
}
