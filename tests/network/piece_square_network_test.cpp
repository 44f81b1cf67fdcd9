// The piece-square test network scores positions by the hand-written
// evaluation's material and piece-square values: side to move minus
// opponent, kings aside, about 0.98 times the mean of the middlegame and
// endgame sums, and exactly antisymmetric between the two sides.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "network_fixture.h"

using namespace network_test;

namespace {

class PieceSquareNetwork : public ::testing::Test {
protected:
    static NetworkImage* net;
    static void SetUpTestSuite() {
        korvel_test::init_board_tables_once();
        net = new NetworkImage;
        nnue_image_piece_square(net->bytes.data());
    }
    static void TearDownTestSuite() {
        delete net;
        net = nullptr;
    }
    void SetUp() override { net->install(); }

    int value_of(const char* fen) {
        records.assign(4, PlyRecord{});
        pos.current_record = &records[1];
        set_position(&pos, fen, 0);
        return nnue_compute_value(&pos);
    }

    // Mean of the middlegame and endgame piece-square sums of the non-king
    // men, side to move minus opponent.
    int table_value() const {
        int total = 0;
        for (int s = 0; s < 64; ++s) {
            int m = pos.board[s];
            if (m == 0 || piece_type(m) == KING) continue;
            PackedScore v = psq_table[m][s];
            total += (packed_mg(v) + packed_eg(v)) / 2;  // white's view
        }
        return pos.side_to_move == WHITE ? total : -total;
    }

    std::vector<PlyRecord> records;
    Position pos{};
};

NetworkImage* PieceSquareNetwork::net = nullptr;

TEST_F(PieceSquareNetwork, FollowsMaterialAndSquares) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // a queen up
        "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",   // a queen down
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "8/5pk1/6p1/8/3N4/6P1/5PK1/8 w - - 0 1",                       // knight up, endgame
        "8/8/4k3/8/8/4K3/4P3/8 b - - 0 1",
        "4k3/pppppppp/8/8/8/8/8/4K3 w - - 0 1",                         // eight pawns down
        "1r4k1/5ppp/8/8/8/8/5PPP/1R1Q2K1 w - - 0 1",
    };
    for (const char* fen : fens) {
        int value = value_of(fen);
        int expected = table_value() * 127 * 127 / (64 * 256);
        EXPECT_NEAR(value, expected, 40 + std::abs(expected) / 20) << fen;
    }
    EXPECT_EQ(value_of(fens[0]), 0);
}

// Colour-mirrored positions with the other side to move get the same value;
// the same position with the other side to move gets the negated value.
TEST_F(PieceSquareNetwork, IsSymmetricBetweenTheSides) {
    const struct {
        const char* fen;
        const char* mirrored;
    } pairs[] = {
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
         "rnbqk2r/pppp1ppp/5n2/2b1p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq - 4 4"},
        {"8/5pk1/6p1/8/3N4/6P1/5PK1/8 w - - 0 1", "8/5pk1/6p1/3n4/8/6P1/5PK1/8 b - - 0 1"},
    };
    for (const auto& p : pairs) {
        int a = value_of(p.fen);
        EXPECT_EQ(a, value_of(p.mirrored)) << p.fen;
        std::string other = p.fen;
        other[other.find(' ') + 1] = other[other.find(' ') + 1] == 'w' ? 'b' : 'w';
        EXPECT_EQ(value_of(other.c_str()), -a) << p.fen;
    }
}

}  // namespace
