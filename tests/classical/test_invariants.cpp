// Properties of the hand-written evaluation over positions from random legal
// play: colour symmetry, symmetric positions, independence from the route,
// the half-move clock and the cache state.
#include <gtest/gtest.h>

#include "eval_test_board.h"

using eval_test::TestBoard;

namespace {

const std::vector<std::string>& sample_positions() {
    static const std::vector<std::string> positions = eval_test::random_game_positions(40, 160, 20240611);
    return positions;
}

TEST(ClassicalInvariants, SampleIsLargeAndVaried) {
    EXPECT_GT(sample_positions().size(), 3000u);
}

TEST(ClassicalInvariants, ColourFlipGivesTheSameValueForTheSideToMove) {
    TestBoard a, b;
    int checked = 0;
    for (const std::string& fen : sample_positions()) {
        a.set(fen);
        b.set(eval_test::flip_fen(fen));
        ASSERT_EQ(a.classical(), b.classical()) << fen;
        ++checked;
    }
    EXPECT_GT(checked, 3000);
}

TEST(ClassicalInvariants, ColourFlipWithMirroredContempt) {
    TestBoard a, b;
    const std::int32_t contempt = make_packed_score(37, 18);
    for (std::size_t i = 0; i < sample_positions().size(); i += 7) {
        const std::string& fen = sample_positions()[i];
        a.set(fen);
        b.set(eval_test::flip_fen(fen));
        ASSERT_EQ(a.classical(contempt), b.classical(-contempt)) << fen;
    }
}

// Colour-symmetric positions: white plays a random move, black the mirrored
// one whenever it is legal. Every such position scores exactly the tempo.
TEST(ClassicalInvariants, SymmetricPositionsScoreTheTempo) {
    TestBoard b;
    std::uint64_t state;
    prng_seed(&state, 99);
    int symmetric = 0;
    for (int game = 0; game < 60 && symmetric < 1500; ++game) {
        b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (int ply = 0; ply < 40; ++ply) {
            std::vector<Move> moves = b.legal();
            if (moves.empty())
                break;
            Move m = moves[prng_next(&state) % moves.size()];
            Move mirrored = Move((m & 0xF000) | (move_from(m) ^ 56) << 6 | (move_to(m) ^ 56));
            b.play(m);
            std::vector<Move> replies = b.legal();
            bool legal = false;
            for (Move r : replies)
                legal |= r == mirrored;
            if (!legal)
                break;
            b.play(mirrored);
            ASSERT_EQ(b.classical(), 28) << b.fen();
            // The same placement with black to move, when that is legal.
            std::string fen = b.fen();
            std::size_t side = fen.find(' ');
            std::size_t castling_end = fen.find(' ', side + 3);
            std::string black_to_move = fen.substr(0, side) + " b" + fen.substr(side + 2, castling_end - side - 2) +
                                        " -" + fen.substr(fen.find(' ', castling_end + 1));
            if (fen_is_valid(black_to_move.c_str(), 0, nullptr)) {
                TestBoard c;
                c.set(black_to_move);
                ASSERT_EQ(c.classical(), 28) << black_to_move;
            }
            ++symmetric;
        }
    }
    EXPECT_GT(symmetric, 300);
}

// The value reached by making moves equals the value of the same position
// set from its FEN, with warm, fresh and cleared caches alike.
TEST(ClassicalInvariants, IndependentOfRouteAndCacheState) {
    TestBoard played, fresh;
    std::uint64_t state;
    prng_seed(&state, 4242);
    int compared = 0;
    for (int game = 0; game < 25; ++game) {
        played.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (int ply = 0; ply < 150; ++ply) {
            std::vector<Move> moves = played.legal();
            if (moves.empty())
                break;
            played.play(moves[prng_next(&state) % moves.size()]);
            const int incremental = played.classical();
            fresh.set(played.fen());
            ASSERT_EQ(incremental, fresh.classical()) << played.fen();
            fresh.clear_caches();
            ASSERT_EQ(incremental, fresh.classical()) << played.fen();
            ASSERT_EQ(incremental, played.classical()) << played.fen();
            ++compared;
        }
    }
    EXPECT_GT(compared, 2000);
}

// A cache slot that holds another position's data is recomputed, so a
// table shared between unrelated positions never changes a result.
TEST(ClassicalInvariants, SharedCachesAcrossUnrelatedPositions) {
    TestBoard shared, own;
    const auto& positions = sample_positions();
    for (std::size_t i = 0; i < positions.size(); i += 3) {
        shared.set(positions[i]);
        const int a = shared.classical();
        own.set(positions[i]);
        own.clear_caches();
        ASSERT_EQ(a, own.classical()) << positions[i];
    }
}

TEST(ClassicalInvariants, HalfMoveClockDoesNotChangeTheHandWrittenValue) {
    TestBoard b;
    const auto& positions = sample_positions();
    for (std::size_t i = 0; i < positions.size(); i += 5) {
        std::string fen = positions[i];
        std::size_t last = fen.rfind(' ');
        std::size_t clock = fen.rfind(' ', last - 1);
        b.set(fen.substr(0, clock) + " 0" + fen.substr(last));
        const int base = b.classical();
        for (const char* r : {" 37", " 99", " 150"}) {
            b.set(fen.substr(0, clock) + r + fen.substr(last));
            ASSERT_EQ(b.classical(), base) << fen;
        }
    }
}

// Extreme material from a FEN (15 queens a side) keeps every intermediate
// inside its type; run under the sanitizers this catches overflows.
// The most material promotions can give: the value stays defined and
// colour-symmetric. More than that never reaches a board.
TEST(ClassicalInvariants, ExtremeMaterialStaysDefinedAndSymmetric) {
    const char* fens[] = {
        "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",
        "1k6/1qqqqqqq/8/QQQQQQQQ/Q7/8/8/7K b - - 0 1",
        "k7/pppppppp/8/8/8/8/8/QQQQQQQK b - - 0 1",
        "rrrrkrrr/rrr5/8/8/8/8/BBBBBBBB/BB2K3 w - - 0 1",
    };
    TestBoard a, b;
    for (const char* fen : fens) {
        a.set(fen);
        b.set(eval_test::flip_fen(fen));
        const int v = a.classical();
        EXPECT_EQ(v, b.classical()) << fen;
        EXPECT_LT(v < 0 ? -v : v, 1 << 20) << fen;
    }
    const char* impossible[] = {
        "kqqqqqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1",
        "1k6/1qqqqqqq/8/QQQQQQQQ/QQQQQQQ1/8/8/7K b - - 0 1",
        "k7/pppppppp/8/8/8/8/PPPPPPPP/QQQQQQQK b - - 0 1",
        "rrrrkrrr/nnnnnnnn/8/8/8/8/BBBBBBBB/BBBBKBBB w - - 0 1",
        "QQQQQQQQ/QQQQQQ2/8/8/8/8/p7/K5k1 b",
    };
    for (const char* fen : impossible) EXPECT_FALSE(fen_is_valid(fen, 0, nullptr)) << fen;
}

// Positions the caches cannot index are turned away by the FEN check before
// they reach a board, and so never reach the evaluation.
TEST(ClassicalInvariants, UnindexablePositionsAreRejectedByTheFenCheck) {
    const char* bad[] = {
        "8/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K2P w - - 0 1",
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k2p/8/8/8/8/8/8/4K3 b - - 0 1",
        "4k3/8/8/8/8/8/8/p3K3 b - - 0 1",
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",
    };
    for (const char* fen : bad)
        EXPECT_FALSE(fen_is_valid(fen, 0, nullptr)) << fen;
}

}  // namespace
