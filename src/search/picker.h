// The staged move picker: hands a node its moves one at a time, generating
// and scoring them lazily.
#pragma once

#include "board/position.h"

struct SearchWorker;

enum PickerStage : int {
    STAGE_HASH_MOVE = 0,
    STAGE_GENERATE_CAPTURES = 1,
    STAGE_WINNING_CAPTURES = 2,
    STAGE_SECOND_KILLER = 3,
    STAGE_COUNTER_MOVE = 4,
    STAGE_GENERATE_QUIETS = 5,
    STAGE_QUIET_MOVES = 6,
    STAGE_LOSING_CAPTURES = 7,
    STAGE_EVASION_HASH_MOVE = 8,
    STAGE_GENERATE_EVASIONS = 9,
    STAGE_EVASION_MOVES = 10,
    STAGE_QUIESCENCE_HASH_MOVE = 11,
    STAGE_GENERATE_QUIESCENCE_CAPTURES = 12,
    STAGE_QUIESCENCE_CAPTURE_MOVES = 13,
    STAGE_QUIESCENCE_CHECK_MOVES = 14,
    STAGE_PROBCUT_HASH_MOVE = 15,
    STAGE_GENERATE_PROBCUT_CAPTURES = 16,
    STAGE_PROBCUT_MOVES = 17,
};

// The next move of the current record's node, or 0 when none is left.
Move pick_next_move(SearchWorker* worker, bool skip_quiets);

// Scores [cursor, list_end) of the current record as quiet moves.
void score_quiet_moves(SearchWorker* worker);

// The threat term subtracted from a quiet move's score (0 to 50000).
int quiet_move_threat_penalty(const Position* pos, Move m, Bitboard by_pawns, Bitboard by_minors, Bitboard by_rooks);

// A capture for the picker: a piece on the target that is not castling, or
// en passant.
inline bool picker_is_capture(const Position* pos, Move m) {
    int kind = move_kind(m);
    return (pos->board[move_to(m)] != 0 && kind != MOVE_KIND_CASTLING) || kind == MOVE_KIND_EN_PASSANT;
}

// Capture or promotion as the searches use it: a plain move onto an occupied
// square, a promotion or en passant.
inline bool is_capture_or_promotion(const Position* pos, Move m) {
    int kind = move_kind(m);
    if (kind == MOVE_KIND_PLAIN) return pos->board[move_to(m)] != 0;
    return kind != MOVE_KIND_CASTLING;
}
