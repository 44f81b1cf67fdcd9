// The rules that draw a game while moves are still left: the fifty-move rule
// and the repetition of a position. The search and the book count them here,
// and so do the tools that judge whole games (common/rules/game_rules.h),
// which add threefold repetition and insufficient material on top.
#pragma once

#include <cstdint>

#include "board/movegen.h"
#include "board/position.h"

// Plies without a capture or a pawn move after which the game is drawn.
constexpr int FIFTY_MOVE_PLIES = 100;

// The fifty-move rule: drawn once the count is reached, unless the side to
// move is checkmated (a mate given on the hundredth ply stands). `scratch`
// has room for the legal moves; it is written only when in check.
inline bool fifty_move_draw(const Position* pos, ScoredMove* scratch) {
    const PlyRecord* r = pos->current_record;
    if (r->fifty_move_counter < FIFTY_MOVE_PLIES) return false;
    return !r->checkers || generate_legal_moves(pos, scratch) != scratch;
}

// Earlier occurrences of the position with `key` among the positions 4, 6,
// ... `window` plies back (the same side to move; the window ends at the last
// capture or pawn move, or where the known history does), counted until
// `enough` are found. key_back(i) is the key of the position i plies back.
template <typename KeyBack>
inline int earlier_occurrences(std::uint64_t key, int window, int enough, KeyBack key_back) {
    int count = 0;
    for (int i = 4; i <= window; i += 2)
        if (key_back(i) == key && ++count == enough) break;
    return count;
}

// The same for the current position of a board whose records hold the
// `window` plies before `r`.
inline int earlier_occurrences(const PlyRecord* r, int window, int enough) {
    return earlier_occurrences(r->position_key, window, enough, [r](int i) { return (r - i)->position_key; });
}
