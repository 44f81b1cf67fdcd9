/*
 * Checks the tablebase probes mainly through relations that must hold between their answers: a
 * position against its symmetric images, a parent against its children, eight threads against one,
 * and DTM against a separate solver. Positions come from fixed random seeds, from full enumeration
 * or from a few hand-written FENs, and many failure messages print the FEN for replay. The fixture
 * registers the tables in process-wide state before each test, and the tests that need a damaged
 * file replace that path themselves. A probe returns its value from the side to move and reports
 * through its int pointer, where 0 means failure.
 */
#include <random>
#include <thread>

#include "frontend/board_reports.h"
#include "frontend/uci_text.h"
#include "tb_test_support.h"

using namespace tb_test;

namespace {

class TablebaseProbe : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so nothing is probed without the
    // shared folder; TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(korvel_test::shared_folder_exists(syzygy_dir()));
        set_path_output(full_path());
    }
    // The registrations are global, so they are dropped here to keep them from leaking into the
    // next test.
    void TearDown() override { tb_set_path("<empty>"); }
    ProbeBoard board;
};

// Reduces a WDL value from -2..2 to -1, 0 or 1, so wins and losses affected by the fifty-move rule
// count as plain wins and losses.
int sign(int v) { return (v > 0) - (v < 0); }

// Must be called before the move is played, since it reads the mover from the from-square and the
// victim from the to-square. Promotions count because the mover is still a pawn there. Castling is
// kept out of the occupancy test, so an occupied destination does not make it a capture.
bool zeroing(const Position* pos, Move m) {
    return piece_type(pos->board[move_from(m)]) == PAWN || move_kind(m) == MOVE_KIND_EN_PASSANT ||
           (move_kind(m) != MOVE_KIND_CASTLING && pos->board[move_to(m)]);
}

struct Child {
    Move move;
    bool zeroing;
    int wdl, dtz;
};

// The legal moves with the WDL and DTZ of each child (from the child's side).
std::vector<Child> children(Position* pos) {
    std::vector<Child> out;
    // Move lists are stacked in one buffer: this one begins where the previous record's list
    // ended.
    ScoredMove* start = (pos->current_record - 1)->list_end;
    ScoredMove* end = generate_legal_moves(pos, start);
    // The moves are copied out so that the loop below does not depend on the shared buffer while
    // the probes run.
    std::vector<Move> moves;
    for (ScoredMove* m = start; m < end; ++m) moves.push_back(m->move);
    // Marks this list as taken; a list generated after tb_play by the same rule then begins behind
    // it.
    pos->current_record->list_end = end;
    for (Move m : moves) {
        Child c{m, zeroing(pos, m), 0, 0};
        tb_play(pos, m);
        int s1, s2;
        c.wdl = tb_wdl_probe(pos, &s1);
        c.dtz = tb_dtz_probe(pos, &s2);
        unmake_move(pos, m);
        // A failed child probe is only recorded, not fatal, so the position is always restored and
        // the remaining children are still visited.
        EXPECT_NE(s1, 0);
        EXPECT_NE(s2, 0);
        out.push_back(c);
    }
    return out;
}

}  // namespace

TEST_F(TablebaseProbe, WdlAndDtzIgnoreColourSwapAndBoardSymmetry) {
    std::mt19937_64 rng(11);
    for (const char* material : MATERIALS) {
        bool pawns = std::string(material).find('P') != std::string::npos;
        for (int i = 0; i < 60; ++i) {
            Placement p = random_placement(material, rng);
            int s1, s2;
            Position* pos = board.set(fen_of(p));
            int wdl = tb_wdl_probe(pos, &s1), dtz = tb_dtz_probe(pos, &s2);
            ASSERT_NE(s1, 0) << fen_of(p);
            ASSERT_NE(s2, 0) << fen_of(p);
            std::vector<Placement> images = {colour_swapped(p)};
            // Without pawns the seven transformations 1 to 7 are tried. Pawns give the board a
            // direction, so with them only transformation 1 is.
            for (int s = 1; s < (pawns ? 2 : 8); ++s) images.push_back(transformed(p, s));
            for (const Placement& q : images) {
                pos = board.set(fen_of(q));
                int t1, t2;
                ASSERT_EQ(tb_wdl_probe(pos, &t1), wdl) << fen_of(p) << " / " << fen_of(q);
                ASSERT_EQ(tb_dtz_probe(pos, &t2), dtz) << fen_of(p) << " / " << fen_of(q);
                EXPECT_EQ(t1, s1);
            }
        }
    }
}

// A position's value is the best of its children's (mates and stalemates
// included); its DTZ is one more than that of the child that keeps the
// result (within one ply: distances stored in moves round up).
TEST_F(TablebaseProbe, ValuesFollowFromTheChildren) {
    std::mt19937_64 rng(5);
    int decided = 0, distances = 0;
    for (const char* material : MATERIALS)
        for (int i = 0; i < 90; ++i) {
            Placement p = random_placement(material, rng);
            Position* pos = board.set(fen_of(p));
            int s1, s2;
            int wdl = tb_wdl_probe(pos, &s1);
            int dtz = tb_dtz_probe(pos, &s2);
            ASSERT_NE(s1, 0);
            std::vector<Child> kids = children(pos);
            // With no legal move the value is fixed: -1 for mate, 0 for stalemate. Otherwise the
            // search for the maximum starts at -1, the worst any move can give.
            int best = kids.empty() ? (pos->current_record->checkers ? -1 : 0) : -1;
            for (const Child& c : kids) best = std::max(best, -sign(c.wdl));
            ASSERT_EQ(sign(wdl), best) << fen_of(p);
            decided += wdl != 0;
            // Distances are compared only for wins and losses that the rule leaves intact and
            // whose status says the value came from the table; a mated side has no child to
            // compare with.
            if ((wdl == 2 || wdl == -2) && s1 == TB_STATUS_TABLE && !kids.empty()) {
                // The winner takes the shortest distance, so the minimum starts high. The loser's
                // distances are negative, so the minimum starting at 0 picks the longest
                // resistance.
                int expect = wdl > 0 ? 1 << 20 : 0;
                for (const Child& c : kids) {
                    // Only children lost for the opponent keep the win. A quiet move to a child
                    // with DTZ -4 gives 1 + 4 = 5, while a zeroing move ends the count at once and
                    // gives 1.
                    if (wdl > 0 && c.wdl == -2) expect = std::min(expect, c.zeroing ? 1 : 1 - c.dtz);
                    // A quiet move to a child with DTZ 7 gives -7 - 1 = -8, and a zeroing move
                    // gives -1.
                    if (wdl < 0) expect = std::min(expect, c.zeroing ? -1 : -c.dtz - 1);
                }
                ASSERT_LE(std::abs(expect - dtz), 1) << fen_of(p) << " dtz " << dtz << " from children " << expect;
                ++distances;
            }
        }
    // These floors keep the test from passing on samples that are nearly all draws or skipped.
    EXPECT_GT(decided, 1000);
    EXPECT_GT(distances, 800);
}

TEST_F(TablebaseProbe, StrongSideToMoveAlwaysWinsAndDtmMatchesTheSolver) {
    for (char piece : {'Q', 'R'}) {
        const dtm_fixture::Solution& sol = solution(piece);
        int longest = 0, compared = 0;
        // The squares of the a1-d1-d4 triangle. Without pawns, rotations and reflections bring any
        // white king square into it, so ten squares stand for all 64.
        const int triangle[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
        for (int wk : triangle)
            for (int wx = 0; wx < 64; ++wx)
                for (int bk = 0; bk < 64; ++bk)
                    for (int side = 0; side < 2; ++side) {
                        int i = dtm_fixture::pos_index(wk, wx, bk);
                        if (!sol.legal[side][i]) continue;
                        Placement p;
                        std::memset(p.sq, '.', 64);
                        p.sq[wk] = 'K', p.sq[wx] = piece, p.sq[bk] = 'k';
                        p.side = side;
                        // Every third position is probed with the colours exchanged.
                        if (i % 3 == 0) p = colour_swapped(p);
                        Position* pos = board.set(fen_of(p));
                        int s;
                        int wdl = tb_wdl_probe(pos, &s);
                        ASSERT_EQ(s != 0, true);
                        // A negative count, seen here only with the bare king to move, marks a
                        // draw.
                        int plies = sol.plies[side][i];
                        if (side == 0) {
                            ASSERT_EQ(wdl, 2) << fen_of(p);
                            int dtm = tb_dtm_probe(pos, wdl, &s);
                            ASSERT_EQ(s, 1);
                            // A mate score is 32000 less the plies to mate, so mate in one ply
                            // scores 31999. The losing side gets the mirrored value, and a side
                            // already mated scores -32000.
                            ASSERT_EQ(dtm, 32000 - plies) << fen_of(p);
                            longest = std::max(longest, 32000 - dtm);
                        } else if (plies >= 0) {
                            ASSERT_EQ(wdl, -2) << fen_of(p);
                            ASSERT_EQ(tb_dtm_probe(pos, wdl, &s), -32000 + plies) << fen_of(p);
                        } else {
                            ASSERT_EQ(wdl, 0) << fen_of(p);
                        }
                        ++compared;
                    }
        // Turns plies into the winner's moves: 31 plies are (31 + 1) / 2 = 16 moves for the rook.
        EXPECT_EQ((longest + 1) / 2, piece == 'Q' ? 10 : 16);
        EXPECT_GT(compared, 40000);
    }
}

TEST_F(TablebaseProbe, OneMoveBeforeMate) {
    Position* pos = board.set("7k/8/6K1/8/8/8/Q7/8 w - - 0 1");  // Qa8#
    int s;
    EXPECT_EQ(tb_dtm_probe(pos, tb_wdl_probe(pos, &s), &s), 31999);
    pos = board.set("Q6k/8/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(tb_wdl_probe(pos, &s), -2);
    EXPECT_EQ(tb_dtm_probe(pos, -2, &s), -32000);
    EXPECT_EQ(s, 1);
}

TEST_F(TablebaseProbe, BareKingsAreDrawnWithoutATable) {
    Position* pos = board.set("8/8/8/4k3/8/8/8/K7 w - - 0 1");
    // 77 is an arbitrary marker: the table-level probe must leave the status untouched for bare
    // kings, while the full probe overwrites it with 1.
    int s = 77;
    EXPECT_EQ(tb_table_probe_wdl(pos, &s), 0);
    EXPECT_EQ(s, 77);
    EXPECT_EQ(tb_wdl_probe(pos, &s), 0);
    EXPECT_EQ(s, 1);
}

TEST_F(TablebaseProbe, CaptureThatWinsDecidesWithoutTheTable) {
    // Black to move takes the undefended queen: a draw decided by a capture.
    Position* pos = board.set("8/8/8/8/8/2k5/1Q6/7K b - - 0 1");
    int s;
    EXPECT_EQ(tb_wdl_probe(pos, &s), 0);
    EXPECT_EQ(s, 1);
    // White to move captures the rook and wins KQvK.
    pos = board.set("8/8/8/3k4/8/8/1r6/1Q4K1 w - - 0 1");
    EXPECT_EQ(tb_wdl_probe(pos, &s), 2);
    EXPECT_EQ(s, 2);
    // The winning capture is itself the zeroing move, so the distance is 1.
    EXPECT_EQ(tb_dtz_probe(pos, &s), 1);
}

// En passant is not in the tables: the probes resolve it, and the results
// still follow from the children and keep the colour symmetry.
TEST_F(TablebaseProbe, EnPassantPositions) {
    std::mt19937_64 rng(3);
    int tested = 0, changed = 0;
    // Only accepted positions advance tested; the cap on i ends the loop even if too few qualify.
    for (int i = 0; tested < 400 && i < 20000; ++i) {
        Placement p;
        std::memset(p.sq, '.', 64);
        int f = int(rng() % 8), g = f + ((rng() & 1) ? 1 : -1);
        if (g < 0 || g > 7) continue;
        p.sq[32 + f] = 'P';
        p.sq[32 + g] = 'p';
        int wk = int(rng() % 64), bk = int(rng() % 64);
        // Besides being on distinct empty squares, the kings must stay off the two squares the
        // black pawn has just crossed or left. For g = 3 the pawn is on 35, so 43 and 51 must be
        // empty.
        if (p.sq[wk] != '.' || p.sq[bk] != '.' || wk == bk || wk == 40 + g || bk == 40 + g || wk == 48 + g ||
            bk == 48 + g)
            continue;
        p.sq[wk] = 'K';
        p.sq[bk] = 'k';
        p.side = 0;
        p.ep = 40 + g;
        if (!fen_is_valid(fen_of(p).c_str(), 0, nullptr)) continue;
        Position* pos = board.set(fen_of(p));
        // Without an en passant square in the record this would be an ordinary position, so it is
        // not counted.
        if (!pos->current_record->en_passant_square) continue;
        int s1, s2;
        int wdl = tb_wdl_probe(pos, &s1), dtz = tb_dtz_probe(pos, &s2);
        ASSERT_NE(s1, 0);
        std::vector<Child> kids = children(pos);
        int best = kids.empty() ? (pos->current_record->checkers ? -1 : 0) : -1;
        for (const Child& c : kids) best = std::max(best, -sign(c.wdl));
        ASSERT_EQ(sign(wdl), best) << fen_of(p);
        Placement q = colour_swapped(p);
        pos = board.set(fen_of(q));
        int t1, t2;
        ASSERT_EQ(tb_wdl_probe(pos, &t1), wdl) << fen_of(q);
        ASSERT_EQ(tb_dtz_probe(pos, &t2), dtz) << fen_of(q);
        Placement no_ep = p;
        no_ep.ep = 0;
        pos = board.set(fen_of(no_ep));
        // Probes the same position without the en passant right. At least one value must differ,
        // otherwise the test would not show that the right matters.
        changed += tb_wdl_probe(pos, &t1) != wdl;
        ++tested;
    }
    EXPECT_EQ(tested, 400);
    EXPECT_GT(changed, 0);
}

TEST_F(TablebaseProbe, DisplayLines) {
    Position* pos = board.set("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    testing::internal::CaptureStdout();
    print_tablebase_lines(pos);
    std::string out = testing::internal::GetCapturedStdout();
    int s;
    int dtz = tb_dtz_probe(pos, &s);
    int dtm = tb_dtm_probe(pos, 2, &s);
    char expected[200], score[32];
    // format_score also fills score, whose "mate " prefix is checked below.
    std::snprintf(expected, sizeof expected, "\nTablebases WDL:    2 (1)\nTablebases DTZ: %4d (1)\nTablebases DTM: %s (1)",
                  dtz, format_score(score, dtm));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(std::string(score).rfind("mate ", 0), 0u);
    // Castling rights or too many men: nothing.
    pos = board.set("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    testing::internal::CaptureStdout();
    print_tablebase_lines(pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TablebaseProbe, DamagedTableFailsTheProbeAndIsForgotten) {
    const korvel_test::ScratchDir scratch("tb");
    ASSERT_TRUE(scratch.made());
    const std::string& dir = scratch.path();
    std::vector<unsigned char> data = read_file(syzygy_dir() + "/KRvK.rtbw");
    // One flipped bit leaves the file size unchanged, so the fault surfaces only when a probe
    // loads the table.
    data[0] ^= 1;
    write_file(dir + "/KRvK.rtbw", data);
    set_path_output(dir);
    testing::internal::CaptureStderr();
    Position* pos = board.set("8/8/8/3k4/8/8/8/R3K3 b - - 0 1");
    int s;
    tb_wdl_probe(pos, &s);
    EXPECT_EQ(s, 0);
    tb_wdl_probe(pos, &s);  // the same key: no second load
    EXPECT_EQ(s, 0);
    pos = board.set("8/8/8/3K4/8/8/8/r3k3 w - - 0 1");  // the colour-swapped key tries again
    tb_wdl_probe(pos, &s);
    EXPECT_EQ(s, 0);
    // Three probes give two messages, one for each material key tried.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corrupted table.\nCorrupted table.\n");
}

// A WDL file whose split flag is cleared holds only side 0: probing the
// other side to move fails instead of following a missing decoder.
TEST_F(TablebaseProbe, MissingSideOfANonSplitFileFails) {
    const korvel_test::ScratchDir scratch("tb");
    ASSERT_TRUE(scratch.made());
    const std::string& dir = scratch.path();
    std::vector<unsigned char> data = read_file(syzygy_dir() + "/KRvK.rtbw");
    ASSERT_EQ(data[4] & 1, 1);
    data[4] &= 0xFE;
    write_file(dir + "/KRvK.rtbw", data);
    set_path_output(dir);
    testing::internal::CaptureStderr();
    Position* pos = board.set("8/8/8/3k4/8/8/8/R3K3 b - - 0 1");
    int s;
    // Starts as success, since a probe reports failure by writing 0.
    s = 1;
    tb_table_probe_wdl(pos, &s);
    EXPECT_EQ(s, 0);
    testing::internal::GetCapturedStderr();
}

// Eight threads probe at once right after an unload, so that they race
// for the first loads; every answer equals the single-threaded one.
TEST_F(TablebaseProbe, ConcurrentProbesAgreeWithSequentialOnes) {
    std::mt19937_64 rng(99);
    std::vector<std::string> fens;
    for (int i = 0; i < 400; ++i) fens.push_back(fen_of(random_placement(MATERIALS[i % 35], rng)));
    std::vector<int> reference;
    for (const auto& f : fens) {
        int s1, s2;
        Position* pos = board.set(f);
        // Packs both values into one integer: WDL 2 and DTZ 7 give 20007. The pairs stay distinct
        // while DTZ is below 5000 in size.
        reference.push_back(tb_wdl_probe(pos, &s1) * 10000 + tb_dtz_probe(pos, &s2));
    }
    // The reference pass has already loaded tables; without this unload the threads would not
    // compete for the loads.
    tb_unload_all();
    // Each thread writes only its own slot, so no lock is needed, and the slots are read after the
    // joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Playing and undoing moves changes a board, so no two threads may share one.
            ProbeBoard own;
            for (std::size_t k = 0; k < fens.size(); ++k) {
                // 7 has no common factor with 400, so each thread visits every position once,
                // starting 50 places after the previous thread.
                std::size_t i = (k * 7 + std::size_t(t) * 50) % fens.size();
                int s1, s2;
                Position* pos = own.set(fens[i]);
                int v = tb_wdl_probe(pos, &s1) * 10000 + tb_dtz_probe(pos, &s2);
                mismatches[t] += v != reference[i];
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0);
}
