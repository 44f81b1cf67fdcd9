// FEN reading and writing, validation of outside FEN texts, and the
// `position` command with its history window, repetition marking and
// refusals.
#include <algorithm>

#include "board_fixture.h"

using board_test::Board;

namespace {

const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string capture_command(Board& b, const std::string& args, bool chess960 = false) {
    testing::internal::CaptureStdout();
    b.command(args, chess960);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Fen, RoundTrips) {
    const char* fens[] = {
        START,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 17 42",
        "4k3/8/8/8/8/8/8/4K2R w K - 99 200",
    };
    Board b;
    for (const char* fen : fens) {
        EXPECT_TRUE(fen_is_valid(fen, false, nullptr)) << fen;
        b.set(fen);
        EXPECT_EQ(b.fen(), fen);
    }
    b.set("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true);
    EXPECT_EQ(b.fen(), "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
}

TEST(Fen, StartPositionFields) {
    Board b;
    Position* p = b.set(START);
    const PlyRecord* r = p->current_record;
    EXPECT_EQ(r->castling_rights, 15);
    EXPECT_EQ(p->castling_rook_from[1], SQ_H1);
    EXPECT_EQ(p->castling_rook_from[2], SQ_A1);
    EXPECT_EQ(p->castling_rook_from[4], SQ_H8);
    EXPECT_EQ(p->castling_rook_from[8], SQ_A8);
    EXPECT_EQ(p->castling_clearance[1], square_mask[SQ_F1] | square_mask[SQ_G1]);
    EXPECT_EQ(p->castling_clearance[2], square_mask[SQ_B1] | square_mask[SQ_C1] | square_mask[SQ_D1]);
    EXPECT_EQ(p->game_ply, 0);
    EXPECT_EQ(r->material_key & 0xFF, 32u);
    EXPECT_EQ(r->psq_score, 0);
    EXPECT_EQ(r->non_pawn_material[WHITE], 8302);
    EXPECT_EQ(r->non_pawn_material[BLACK], 8302);
    p->chess960 = 1;
    EXPECT_EQ(b.fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
}

TEST(Fen, FieldRules) {
    Board b;
    // An en passant square no pawn of the side to move attacks is dropped.
    b.set("4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1");
    EXPECT_EQ(b.pos.current_record->en_passant_square, 0);
    EXPECT_EQ(b.fen(), "4k3/8/8/4p3/8/8/8/4K3 w - - 0 1");
    // The rank digit must match the side.
    b.set("4k3/8/8/3Pp3/8/8/8/4K3 w - e3 0 1");
    EXPECT_EQ(b.pos.current_record->en_passant_square, 0);
    b.set("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
    EXPECT_EQ(b.pos.current_record->en_passant_square, SQ_E6);
    // Full-move numbers and the half-move clock.
    b.set("4k3/8/8/8/8/8/8/4K3 w - - 0 0");
    EXPECT_EQ(b.pos.game_ply, 0);
    b.set("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(b.pos.game_ply, 1);
    b.set("4k3/8/8/8/8/8/8/4K3 b - - 0 40");
    EXPECT_EQ(b.pos.game_ply, 79);
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/4K3 b - - 0 40");
    b.set("4k3/8/8/8/8/8/8/4K3 w - - 0 65537");
    EXPECT_EQ(b.pos.game_ply, 0);
    // The half-move clock saturates at 255.
    struct Clock {
        const char* text;
        int counter;
    };
    for (const Clock& c : {Clock{"255", 255}, Clock{"256", 255}, Clock{"300", 255}, Clock{"99999999999999999999", 255},
                           Clock{"-3", 0}, Clock{"99", 99}}) {
        b.set(std::string("4k3/8/8/8/8/8/8/4K3 w - - ") + c.text + " 1");
        EXPECT_EQ(b.pos.current_record->fifty_move_counter, c.counter) << c.text;
    }
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/4K3 w - - 99 1");
    b.set("4k3/8/8/8/8/8/8/4K3 w - - 300 1");
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/4K3 w - - 255 1");
    // Only four fields: counter 0 and game_ply = side to move.
    b.set("4k3/8/8/8/8/8/8/4K3 b - -");
    EXPECT_EQ(b.pos.current_record->fifty_move_counter, 0);
    EXPECT_EQ(b.pos.game_ply, 1);
}

TEST(Fen, Chess960CastlingLetters) {
    Board b;
    Position* p = b.set("1rk5/8/8/8/8/8/8/1RK5 w Bb - 0 1", true);
    EXPECT_EQ(p->current_record->castling_rights, CASTLE_WHITE_QUEEN_SIDE | CASTLE_BLACK_QUEEN_SIDE);
    p = b.set("4k3/8/8/8/8/8/8/1R2K1R1 w KQ - 0 1", true);
    EXPECT_EQ(p->castling_rook_from[CASTLE_WHITE_KING_SIDE], SQ_G1);
    EXPECT_EQ(p->castling_rook_from[CASTLE_WHITE_QUEEN_SIDE], SQ_B1);
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/1R2K1R1 w GB - 0 1");
}

TEST(Fen, LineBlockers) {
    Board b;
    Position* p = b.set("4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1");
    Bitboard pinners;
    EXPECT_EQ(line_blockers(p, p->by_colour[BLACK], SQ_E1, &pinners), square_mask[SQ_E2]);
    EXPECT_EQ(pinners, square_mask[SQ_E8]);
    p = b.set("4r1k1/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    EXPECT_EQ(line_blockers(p, p->by_colour[BLACK], SQ_E1, &pinners), square_mask[SQ_E2]);
    EXPECT_EQ(pinners, square_mask[SQ_E8] | square_mask[SQ_E7]);
}

TEST(Fen, InvalidTexts) {
    struct Case {
        const char* fen;
        bool chess960;
    };
    const Case invalid[] = {
        {"", false},
        {"garbage", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", false},            // 7 ranks
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1", false},  // 9 ranks
        {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},   // 9 squares
        {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},     // 7 squares
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        {"rnbqkbnr/pppxpppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", false},      // no black king
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w kq - 0 1", false},      // two white kings
        {"rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},   // 17 white men
        {"rnbqkbnP/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQq - 0 1", false},     // pawn on rank 8
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNp w KQkq - 0 1", false},    // pawn on rank 1
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", false},    // K without rook
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w KQkq - 0 1", false},    // no king there
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqZ - 0 1", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1", false},
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", false},                            // side not to move in check
        {"4k3/8/8/8/8/8/8/4K2R w K x 0 1", false},                               // en passant garbage
        {"4k3/8/8/8/8/8/8/4K2R w K e3x 0 1", false},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0x 1", false},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 x", false},
        {"4k3/8/8/8/8/8/8/4K2R white K - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w\tK - 0 1", false},                              // castling behind a tab, no rook
        {"4k3/8/8/8/8/8/4K3/7R w K - 0 1", false},                              // king off its back rank
        {"4k3/8/8/8/8/8/8/R6K w K - 0 1", false},                               // K finds a queen-side rook
        {"1rk5/8/8/8/8/8/8/1RK5 w Kb - 0 1", true},                             // no king-side rook
        {"4k3/8/8/8/8/8/8/1R2K1R1 w GGC - 0 1", true},                          // C: no rook on c1
    };
    for (const Case& c : invalid) {
        const char* reason = nullptr;
        EXPECT_FALSE(fen_is_valid(c.fen, c.chess960, &reason)) << c.fen;
        EXPECT_NE(reason, nullptr) << c.fen;
    }
    const Case valid[] = {
        {START, false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", false},
        {"rnbqkbnr/pppp1ppp/8/8/4pP2/8/PPPPP1PP/RNBQKBNR b KQkq f3 0 2", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", true},
        // Without Chess960 the letters find their rooks the same way.
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBK1BNR w KQkq - 0 1", false},
        // A letter named twice, for different rooks, is simply set again.
        {"4k3/8/8/8/8/8/8/4K1RR w HG - 0 1", true},
    };
    for (const Case& c : valid) EXPECT_TRUE(fen_is_valid(c.fen, c.chess960, nullptr)) << c.fen;
}

// Outside texts that the checks accept, and how they are read: a missing
// field reads as empty, '-' among castling letters is passed over, text after
// the full-move number is ignored, and an en passant square is dropped only
// on the wrong rank, without a capturing pawn or without the pawn to take.
TEST(Fen, OutsideTextsReadAsTheReaderReadsThem) {
    struct Case {
        const char* fen;
        const char* read_as;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 20 and then some words", "4k3/8/8/8/8/8/8/4K3 w - - 3 20"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 20x", "4k3/8/8/8/8/8/8/4K3 w - - 3 20"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w K-q - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w -KQ- - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w -- - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1"},
        // En passant squares: wrong rank, no capturing pawn, no pawn in front,
        // the square itself occupied.
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e3 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e4 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/4p3/3Pp3/8/8/8/4K3 w - e6 0 1", "4k3/8/4p3/3Pp3/8/8/8/4K3 w - - 0 1"},
        // Kept although no double step explains them: the square the pawn
        // started from is occupied; in check from a piece the step could
        // not have given or uncovered (the move generator knows the capture
        // ends no such check).
        {"4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6 0 1", "4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6 0 1"},
        {"4k3/8/8/3pP3/8/5n2/8/4K3 w - d6", "4k3/8/8/3pP3/8/5n2/8/4K3 w - d6 0 1"},
        {"4k3/8/8/2pP1p2/4K3/8/8/8 w - c6", "4k3/8/8/2pP1p2/4K3/8/8/8 w - c6 0 1"},
        {"4k2R/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k2R/8/8/8/3pP3/8/8/4K3 b - e3 0 1"},
        {"8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3", "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1"},
        // Kept: the double step gives the check, or uncovers it.
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1"},
        {"8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1", "8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
    };
    Board b;
    for (const Case& c : cases) {
        const char* reason = nullptr;
        EXPECT_TRUE(fen_is_valid(c.fen, false, &reason)) << c.fen << ": " << (reason ? reason : "");
        b.set(c.fen);
        EXPECT_EQ(b.fen(), c.read_as) << c.fen;
        // The key is that of the position as read.
        std::uint64_t key = b.pos.current_record->position_key;
        EXPECT_EQ(key, b.set(c.read_as)->current_record->position_key) << c.fen;
    }
}

TEST(Fen, PromotedPiecesMayNotOutnumberTheMissingPawns) {
    struct Case {
        const char* fen;
        bool valid;
    };
    const Case cases[] = {
        {"QQQQQQQQ/QQQQQQ2/8/8/8/8/p7/K5k1 b", false},
        {"4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/PPPPPPP1/QQ2K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/PPPPPPPP/BBB1K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/PPPPPPP1/BBB1K3 w - - 0 1", true},
        {"nnn1k3/pppppppp/8/8/8/8/8/4K3 w - - 0 1", false},
        {"nnn1k3/ppppppp1/8/8/8/8/8/4K3 w - - 0 1", true},
        {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1", true},
        {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNQ w - - 0 1", false},
        {"rrrrkrrr/rrr5/8/8/8/8/NNN5/NNNNKNNN w - - 0 1", true},
        {"rrrrkrrr/rrrr4/8/8/8/8/NNN5/NNNNKNNN w - - 0 1", false},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        const char* reason = nullptr;
        EXPECT_EQ(fen_is_valid(c.fen, false, &reason), c.valid) << c.fen << ": " << (reason ? reason : "");
    }
}

// Without Chess960, 'K' and 'Q' still find their rooks by the scan of the
// back rank, wherever king and rook stand.
TEST(Fen, StandardModeCastlingLettersFindTheirRooks) {
    Board b;
    Position* p = b.set("2r5/8/8/8/8/8/6PP/k2KR3 w K - 0 1");
    EXPECT_EQ(p->current_record->castling_rights, CASTLE_WHITE_KING_SIDE);
    EXPECT_EQ(p->castling_rook_from[CASTLE_WHITE_KING_SIDE], SQ_E1);
    p = b.set("r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq - 0 1");
    EXPECT_EQ(p->current_record->castling_rights, 15);
    EXPECT_EQ(p->castling_rook_from[CASTLE_WHITE_KING_SIDE], SQ_E1);
    EXPECT_EQ(p->castling_rook_from[CASTLE_WHITE_QUEEN_SIDE], SQ_A1);
    EXPECT_EQ(p->castling_rook_from[CASTLE_BLACK_KING_SIDE], SQ_E8);
    EXPECT_EQ(p->castling_rook_from[CASTLE_BLACK_QUEEN_SIDE], SQ_A8);
    EXPECT_EQ(b.fen(), "r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq - 0 1");
    p = b.set("r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQq - 0 1");
    EXPECT_EQ(p->castling_rook_from[CASTLE_BLACK_QUEEN_SIDE], SQ_A8);
    // A castling rook that the scan would not find is written by its file,
    // so that the text reads back as the same position.
    p = b.set("r1r1k2r/8/8/8/8/8/8/R1R1K2R w Cc - 0 1");
    EXPECT_EQ(p->castling_rook_from[CASTLE_WHITE_QUEEN_SIDE], SQ_C1);
    EXPECT_EQ(p->castling_rook_from[CASTLE_BLACK_QUEEN_SIDE], SQ_C8);
    EXPECT_EQ(b.fen(), "r1r1k2r/8/8/8/8/8/8/R1R1K2R w Cc - 0 1");
    b.set("r1r1k2r/8/8/8/8/8/8/R1R1K2R w Ah - 0 1");
    EXPECT_EQ(b.fen(), "r1r1k2r/8/8/8/8/8/8/R1R1K2R w Qk - 0 1");
}

TEST(PositionCommand, RefusedFenLeavesNoPosition) {
    Board b;
    b.command("startpos moves e2e4");
    EXPECT_STREQ(b.refusal, "");
    std::string before = b.fen();
    std::string out = capture_command(b, "fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4");
    EXPECT_EQ(out, std::string("info string ") + b.refusal + "\n");
    EXPECT_NE(std::string(b.refusal).find("8/8/8/8/8/8/8/8 w - - 0 1"), std::string::npos) << b.refusal;
    EXPECT_NE(std::string(b.refusal).find("one king"), std::string::npos) << b.refusal;
    // The board is left alone, never half set.
    EXPECT_EQ(b.fen(), before);
    // Neither "fen" nor "startpos": nothing happens, nothing is printed.
    std::string refusal = b.refusal;
    EXPECT_EQ(capture_command(b, "bogus moves e7e5"), "");
    EXPECT_EQ(b.refusal, refusal);
    // The next good command gives a position again.
    EXPECT_EQ(capture_command(b, "startpos"), "");
    EXPECT_STREQ(b.refusal, "");
}

TEST(PositionCommand, StartposKeysAndRepetitions) {
    Board b;
    Position* p = b.command("startpos");
    EXPECT_EQ(p->root_key_flip, p->current_record->position_key);
    EXPECT_EQ(p->history_has_repetition, 0);
    p = b.command("startpos moves g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(p->history_has_repetition, 1);
    EXPECT_EQ(p->root_key_flip, 0u);
    Board fresh;
    EXPECT_EQ(p->current_record->position_key, fresh.set(START)->current_record->position_key);
}

TEST(PositionCommand, MoveListRules) {
    Board b;
    b.command("fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8Q");
    EXPECT_STREQ(b.refusal, "");
    EXPECT_EQ(b.pos.board[SQ_A8], W_QUEEN);
    const char* castle = "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves ";
    b.command(std::string(castle) + "e1g1");
    EXPECT_STREQ(b.refusal, "");
    EXPECT_EQ(b.pos.board[SQ_G1], W_KING);
    b.command(std::string(castle) + "e1h1", true);
    EXPECT_STREQ(b.refusal, "");
    EXPECT_EQ(b.pos.board[SQ_G1], W_KING);
    EXPECT_EQ(b.pos.board[SQ_F1], W_ROOK);
    // The half-move clock of the list stays at 255 and the position is a draw.
    b.command("fen 4k3/8/8/8/8/8/8/4K2R w - - 254 200 moves h1h2 e8d8 h2h1 d8e8 h1h2 e8d8");
    EXPECT_STREQ(b.refusal, "");
    EXPECT_EQ(b.fen(), "3k4/8/8/8/8/8/7R/4K3 w - - 255 203");
    EXPECT_TRUE(draw_by_rule(&b.pos));
    // Castling words in standard chess with the king off the e-file name the
    // rook's square; the king's target names the king's own step.
    b.command("fen 4k3/8/8/8/8/8/8/RK6 w Q - 0 1 moves b1a1");
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/2KR4 b - - 1 1");
    b.command("fen 4k3/8/8/8/8/8/8/RK6 w Q - 0 1 moves b1c1");
    EXPECT_EQ(b.fen(), "4k3/8/8/8/8/8/8/R1K5 b - - 1 1");
    // A word that is no legal move where it stands refuses the whole command,
    // naming the word and its place in the list.
    struct Refused {
        const char* args;
        bool chess960;
        const char* word;
        int place;
    };
    const Refused refused[] = {
        {"startpos moves e2e4 e7e5 xx d2d4", false, "xx", 3},
        {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1", false, "e1h1", 7},
        {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", true, "e1g1", 7},
        {"fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves A7A8q", false, "A7A8q", 1},
        {"startpos moves e2e4 e2e4", false, "e2e4", 2},
        {"fen 4k3/8/8/8/8/8/8/6KR w K - 0 1 moves g1g1", false, "g1g1", 1},
    };
    for (const Refused& r : refused) {
        b.command("startpos");
        std::string out = capture_command(b, r.args, r.chess960);
        std::string refusal = b.refusal;
        EXPECT_EQ(out, "info string " + refusal + "\n") << r.args;
        EXPECT_NE(refusal.find(std::string("(") + r.word + ")"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("move " + std::to_string(r.place) + " "), std::string::npos) << refusal;
    }
}

TEST(PositionCommand, LongMoveListsWrapTheRecordWindow) {
    // 250 knight moves: g1f3 g8f6 f3g1 f6g8 repeated, then two more.
    std::string moves;
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 250; ++i) moves += std::string(" ") + cycle[i % 4];
    Board b;
    Position* p = b.command("startpos moves" + moves);
    EXPECT_EQ(p->current_record, b.records + 150);
    EXPECT_EQ(p->game_ply, 250);
    EXPECT_EQ(b.fen(), "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 250 126");
    EXPECT_EQ(p->current_record->reversible_plies, 99);
    EXPECT_EQ(p->history_has_repetition, 1);
    EXPECT_EQ(p->root_key_flip, 0u);
    // The window below the root holds the positions reached that many plies
    // earlier: 4 plies back is the same position (kept, since it repeats).
    EXPECT_EQ((p->current_record - 4)->position_key, p->current_record->position_key);
    Board fresh;
    Position* q = fresh.set("rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 250 126");
    EXPECT_EQ(p->current_record->pawn_key, q->current_record->pawn_key);
    EXPECT_EQ(p->current_record->position_key, q->current_record->position_key);
}

TEST(PositionCommand, GarbageNeverBreaksThePosition) {
    // Mutated FEN texts: whatever the validator accepts must give a
    // position whose moves can be generated and played; the rest must leave
    // the position alone. set_position itself must survive any text.
    const char* seeds[] = {START, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                           "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1"};
    const char alphabet[] = "pnbrqkPNBRQK12345678/ -wbKQkqacdefgh0369x\t";
    std::uint64_t state = 99;
    Board b, raw;
    for (int i = 0; i < 3000; ++i) {
        std::string fen = seeds[i % 3];
        int edits = 1 + int(prng_next(&state) % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = prng_next(&state) % (fen.size() + 1);
            char c = alphabet[prng_next(&state) % (sizeof alphabet - 1)];
            switch (prng_next(&state) % 3) {
            case 0: fen.insert(fen.begin() + at, c); break;
            case 1: if (at < fen.size()) fen.erase(at, 1); break;
            default: if (at < fen.size()) fen[at] = c; break;
            }
        }
        raw.set(fen);  // unvalidated: must not crash
        b.command("startpos");
        std::string before = b.fen();
        testing::internal::CaptureStdout();
        b.command("fen " + fen + " moves e2e4");
        std::string out = testing::internal::GetCapturedStdout();
        if (fen_is_valid(fen.c_str(), false, nullptr)) {
            // Set, and refused at most for its move.
            ASSERT_TRUE(out.empty() || std::string(b.refusal).find("(e2e4)") != std::string::npos) << fen << out;
            b.set(fen);
            perft_count(&b.pos, 2);
        } else {
            ASSERT_EQ(b.fen(), before) << fen;
            ASSERT_EQ(out, "info string " + std::string(b.refusal) + "\n") << fen;
        }
    }
}
