// How a game ends by the rules of chess, as the match tool and the position
// generator judge their games: checkmate, stalemate, the fifty-move rule,
// threefold repetition and insufficient material. The fifty-move rule and
// the counting of repetitions are the engine's own (board/game_rules.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/game_rules.h"
#include "board/position.h"

namespace korvel_rules {

enum class RuleEnding { None, Checkmate, Stalemate, FiftyMoves, Repetition, InsufficientMaterial };

// No sequence of legal moves can mate: bare kings, one minor piece, or
// bishops that all stand on squares of one colour.
inline bool insufficient_material(const Position* pos) {
    const Bitboard* t = pos->by_type;
    if (t[PAWN] | t[ROOK] | t[QUEEN]) return false;
    const Bitboard minors = t[KNIGHT] | t[BISHOP];
    if (!more_than_one(minors)) return true;
    if (t[KNIGHT]) return false;
    constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;
    return (t[BISHOP] & DARK_SQUARES) == 0 || (t[BISHOP] & ~DARK_SQUARES) == 0;
}

// The current position stands for the third time since the last capture or
// pawn move. key_back(i) is the key of the game's position i plies back, for
// i up to known_plies (the plies played since the game's first position).
template <typename KeyBack>
inline bool threefold_repetition(const Position* pos, int known_plies, KeyBack key_back) {
    const PlyRecord* r = pos->current_record;
    const int window = std::min<int>(r->reversible_plies, known_plies);
    return earlier_occurrences(r->position_key, window, 2, key_back) == 2;
}

// The ending of the game in its current position by the rules, or None
// (key_back and known_plies as for threefold_repetition). A position without
// legal moves ends in checkmate or stalemate before any other rule counts,
// so a mate given on the hundredth ply stands.
template <typename KeyBack>
RuleEnding rule_ending(const Position* pos, int known_plies, KeyBack key_back) {
    ScoredMove list[MAX_MOVES];
    if (generate_legal_moves(pos, list) == list)
        return pos->current_record->checkers ? RuleEnding::Checkmate : RuleEnding::Stalemate;
    if (fifty_move_draw(pos, list)) return RuleEnding::FiftyMoves;
    if (threefold_repetition(pos, known_plies, key_back)) return RuleEnding::Repetition;
    if (insufficient_material(pos)) return RuleEnding::InsufficientMaterial;
    return RuleEnding::None;
}

// The same for a board whose records hold the known_plies before the current one.
inline RuleEnding rule_ending(const Position* pos, int known_plies) {
    const PlyRecord* r = pos->current_record;
    return rule_ending(pos, known_plies, [r](int i) { return (r - i)->position_key; });
}

}  // namespace korvel_rules
