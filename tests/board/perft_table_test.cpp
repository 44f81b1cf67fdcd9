// Leaf counts of published perft positions: standard test positions,
// rule-corner positions (en passant pins, castling checks, promotions),
// standard-chess FENs with king and rooks off their usual squares, Chess960
// positions and the 218-move position.
#include <algorithm>
#include <map>
#include <sstream>

#include "board_fixture.h"
#include "naive_board.h"

using board_test::Board;
using naive_board::NaiveBoard;

namespace {

// Checks move generation by counting the leaves of the move tree below known positions and
// comparing them with fixed totals. One Board is reused for a whole table: each row loads its FEN
// before counting, so rows do not depend on one another. The other tests run perft_root_report,
// which returns a total and prints a line for each root move, and compare both. Standard output
// must be captured before the report runs and collected before the next capture starts.
struct PerftCase {
    const char* name;
    const char* fen;
    bool chess960;
    int depth;
    std::uint64_t nodes;
};

// Each count belongs to its depth in plies: 20 at depth 1 from the start is 16 pawn moves plus 4
// knight moves. The mirrored form of position 4 swaps the colours and must give the same 422333.
// Chess960 rows name castling rights by rook file, such as HFhf.
const PerftCase PERFT_CASES[] = {
    {"start d1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 1, 20},
    {"start d3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 3, 8902},
    {"start d5", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 5, 4865609},
    {"kiwipete d4", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 4, 4085603},
    {"position 3 d5", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, 5, 674624},
    {"position 4 d4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false, 4, 422333},
    {"position 4 mirrored d4", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", false, 4, 422333},
    {"position 5 d4", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false, 4, 2103487},
    {"position 6 d4", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false, 4, 3894594},
    {"illegal en passant 1", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", false, 6, 1134888},
    {"illegal en passant 2", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", false, 6, 1015133},
    {"en passant gives check", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", false, 6, 1440467},
    {"short castling gives check", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", false, 6, 661072},
    {"long castling gives check", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", false, 6, 803711},
    {"castling rights", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", false, 4, 1274206},
    {"castling prevented", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", false, 4, 1720476},
    {"promotion out of check", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", false, 6, 3821001},
    {"discovered check", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", false, 5, 1004658},
    {"promotion gives check", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", false, 6, 217342},
    {"under-promotion gives check", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", false, 6, 92683},
    {"self stalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", false, 6, 2217},
    {"stalemate and checkmate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", false, 7, 567584},
    {"double check", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", false, 4, 23527},
    {"218 moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", false, 1, 218},
    {"castling king off e1, standard", "2r5/8/8/8/8/8/6PP/k2KR3 w K - 0 1", false, 4, 57700},
    {"castling rooks off the corners, standard", "r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq - 0 1", false, 4, 285754},
    {"castling king h8, standard", "r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQq - 0 1", false, 5, 1320962},
    {"chess960 1", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 4, 326672},
    {"chess960 2", "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", true, 4, 667366},
    {"chess960 3", "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", true, 4, 273318},
    {"chess960 4", "1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9", true, 4, 1171749},
};

// The engine's perft divide of the position b holds, read from its report:
// leaf count by move text. ADD_FAILUREs a text printed twice.
std::map<std::string, std::uint64_t> engine_divide(Board& b, int depth) {
    testing::internal::CaptureStdout();
    perft_root_report(&b.pos, depth);
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::map<std::string, std::uint64_t> counts;
    std::string text;
    std::uint64_t count;
    while (out >> text >> count) {
        text.pop_back();  // the colon
        if (!counts.emplace(text, count).second) ADD_FAILURE() << "two moves written " << text;
    }
    return counts;
}

// Depth 1 is answered by the length of the legal move list, so the "start d1" and "218 moves" rows
// never reach perft_count. The set call must come first, because both counts read the position it
// loads.
std::uint64_t run_perft(Board& b, const PerftCase& c) {
    Position* pos = b.set(c.fen, c.chess960);
    if (c.depth == 1) return b.legal().size();
    return perft_count(pos, c.depth);
}

}  // namespace

TEST(PerftTable, PublishedCounts) {
    Board b;
    for (const PerftCase& c : PERFT_CASES) {
        const char* reason = nullptr;
        // A rejected FEN is reported but does not end the loop, so the remaining rows still run.
        // The reason starts as null, hence the fallback to an empty text.
        EXPECT_TRUE(fen_is_valid(c.fen, c.chess960, &reason)) << c.name << ": " << (reason ? reason : "");
        EXPECT_EQ(run_perft(b, c), c.nodes) << c.name;
    }
}

TEST(PerftTable, RootReportMatchesCount) {
    Board b;
    Position* pos = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    testing::internal::CaptureStdout();
    std::uint64_t total = perft_root_report(pos, 3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(total, 8902u);
    // The prefix test also fixes a2a3 as the first line printed. Its 380 is 20 black replies times
    // 19 white moves; g1h3 leaves White 20 moves, giving 400.
    EXPECT_EQ(out.substr(0, 10), "a2a3: 380\n");
    EXPECT_NE(out.find("g1h3: 400\n"), std::string::npos);
    // Depth 0 and 1 count the root moves.
    testing::internal::CaptureStdout();
    EXPECT_EQ(perft_root_report(pos, 0), 20u);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 8), "a2a3: 1\n");
}

TEST(PerftTable, DepthBeyondTheLimitIsRefused) {
    Board b;
    Position* p = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(perft_root_report(p, PERFT_MAX_DEPTH + 1), 0u);
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from index 0 can match only at the very start, so this is a prefix test.
    // Together with the single newline it shows that no move lines follow the message.
    EXPECT_EQ(out.rfind("info string ", 0), 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST(PerftTable, NoLegalMovesGivesZero) {
    Board b;
    Position* pos = b.set("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");  // stalemate
    testing::internal::CaptureStdout();
    // A refused depth also returns 0, but prints a message; here the output must stay empty.
    EXPECT_EQ(perft_root_report(pos, 3), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(PerftTable, Chess960CastlingPrintsKingTakesRook) {
    Board b;
    // The f1 bishop and g1 knight are absent, so White can castle at once. The text e1h1 cannot be
    // an ordinary move, since White's own rook stands on h1.
    Position* pos = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1", true);
    testing::internal::CaptureStdout();
    perft_root_report(pos, 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("e1h1: 1\n"), std::string::npos);
}

// Without Chess960, castling is written as the king's step to the g- or
// c-file square when the king starts on the e-file, and as the king taking
// its own rook from any other square, so that no two legal moves share a
// text and none goes from a square to itself. The perft divide agrees with
// an independent board, and every text, played by the position command,
// gives the position of its move.
TEST(PerftTable, StandardModeCastlingTexts) {
    struct Case {
        const char* fen;
        std::vector<std::string> castlings;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/6KR w K - 0 1", {"g1h1"}},
        {"4k3/8/8/8/8/8/8/RK6 w Q - 0 1", {"b1a1"}},
        {"2r5/8/8/8/8/8/6PP/k2KR3 w K - 0 1", {"d1e1"}},
        {"r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq - 0 1", {"c1e1", "c1a1"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1", "e1c1"}},
        {"r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", {"e1g1", "e1c1"}},
        {"1r2k1r1/8/8/8/8/8/8/4K3 b kq - 0 1", {"e8g8", "e8c8"}},
    };
    Board b, after;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        NaiveBoard naive(c.fen);
        Position* pos = b.set(c.fen);
        std::vector<Move> legal = b.legal();
        std::map<std::string, std::uint64_t> divide = engine_divide(b, 2);
        EXPECT_EQ(divide.size(), legal.size());
        EXPECT_EQ(naive.legal_moves().size(), legal.size());
        EXPECT_EQ(divide, naive.divide(2, false));
        std::vector<std::string> castlings;
        for (Move m : legal) {
            std::string text = board_test::move_text(m);
            EXPECT_NE(text.substr(0, 2), text.substr(2, 2)) << text;
            if (move_kind(m) == MOVE_KIND_CASTLING) castlings.push_back(text);
            // Round trip: the text, played by the position command, is m.
            after.set(c.fen);
            make_move(&after.pos, m, move_gives_check(&after.pos, after.pos.current_record, m));
            after.pos.game_ply++;
            std::string want = after.fen();
            EXPECT_EQ(after.command(std::string("fen ") + c.fen + " moves " + text)->side_to_move, pos->side_to_move ^ 1)
                << text;
            EXPECT_EQ(after.fen(), want) << text;
        }
        std::sort(castlings.begin(), castlings.end());
        std::vector<std::string> wanted = c.castlings;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(castlings, wanted);
    }
}

// En passant fields in positions no game reaches, counted by the engine and
// by an independent brute-force generator: the capture is a move exactly
// when it is legal, whatever check the side to move is in.
TEST(PerftTable, EnPassantFieldsAgreeWithAnIndependentGenerator) {
    const PerftCase cases[] = {
        // Published: exd3 blocks the queen's check through d3.
        {"capture blocks a check", "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3", false, 3, 711},
        {"capture blocks a check d5", "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3", false, 5, 94099},
        {"check from a knight", "4k3/8/8/3pP3/8/5n2/8/4K3 w - d6", false, 4, 3851},
        {"check from another pawn", "4k3/8/8/2pP1p2/4K3/8/8/8 w - c6", false, 4, 1903},
        {"check from a rook on the back rank", "4k2R/8/8/8/3pP3/8/8/4K3 b - e3 0 1", false, 4, 7344},
        {"capture takes the checking pawn", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", false, 4, 2369},
        {"discovered check through the start square", "8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1", false, 4, 6311},
        {"both pawns pinned on the rank", "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", false, 4, 20471},
        {"capturer pinned, capture along the pin", "8/7k/8/8/3Pp3/8/8/1B2K3 b - d3 0 1", false, 4, 4113},
        {"capturer pinned, capture off the pin", "B7/8/8/8/3Pp3/8/6k1/4K3 b - d3 0 1", false, 4, 3127},
    };
    Board b;
    for (const PerftCase& c : cases) {
        SCOPED_TRACE(c.name);
        NaiveBoard naive(c.fen);
        ASSERT_EQ(naive.perft(c.depth), c.nodes);
        EXPECT_EQ(run_perft(b, c), c.nodes);
        b.set(c.fen);
        EXPECT_EQ(engine_divide(b, c.depth - 1 > 0 ? c.depth - 1 : 1), naive.divide(c.depth - 1 > 0 ? c.depth - 1 : 1, false));
    }
}
