// The staged move picker: hands a node its moves one at a time, generating
// and scoring them lazily.
#pragma once

#include "board/position.h"
#include "search/search_params.h"
#include "search/worker.h"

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

// The picker of one node. Its state is the picker fields of the node's
// record, which keeps them in a fixed layout; the object only knows the
// worker and the record. A set-up function writes the fields that kind of
// node uses and chooses the first stage: the hash move's when it is usable,
// else the next one.
class MovePicker {
public:
    // The killers and the counter move of a main-search picker.
    struct Refutations {
        Move killers[2];
        Move counter_move;
    };

    // A main-search node, in check or not: the hash move, the node's killers
    // and the counter move of the previous ply's move.
    static MovePicker for_main_search(SearchWorker* worker, PlyRecord* rec, Move hash_move, int depth) {
        const Position* pos = &worker->position;
        const int prev_to = move_to((rec - 1)->current_move);
        rec->counter_move = worker->counter_moves[pos->board[prev_to]][prev_to];
        rec->picker_killers[0] = rec->killers[0];
        rec->picker_killers[1] = rec->killers[1];
        MovePicker picker(worker, rec);
        picker.start_main_search(hash_move, depth);
        return picker;
    }

    // A quiescence node: deep in quiescence, out of check, only a hash move
    // that recaptures is tried first.
    static MovePicker for_quiescence(SearchWorker* worker, PlyRecord* rec, Move hash_move, int depth) {
        const Position* pos = &worker->position;
        rec->hash_move = hash_move;
        rec->recapture_square = static_cast<std::uint8_t>(move_to((rec - 1)->current_move));
        rec->picker_depth = depth;
        int stage;
        if (rec->checkers) {
            stage = hash_move == 0 || !move_is_pseudo_legal(pos, hash_move) ? STAGE_GENERATE_EVASIONS
                                                                            : STAGE_EVASION_HASH_MOVE;
        } else {
            const bool usable = hash_move != 0 &&
                                !(depth < QS_RECAPTURE_DEPTH && move_to(hash_move) != rec->recapture_square) &&
                                move_is_pseudo_legal(pos, hash_move);
            stage = usable ? STAGE_QUIESCENCE_HASH_MOVE : STAGE_GENERATE_QUIESCENCE_CAPTURES;
        }
        rec->stage = static_cast<std::uint8_t>(stage);
        return MovePicker(worker, rec);
    }

    // The captures of a probcut loop whose exchange reaches the threshold.
    static MovePicker for_probcut(SearchWorker* worker, PlyRecord* rec, Move hash_move, int threshold) {
        const Position* pos = &worker->position;
        rec->probcut_threshold = threshold;
        rec->hash_move = hash_move;
        const bool usable = hash_move != 0 && move_is_pseudo_legal(pos, hash_move) &&
                            picker_is_capture(pos, hash_move) && see_at_least(pos, hash_move, threshold);
        rec->stage = usable ? STAGE_PROBCUT_HASH_MOVE : STAGE_GENERATE_PROBCUT_CAPTURES;
        return MovePicker(worker, rec);
    }

    Refutations refutations() const {
        return {{rec_->picker_killers[0], rec_->picker_killers[1]}, rec_->counter_move};
    }

    // A main-search picker again from the stage after its hash move, once
    // another search of the same record has rewritten the picker fields; the
    // killers and the counter move are those it had.
    void restart_past_hash_move(Move hash_move, int depth, const Refutations& kept) {
        start_main_search(hash_move, depth);
        rec_->stage += 1;
        rec_->picker_killers[0] = kept.killers[0];
        rec_->picker_killers[1] = kept.killers[1];
        rec_->counter_move = kept.counter_move;
    }

    // The next move, or 0 when none is left.
    Move next(bool skip_quiets) const { return pick_next_move(worker_, skip_quiets); }

private:
    MovePicker(SearchWorker* worker, PlyRecord* rec) : worker_(worker), rec_(rec) {}

    void start_main_search(Move hash_move, int depth) {
        rec_->picker_depth = depth;
        rec_->picker_ply = rec_->ply;
        rec_->hash_move = hash_move;
        int stage = rec_->checkers ? STAGE_EVASION_HASH_MOVE : STAGE_HASH_MOVE;
        if (hash_move == 0 || !move_is_pseudo_legal(&worker_->position, hash_move)) stage += 1;
        rec_->stage = static_cast<std::uint8_t>(stage);
    }

    SearchWorker* worker_;
    PlyRecord* rec_;
};

// Capture or promotion as the searches use it: a plain move onto an occupied
// square, a promotion or en passant.
inline bool is_capture_or_promotion(const Position* pos, Move m) {
    int kind = move_kind(m);
    if (kind == MOVE_KIND_PLAIN) return pos->board[move_to(m)] != 0;
    return kind != MOVE_KIND_CASTLING;
}
