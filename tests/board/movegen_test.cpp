// Generation order, the promotion sets, evasions, castling rules and check
// detection cases, and the text formats.
#include <algorithm>

#include "board_fixture.h"

using board_test::Board;
using board_test::move_text;

namespace {

// Runs one generator and returns its moves as text in the order they were written. The generator
// returns a pointer one past its last entry, so the buffer needs no terminator. Castling is
// spelled according to p->chess960.
std::vector<std::string> texts(Position* p, ScoredMove* (*gen)(const Position*, ScoredMove*)) {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = gen(p, list);
    std::vector<std::string> out;
    for (ScoredMove* it = list; it != end; ++it) out.push_back(move_text(it->move, p->chess960));
    return out;
}

// Builds an unflagged move word from four characters, counting squares from a1 = 0 along the
// ranks, so "f1g1" gives 5 and 6. Nothing is checked, and callers add any flag themselves.
Move word(const char* text) {
    auto sq = [](const char* t) { return (t[0] - 'a') + 8 * (t[1] - '1'); };
    return make_move_word(sq(text), sq(text + 2));
}

}  // namespace

TEST(MoveGen, StartPositionOrder) {
    Board b;
    Position* p = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // The vectors are compared element by element, so order matters: single pushes from a to h,
    // then double pushes, then the knights.
    std::vector<std::string> want = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
                                     "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_EQ(texts(p, generate_legal_moves), want);
}

TEST(MoveGen, PromotionSets) {
    Board b;
    Position* p = b.set("r1n5/1P6/3k4/8/8/8/8/4K3 w - - 0 1");
    // Queen promotions count as captures even on the empty b8. The knight promotion on c8 joins
    // them because it attacks the king on d6; knights on a8 or b8 give no check and stay with the
    // quiet moves.
    EXPECT_EQ(texts(p, generate_capture_moves), (std::vector<std::string>{"b7c8q", "b7c8n", "b7a8q", "b7b8q"}));
    // The remaining promotions are quiet even when they take a piece, so the two lists together
    // hold each promotion once.
    EXPECT_EQ(texts(p, generate_quiet_moves),
              (std::vector<std::string>{"b7c8r", "b7c8b", "b7a8r", "b7a8b", "b7a8n", "b7b8r", "b7b8b", "b7b8n", "e1d1",
                                        "e1f1", "e1d2", "e1e2", "e1f2"}));
    std::vector<std::string> all = texts(p, generate_non_evasion_moves);
    // Three target squares with four pieces each make the 12 entries. On c8 the checking knight
    // comes straight after the queen, on a8 and b8 it comes last.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 12),
              (std::vector<std::string>{"b7c8q", "b7c8n", "b7c8r", "b7c8b", "b7a8q", "b7a8r", "b7a8b", "b7a8n", "b7b8q",
                                        "b7b8r", "b7b8b", "b7b8n"}));
}

TEST(MoveGen, Evasions) {
    Board b;
    Position* p = b.set("4k3/8/8/8/8/5n2/8/4K2R w K - 0 1");
    // Evasions are only pseudo-legal: e1d2 is listed although the knight on f3 attacks d2.
    // Castling is left out despite the K right.
    EXPECT_EQ(texts(p, generate_evasion_moves), (std::vector<std::string>{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
    p = b.set("4k3/8/8/8/8/3n4/8/r3K1R1 w - - 0 1");  // double check
    EXPECT_EQ(texts(p, generate_evasion_moves), (std::vector<std::string>{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
    p = b.set("4k3/8/8/8/8/5n2/8/4KR2 w - - 0 1");  // the rook can take the knight
    EXPECT_EQ(texts(p, generate_evasion_moves), (std::vector<std::string>{"f1f3", "e1d1", "e1d2", "e1e2", "e1f2"}));
    // A double push that uncovers a bishop's check: no en passant reply.
    p = b.command("fen 8/8/8/6k1/4p3/8/3P4/2B1K3 w - - 0 1 moves d2d4");
    // The two assertions keep the loop below meaningful: the en passant square is recorded and
    // black is in check, yet e4d3 would leave the line from c1 to g5 open.
    ASSERT_EQ(p->current_record->en_passant_square, SQ_D3);
    ASSERT_NE(p->current_record->checkers, 0u);
    for (const std::string& m : texts(p, generate_evasion_moves)) EXPECT_NE(m, "e4d3");
}

TEST(MoveGen, LegalFilterMovesTheLastEntryForward) {
    Board b;
    Position* p = b.set("b3k3/8/8/8/8/8/6PP/6BK w - - 0 1");
    std::vector<std::string> pseudo = texts(p, generate_non_evasion_moves);
    std::vector<std::string> legal = texts(p, generate_legal_moves);
    ASSERT_EQ(pseudo.front(), "g2g3");
    // The pawn on g2 is pinned by the bishop on a8. When g2g3 is rejected, the last pseudo-legal
    // move takes its slot, so filtering does not preserve generation order.
    EXPECT_EQ(legal.front(), pseudo.back());
    EXPECT_EQ(legal.size(), pseudo.size() - 2);  // g2g3 and g2g4 leave the pin line
}

TEST(MoveGen, Chess960Castling) {
    Board b;
    // King f1, rook g1: the king's target is the rook's start square.
    Position* p = b.set("4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true);
    // A castling word runs from the king's square to the rook's square. Without the flag it would
    // read as a king taking its own rook.
    Move castle = word("f1g1") | MOVE_FLAG_CASTLING;
    std::vector<Move> legal = b.legal();
    ASSERT_NE(std::find(legal.begin(), legal.end(), castle), legal.end());
    EXPECT_EQ(move_text(castle, true), "f1g1");
    // The check test reads the position before the move, so its result has to be worked out before
    // make_move changes the board.
    make_move(p, castle, move_gives_check(p, p->current_record, castle));
    // King and rook trade squares here, so a piece placed before both start squares are cleared
    // could be erased by the later clearing. Unmaking has the same hazard.
    EXPECT_EQ(p->board[SQ_G1], W_KING);
    EXPECT_EQ(p->board[SQ_F1], W_ROOK);
    EXPECT_EQ(p->current_record->castling_rights, 0);
    unmake_move(p, castle);
    EXPECT_EQ(p->board[SQ_F1], W_KING);
    EXPECT_EQ(p->board[SQ_G1], W_ROOK);
    // The castling rook shields the king from a rook on a1: illegal, with the
    // flag and without it (a standard-chess FEN may place king and rook so).
    p = b.set("4k3/8/8/8/8/8/8/rR4K1 w B - 0 1", true);
    // Castling puts the king on c1 and the rook on d1. That empties b1, and the rook on a1 then
    // attacks c1.
    castle = word("g1b1") | MOVE_FLAG_CASTLING;
    EXPECT_TRUE(move_is_pseudo_legal(p, castle));
    EXPECT_FALSE(move_is_legal(p, castle));
    p = b.set("4k3/8/8/8/8/8/8/rR4K1 w Q - 0 1");
    EXPECT_TRUE(move_is_pseudo_legal(p, castle));
    EXPECT_FALSE(move_is_legal(p, castle));
    legal = b.legal();
    EXPECT_EQ(std::find(legal.begin(), legal.end(), castle), legal.end());
    // Castling emitted although the king passes an attacked square; the legal list drops it.
    p = b.set("4kr2/8/8/8/8/8/8/4K2R w K - 0 1");
    castle = word("e1h1") | MOVE_FLAG_CASTLING;
    std::vector<std::string> quiet = texts(p, generate_quiet_moves);
    // Castling is generated last among the quiet moves, and standard notation prints the king's
    // destination g1 although the word holds h1.
    EXPECT_EQ(quiet.back(), "e1g1");
    legal = b.legal();
    EXPECT_EQ(std::find(legal.begin(), legal.end(), castle), legal.end());
    // A lost right: the castling word is no longer pseudo-legal.
    p = b.set("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    EXPECT_FALSE(move_is_pseudo_legal(p, castle));
}

TEST(MoveGen, CheckDetection) {
    Board b;
    // King-side castling with the rook's check along the first rank.
    Position* p = b.set("8/8/8/8/8/8/8/k1KR4 w D - 0 1", true);
    Move castle = word("c1d1") | MOVE_FLAG_CASTLING;
    ASSERT_TRUE(move_is_pseudo_legal(p, castle));
    // The king goes from c1 to g1 and the rook from d1 to f1, which opens the rank down to a1. The
    // king's old square must count as empty, or it would hide the check.
    EXPECT_TRUE(move_gives_check(p, p->current_record, castle));
    // Knight promotion checks, queen promotion on the same square does not.
    p = b.set("8/4P3/3k4/8/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(move_gives_check(p, p->current_record, make_promotion_move(SQ_E7, SQ_E8, KNIGHT)));
    EXPECT_FALSE(move_gives_check(p, p->current_record, make_promotion_move(SQ_E7, SQ_E8, QUEEN)));
    p = b.set("8/4P3/8/4p3/4k3/8/8/K7 w - - 0 1");  // the file toward the king is blocked
    EXPECT_FALSE(move_gives_check(p, p->current_record, make_promotion_move(SQ_E7, SQ_E8, QUEEN)));
    p = b.set("8/4P3/8/8/4k3/8/8/K7 w - - 0 1");
    // The queen's line from e8 to e4 runs through e7, so the promoting pawn must be removed from
    // the occupancy before checks are looked up.
    EXPECT_TRUE(move_gives_check(p, p->current_record, make_promotion_move(SQ_E7, SQ_E8, QUEEN)));
}

TEST(MoveGen, EnPassantPinnedAlongTheRank) {
    Board b;
    Position* p = b.set("4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1");
    Move ep = word("b5c6") | MOVE_FLAG_EN_PASSANT;
    EXPECT_TRUE(move_is_pseudo_legal(p, ep));
    // En passant takes both b5 and c5 off the fifth rank at once, exposing the king on a5 to the
    // rook on h5.
    EXPECT_FALSE(move_is_legal(p, ep));
    // Without an en passant square the word is refused, whatever its target.
    p = b.set("4k3/8/8/KPp4r/8/8/8/8 w - - 0 1");
    EXPECT_FALSE(move_is_pseudo_legal(p, ep));
    // The target here is 0, the same value the record holds when there is no en passant square.
    // Comparing the two alone would accept the word.
    EXPECT_FALSE(move_is_pseudo_legal(p, (Move(SQ_B5) * 64) | MOVE_FLAG_EN_PASSANT));
    // A promotion word whose target is not on the last rank is refused.
    p = b.set("4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
    EXPECT_FALSE(move_is_pseudo_legal(p, make_promotion_move(SQ_A2, SQ_A3, QUEEN)));
    EXPECT_TRUE(move_is_pseudo_legal(p, word("a2a3")));
    EXPECT_FALSE(move_is_pseudo_legal(p, MOVE_NULL));
    EXPECT_FALSE(move_is_pseudo_legal(p, MOVE_NONE));
}

TEST(MoveGen, MakeMoveEdgeCases) {
    Board b;
    Position* p = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    b.play("e2e4");
    EXPECT_EQ(p->current_record->en_passant_square, 0);
    b.play("d7d5");
    b.play("e4e5");
    b.play("f7f5");
    EXPECT_EQ(p->current_record->en_passant_square, SQ_F6);
    b.play("e5f6");
    EXPECT_EQ(p->board[SQ_F5], 0);
    EXPECT_EQ(p->current_record->captured_piece, B_PAWN);
    // Capturing a rook on its start square removes that right.
    p = b.set("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    b.play("a1a8");
    EXPECT_EQ(p->current_record->castling_rights, CASTLE_WHITE_KING_SIDE | CASTLE_BLACK_KING_SIDE);
    // The fifty-move counter stays at 255 (a null move too), reversible
    // plies do not follow it; a capture or pawn move still clears it.
    p = b.set("4k3/8/8/8/8/8/8/R3K3 w - - 254 1");
    b.play("a1a2");
    EXPECT_EQ(p->current_record->fifty_move_counter, 255);
    b.play("e8d8");
    EXPECT_EQ(p->current_record->fifty_move_counter, 255);
    EXPECT_EQ(p->current_record->reversible_plies, 2);
    make_null_move(p);
    EXPECT_EQ(p->current_record->fifty_move_counter, 255);
    unmake_null_move(p);
    p = b.set("3k4/8/8/8/8/8/P7/r3K3 w - - 255 1");
    b.play("e1d2");
    EXPECT_EQ(p->current_record->fifty_move_counter, 255);
    b.play("a1a2");
    EXPECT_EQ(p->current_record->fifty_move_counter, 0);
    // A capturing promotion lists three changed pieces.
    p = b.set("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    b.play("a7b8q");
    EXPECT_EQ(p->current_record->changed_pieces.count, 3);
    EXPECT_EQ(p->current_record->changed_pieces.piece[2], W_QUEEN);
}

TEST(TextFormats, ScoresSquaresMoves) {
    char buffer[16];
    EXPECT_STREQ(format_score(buffer, 200), "cp 96");
    EXPECT_STREQ(format_score(buffer, -200), "cp -96");
    // Mate scores count plies from SCORE_MATE and are printed in full moves: 1 ply gives 1, 3
    // plies give 2. A negative sign means the side to move is being mated, and 0 that it already
    // is.
    EXPECT_STREQ(format_score(buffer, SCORE_MATE - 1), "mate 1");
    EXPECT_STREQ(format_score(buffer, SCORE_MATE - 3), "mate 2");
    EXPECT_STREQ(format_score(buffer, -SCORE_MATE + 2), "mate -1");
    EXPECT_STREQ(format_score(buffer, -SCORE_MATE), "mate 0");
    // These two neighbouring values pin the border between centipawn and mate output.
    EXPECT_STREQ(format_score(buffer, 31753), "cp 15265");
    EXPECT_STREQ(format_score(buffer, 31754), "mate 123");
    EXPECT_STREQ(format_square(buffer, SQ_H8), "h8");
    EXPECT_STREQ(format_move(buffer, MOVE_NONE, false), "(none)");
    EXPECT_STREQ(format_move(buffer, MOVE_NULL, false), "0000");
    EXPECT_STREQ(format_move(buffer, make_promotion_move(SQ_E7, SQ_E8, QUEEN), false), "e7e8q");
    EXPECT_STREQ(format_move(buffer, make_move_word(SQ_E1, SQ_H1) | MOVE_FLAG_CASTLING, false), "e1g1");
    EXPECT_STREQ(format_move(buffer, make_move_word(SQ_E1, SQ_A1) | MOVE_FLAG_CASTLING, false), "e1c1");
    EXPECT_STREQ(format_move(buffer, make_move_word(SQ_E1, SQ_H1) | MOVE_FLAG_CASTLING, true), "e1h1");
    EXPECT_STREQ(format_move(buffer, make_move_word(SQ_E5, SQ_D6) | MOVE_FLAG_EN_PASSANT, false), "e5d6");
}

TEST(TextFormats, BoardDisplay) {
    Board b;
    Position* p = b.set("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
    testing::internal::CaptureStdout();
    print_position(p);
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // Rank 8 is drawn first, which puts the king on e8 in the top row.
    EXPECT_EQ(out.rfind("\n +---+---+---+---+---+---+---+---+\n |   |   |   |   | k |", 0), 0u) << out;
    EXPECT_NE(out.find("Fen: 4k3/8/8/8/8/8/8/4K2r w - - 0 1\nKey: "), std::string::npos);
    EXPECT_NE(out.find("\nCheckers: h1 \n"), std::string::npos) << out;
}

TEST(TextFormats, PerftCommandReport) {
    Board b;
    Position* p = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Both streams are captured because the per-move counts go to stdout and the summary to
    // stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Each of the 20 first moves has 20 replies, hence 400 in total and 20 for a2a3.
    EXPECT_EQ(perft_command(p, 2), 400u);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.rfind("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\na2a3: 20\n", 0), 0u);
    EXPECT_NE(err.find("\nPosition: 1/1\n"), std::string::npos);
    EXPECT_NE(err.find("Nodes searched  : 400\n"), std::string::npos);
    testing::internal::CaptureStdout();
    // A depth above the limit is refused with an info line and a count of 0. Reading the earlier
    // capture ended it, so stdout is captured afresh.
    EXPECT_EQ(perft_command(p, PERFT_MAX_DEPTH + 1), 0u);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("info string ", 0), 0u);
}
