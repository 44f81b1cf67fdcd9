// The KPK bitbase is a fixed point of the real move generator: a won
// position with white to move has a winning move, one with black to move
// has legal moves that all stay won, and no other position has a winning
// move (white) or only won replies (black).
#include <gtest/gtest.h>

#include "eval_test_board.h"

using eval_test::TestBoard;

namespace {

std::string kpk_fen(int wk, int bk, int pawn, int stm) {
    char board[64] = {};
    board[wk] = 'K';
    board[bk] = 'k';
    board[pawn] = 'P';
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            char c = board[rank * 8 + file];
            if (!c) {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty)
            fen += char('0' + empty);
        if (rank)
            fen += '/';
    }
    return fen + (stm == 0 ? " w - - 0 1" : " b - - 0 1");
}

bool playable(int wk, int bk, int pawn, int stm) {
    if (king_distance[wk][bk] < 2 || wk == pawn || bk == pawn)
        return false;
    return stm == 1 || !(pawn_attack_mask[WHITE][pawn] & square_mask[bk]);
}

TEST(KpkBitbase, FixedPointOfTheMoveGenerator) {
    TestBoard b;
    int won = 0, drawn = 0;
    for (int stm = 0; stm < 2; ++stm)
        for (int pawn = SQ_A2; pawn <= SQ_D7; ++pawn) {
            if (square_file(pawn) > FILE_D)
                continue;
            for (int wk = 0; wk < 64; ++wk)
                for (int bk = 0; bk < 64; ++bk) {
                    if (!playable(wk, bk, pawn, stm))
                        continue;
                    b.set(kpk_fen(wk, bk, pawn, stm));
                    const bool is_won = kpk_probe(wk, pawn, bk, stm) == 1;
                    bool expected;
                    ScoredMove list[MAX_MOVES];
                    ScoredMove* end = generate_legal_moves(&b.pos, list);
                    if (stm == 0) {
                        expected = false;
                        for (ScoredMove* m = list; m != end && !expected; ++m) {
                            const int from = move_from(m->move), to = move_to(m->move);
                            if (move_kind(m->move) == MOVE_KIND_PROMOTION) {
                                if (move_promotion_type(m->move) != QUEEN)
                                    continue;
                                // The new queen survives when the king cannot take it.
                                b.play(m->move);
                                ScoredMove replies[MAX_MOVES];
                                ScoredMove* rend = generate_legal_moves(&b.pos, replies);
                                bool taken = false;
                                for (ScoredMove* r = replies; r != rend; ++r)
                                    taken |= move_to(r->move) == to;
                                unmake_move(&b.pos, m->move);
                                expected = !taken;
                            } else if (from == wk) {
                                expected = kpk_probe(to, pawn, bk, 1) == 1;
                            } else {
                                expected = kpk_probe(wk, to, bk, 1) == 1;
                            }
                        }
                    } else {
                        expected = end != list;
                        for (ScoredMove* m = list; m != end && expected; ++m) {
                            const int to = move_to(m->move);
                            expected = to != pawn && kpk_probe(wk, pawn, to, 0) == 1;
                        }
                    }
                    ASSERT_EQ(is_won, expected) << kpk_fen(wk, bk, pawn, stm);
                    (is_won ? won : drawn) += 1;
                }
        }
    // Both outcomes are common; neither class is empty.
    EXPECT_GT(won, 50000);
    EXPECT_GT(drawn, 20000);
}

TEST(KpkBitbase, ClassificationEdgeCases) {
    eval_test::init_tables();
    // Seventh-rank pawn, promotion square out of the black king's reach.
    EXPECT_EQ(kpk_probe(SQ_A1, SQ_C7, SQ_H1, 0), 1);
    // The black king captures the unprotected pawn: drawn with black to move.
    EXPECT_EQ(kpk_probe(SQ_A1, SQ_D5, SQ_E6, 1), 0);
    // White to move with the pawn giving check is no position: never won.
    EXPECT_EQ(kpk_probe(SQ_A1, SQ_D5, SQ_E6, 0), 0);
    // Rook pawn with the defending king in the corner.
    EXPECT_EQ(kpk_probe(SQ_H1, SQ_A6, SQ_A8, 0), 0);
}

}  // namespace
