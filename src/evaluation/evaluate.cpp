/*
 * Holds the evaluation mode and sums the Chess960 corner penalties from White's point of view,
 * negating the total when Black is to move.
 */
#include "evaluation/evaluate.h"

#include "board/types.h"

std::int32_t eval_mode;

int chess960_corner_bishop_correction(int side_to_move, int a1, int h1, int b2, int g2, int b3, int g3, int b6,
                                      int g6, int b7, int g7, int a8, int h8) {
    int correction = 0;
    // With a nonzero b3 code the penalty is 200, otherwise 150; if White alone is shut in on a1
    // with b3 zero, White to move gets -150 and Black to move +150.
    if (a1 == W_BISHOP && b2 == W_PAWN)
        correction -= b3 ? 200 : 150;
    if (h1 == W_BISHOP && g2 == W_PAWN)
        correction -= g3 ? 200 : 150;
    if (a8 == B_BISHOP && b7 == B_PAWN)
        correction += b6 ? 200 : 150;
    if (h8 == B_BISHOP && g7 == B_PAWN)
        correction += g6 ? 200 : 150;
    return side_to_move == WHITE ? correction : -correction;
}
