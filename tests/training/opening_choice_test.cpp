// The opening moves of self-play (generate_positions --best-width N
// --best-margin CP): after a search of N lines with the engine's own search,
// the move is chosen among at most N moves, each within the margin of the
// best, and among all of those.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "board/move_text.h"
#include "board/position.h"
#include "support/board_tables.h"
#include "training/self_play_search.h"

namespace {

// The search's info lines go to the null device while it runs.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~QuietOutput() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
        }
    }

private:
    int saved_;
};

int cp(int centipawns) { return centipawns * PAWN_SCORE_UNIT / 100; }

class OpeningChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        korvel_test::init_engine_tables_once();
        training::EngineSetup setup;
        setup.eval = "classical";
        training::start_engine(setup);
    }

    // The candidates after a search of `width` lines at depth 6, and the
    // number of legal moves.
    std::vector<Move> candidates(const char* fen, int width, int margin_cp) {
        records_.assign(16, PlyRecord{});
        pos_ = Position{};
        pos_.current_record = &records_[8];
        set_position(&pos_, fen, 0);
        training::new_game_tables();
        {
            QuietOutput quiet;
            training::search_position(&pos_, 6, 0, width);
        }
        const RootLineTable& table = training::searched_root_lines();
        const int n = training::best_line_candidates(table, width, cp(margin_cp));
        std::vector<Move> moves;
        for (int i = 0; i < n; ++i) moves.push_back(table.lines[i].pv[0]);
        // Every candidate within the margin; the first line left out (among
        // the searched ones) beyond it.
        for (int i = 0; i < n; ++i) EXPECT_GE(table.lines[i].score, table.lines[0].score - cp(margin_cp)) << i;
        if (n < width && n < table.count) {
            EXPECT_LT(table.lines[n].score, table.lines[0].score - cp(margin_cp));
        }
        return moves;
    }

    std::string text(Move m) {
        char buffer[8];
        return format_move(buffer, m, false);
    }

    std::vector<PlyRecord> records_;
    Position pos_{};
};

struct WidthCase {
    const char* name;
    const char* fen;
    int width;
    int fewest;  // candidates expected at least
    int most;    // and at most
};

}  // namespace

TEST_F(OpeningChoice, AtMostWidthMovesWithinTheMargin) {
    // In both positions several moves lie within 50 cp of the best at depth
    // 6, and moves past the searched lines keep scores within the margin
    // from earlier iterations: they must not be chosen.
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* after_d4_nf6 = "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2";
    const WidthCase cases[] = {
        {"start position, width 1", start, 1, 1, 1},
        {"start position, width 5", start, 5, 2, 5},
        {"1. d4 Nf6, width 1", after_d4_nf6, 1, 1, 1},
        {"1. d4 Nf6, width 5", after_d4_nf6, 5, 2, 5},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Move> moves = candidates(c.fen, c.width, 50);
        EXPECT_GE(static_cast<int>(moves.size()), c.fewest);
        EXPECT_LE(static_cast<int>(moves.size()), c.most);
        EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()).size(), moves.size()) << "a move twice";
    }
}

TEST_F(OpeningChoice, OnlyTheMoveThatWinsAQueen) {
    // Rxd4 wins the queen; every other move leaves a queen against a rook.
    for (int width : {1, 5}) {
        std::vector<Move> moves = candidates("4k3/8/8/8/3q4/8/8/3RK3 w - - 0 1", width, 50);
        ASSERT_EQ(moves.size(), 1u) << "width " << width;
        EXPECT_EQ(text(moves[0]), "d1d4");
    }
}
