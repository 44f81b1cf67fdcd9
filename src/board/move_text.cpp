#include "board/move_text.h"

#include <cstring>

#include "system/decimal.h"

char* format_score(char* buffer, int value) {
    const bool centipawns = value >= -TB_WIN_SCORE && value <= TB_WIN_SCORE;
    const int number = centipawns ? value * 100 / PAWN_SCORE_UNIT
                                  : value > 0 ? (SCORE_INFINITE - value) / 2 : (-SCORE_MATE - value) / 2;
    const char* word = centipawns ? "cp " : "mate ";
    const std::size_t length = std::strlen(word);
    std::memcpy(buffer, word, length);
    format_int32(buffer + length, number);
    return buffer;
}

char* format_square(char* buffer, int square) {
    buffer[0] = char('a' + square_file(square));
    buffer[1] = char('1' + square_rank(square));
    buffer[2] = 0;
    return buffer;
}

const char* format_move(char* buffer, Move m, bool chess960) {
    if (m == MOVE_NONE) return "(none)";
    if (m == MOVE_NULL) return "0000";
    int from = move_from(m), to = move_to(m);
    // Standard-chess castling is written as the king's two-square step only
    // from the e-file of its back rank (where the rook stands); from any
    // other square that text could be a king step or no move at all, so
    // there, as in Chess960, the king takes its own rook.
    if (move_kind(m) == MOVE_KIND_CASTLING && !chess960 && from == (to & 56) + FILE_E)
        to = (from & 56) + (to > from ? FILE_G : FILE_C);
    format_square(buffer, from);
    format_square(buffer + 2, to);
    if (move_kind(m) == MOVE_KIND_PROMOTION) {
        buffer[4] = "nbrq"[move_promotion_type(m) - KNIGHT];
        buffer[5] = 0;
    }
    return buffer;
}

Move parse_move(const Position* pos, char* text) {
    if (std::strlen(text) == 5 && text[4] >= 'A' && text[4] <= 'Z') text[4] = char(text[4] - 'A' + 'a');
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal_moves(pos, list);
    char buffer[8];
    for (ScoredMove* p = list; p != end; ++p)
        if (std::strcmp(format_move(buffer, p->move, pos->chess960 != 0), text) == 0) return p->move;
    return MOVE_NONE;
}
