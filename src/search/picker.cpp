/*
 * Hands out a node's moves one per call, likeliest first, and generates each group only when the
 * earlier ones are used up. pick_next_move is a state machine whose stage, cursor and list bounds
 * live in the current PlyRecord, so a call resumes where the last one stopped, provided the
 * position is back at that record. The scoring helpers fill in the scores that selection or
 * partial sorting then orders by. The caller sets the starting stage, hash move, killers and depth
 * beforehand; a returned 0 means no moves are left.
 */
#include "search/picker.h"

#include "search/history.h"
#include "search/worker.h"

namespace {

// Capture score: the victim's middlegame value this many times, plus the
// capture history.
constexpr int CAPTURE_VICTIM_WEIGHT = 6;
// A capture is a winning one when its exchange loses at most
// WINNING_CAPTURE_SEE_FACTOR / WINNING_CAPTURE_SEE_DIVISOR of its score.
constexpr int WINNING_CAPTURE_SEE_FACTOR = -69;
constexpr int WINNING_CAPTURE_SEE_DIVISOR = 1024;
// Quiet evasions score this much less than their histories, so that every
// capture comes first.
constexpr int QUIET_EVASION_OFFSET = 1 << 28;
// Quiet moves are sorted down to this score per ply of depth.
constexpr int QUIET_SORT_LIMIT_PER_PLY = -3000;
// Up to this ply the near-root history adds to a quiet move's score, weighted
// by depth / NEAR_ROOT_WEIGHT_DEPTH_DIVISOR, at most NEAR_ROOT_WEIGHT_LIMIT.
constexpr int NEAR_ROOT_PICKER_LAST_PLY = 3;
constexpr int NEAR_ROOT_WEIGHT_DEPTH_DIVISOR = 3;
constexpr int NEAR_ROOT_WEIGHT_LIMIT = 4;
// What a quiet move of a queen, a rook or a minor piece loses when it goes to
// a square that a cheaper enemy piece attacks.
constexpr int QUEEN_THREATENED_PENALTY = 50000;
constexpr int ROOK_THREATENED_BY_PAWN_PENALTY = 25000;
constexpr int THREATENED_PENALTY = 15000;

// Move lists of successive plies lie end to end in one buffer: a node's list starts where its
// parent's ends. A record's list_end must therefore be right before a child node picks moves.
inline ScoredMove* list_start(const PlyRecord* rec) { return (rec - 1)->list_end; }

// Moves the best-scored entry of [cursor, end) to cursor (the first of equal
// best scores wins) and returns it, advancing cursor.
inline ScoredMove* select_best(PlyRecord* rec) {
    // Needs a non-empty range. One pass per call means that ordering is paid for only as far as
    // moves are asked for.
    ScoredMove* best = rec->cursor;
    for (ScoredMove* p = rec->cursor + 1; p < rec->list_end; ++p)
        if (p->score > best->score) best = p;
    ScoredMove chosen = *best;
    *best = *rec->cursor;
    *rec->cursor = chosen;
    return rec->cursor++;
}

// The score is used twice: select_best orders by it, and the winning-capture stage turns it into
// the loss an exchange may make.
void score_captures(const SearchWorker* worker, ScoredMove* begin, ScoredMove* end) {
    const Position* pos = &worker->position;
    for (ScoredMove* p = begin; p < end; ++p) {
        Move m = p->move;
        int to = move_to(m);
        int victim = pos->board[to];
        int mover = pos->board[move_from(m)];
        p->score = CAPTURE_VICTIM_WEIGHT * piece_value[0][victim] + worker->capture_history[mover][to][piece_type(victim)];
    }
}

// Captures rank by the victim's value; subtracting the mover's type number lets the lower type go
// first among equal victims.
void score_evasions(const SearchWorker* worker, const PlyRecord* rec, ScoredMove* begin, ScoredMove* end) {
    const Position* pos = &worker->position;
    int us = pos->side_to_move;
    const ContinuationRow* c1 = (rec - 1)->continuation_table;
    for (ScoredMove* p = begin; p < end; ++p) {
        Move m = p->move;
        int to = move_to(m);
        int mover = pos->board[move_from(m)];
        if (picker_is_capture(pos, m))
            p->score = piece_value[0][pos->board[to]] - piece_type(mover);
        else
            p->score = worker->from_to_history[us][move_from_to(m)] + 2 * c1[mover][to] - QUIET_EVASION_OFFSET;
    }
}

// Killers come from other nodes, so the move may not fit this board. Captures are refused because
// the capture stages deal with them. Legality beyond pseudo-legality is not tested here.
inline bool killer_passes(const Position* pos, const PlyRecord* rec, Move killer) {
    return killer != 0 && killer != rec->hash_move && move_is_pseudo_legal(pos, killer) &&
           !picker_is_capture(pos, killer);
}

// Sorts the entries scoring at least limit to the front in descending order and leaves the others
// behind them unsorted. With limit 0, scores 5, -3, 7, -1 become 7, 5, -3, -1. The first entry
// belongs to the sorted part whatever its score.
void partial_insertion_sort(ScoredMove* begin, ScoredMove* end, int limit) {
    if (begin >= end) return;
    ScoredMove* sorted_end = begin;
    for (ScoredMove* p = begin + 1; p < end; ++p) {
        if (p->score >= limit) {
            ScoredMove kept = *p;
            // Grows the sorted part by one slot; the low entry that stood there moves to the place
            // p has vacated.
            ++sorted_end;
            *p = *sorted_end;
            ScoredMove* q = sorted_end;
            while (q != begin && (q - 1)->score < kept.score) {
                *q = *(q - 1);
                --q;
            }
            *q = kept;
        }
    }
}

}  // namespace

// Looks at the destination alone, not at whether the piece is attacked where it stands. Stronger
// threats are tested first, so a queen move attacked by both a knight and a rook loses 50000, not
// 15000.
int quiet_move_threat_penalty(const Position* pos, Move m, Bitboard by_pawns, Bitboard by_minors, Bitboard by_rooks) {
    int from = move_from(m);
    int to = move_to(m);
    Bitboard target = Bitboard(1) << to;
    switch (piece_type(pos->board[from])) {
    case QUEEN:
        if (target & (by_pawns | by_minors)) return QUEEN_THREATENED_PENALTY;
        if (target & by_rooks) return THREATENED_PENALTY;
        return 0;
    case ROOK:
        if (target & by_pawns) return ROOK_THREATENED_BY_PAWN_PENALTY;
        if (target & by_minors) return THREATENED_PENALTY;
        return 0;
    case KNIGHT:
    case BISHOP:
        return (target & by_pawns) ? THREATENED_PENALTY : 0;
    default:
        return 0;
    }
}

void score_quiet_moves(SearchWorker* worker) {
    Position* pos = &worker->position;
    PlyRecord* rec = pos->current_record;
    int us = pos->side_to_move;
    int them = us ^ 1;
    const ContinuationRow* c1 = (rec - 1)->continuation_table;
    const ContinuationRow* c2 = (rec - 2)->continuation_table;
    const ContinuationRow* c4 = (rec - 4)->continuation_table;
    // Reaches six records back, so even the root needs that many before it; prepare_worker
    // provides at least seven.
    const ContinuationRow* c6 = (rec - 6)->continuation_table;

    // Squares the opponent attacks with cheap pieces: a quiet move of a
    // valuable piece onto them is pushed back.
    Bitboard occupied = pos->by_type[0];
    Bitboard theirs = pos->by_colour[them];
    Bitboard by_pawns = 0, by_minors = 0, by_rooks = 0;
    // Each b &= b - 1 drops the lowest set bit, so the loops visit every piece once. Queens and
    // kings are left out, as they are not cheaper than any piece penalised.
    for (Bitboard b = theirs & pos->by_type[PAWN]; b; b &= b - 1)
        by_pawns |= pawn_attack_mask[them][lowest_square(b)];
    for (Bitboard b = theirs & pos->by_type[KNIGHT]; b; b &= b - 1)
        by_minors |= empty_board_attacks[KNIGHT][lowest_square(b)];
    for (Bitboard b = theirs & pos->by_type[BISHOP]; b; b &= b - 1)
        by_minors |= bishop_attacks(lowest_square(b), occupied);
    for (Bitboard b = theirs & pos->by_type[ROOK]; b; b &= b - 1)
        by_rooks |= rook_attacks(lowest_square(b), occupied);

    int near_root_weight = 0;
    if (rec->picker_ply <= NEAR_ROOT_PICKER_LAST_PLY) {
        // Depth 7 gives weight 2, 12 or more gives 4, and depths below 3 give 0, which skips the
        // table.
        near_root_weight = rec->picker_depth / NEAR_ROOT_WEIGHT_DEPTH_DIVISOR;
        if (near_root_weight > NEAR_ROOT_WEIGHT_LIMIT) near_root_weight = NEAR_ROOT_WEIGHT_LIMIT;
    }
    // Scores from cursor onward, so the caller must have set it to the first quiet move, past the
    // refused captures.
    for (ScoredMove* p = rec->cursor; p < rec->list_end; ++p) {
        Move m = p->move;
        int to = move_to(m);
        int ft = move_from_to(m);
        int pc = pos->board[move_from(m)];
        int score = worker->from_to_history[us][ft] + 2 * c1[pc][to] + c2[pc][to] + c4[pc][to] + c6[pc][to];
        if (near_root_weight)
            score += near_root_weight * worker->near_root_history[rec->picker_ply][ft];
        score -= quiet_move_threat_penalty(pos, m, by_pawns, by_minors, by_rooks);
        p->score = score;
    }
}

// skip_quiets may differ from call to call. It drops the generated quiet moves, but killers and
// the counter move are still returned.
Move pick_next_move(SearchWorker* worker, bool skip_quiets) {
    Position* pos = &worker->position;
    PlyRecord* rec = pos->current_record;

    switch (rec->stage) {
    case STAGE_HASH_MOVE:
    case STAGE_EVASION_HASH_MOVE:
    case STAGE_QUIESCENCE_HASH_MOVE:
    case STAGE_PROBCUT_HASH_MOVE:
        // Leaves an empty list, so that a child searched after the hash move can start its own
        // list here.
        rec->list_end = list_start(rec);
        // Relies on each hash-move stage being followed by its own generating stage. The move is
        // returned unchecked, so these stages need a hash move that fits the position; 0 would
        // read as the end.
        rec->stage += 1;
        return rec->hash_move;

    case STAGE_GENERATE_CAPTURES: {
        ScoredMove* start = list_start(rec);
        // Refused captures are collected at the front of the same list, in slots the cursor has
        // already passed.
        rec->cursor = rec->bad_captures_end = start;
        rec->list_end = generate_capture_moves(pos, start);
        score_captures(worker, start, rec->list_end);
        rec->stage = STAGE_WINNING_CAPTURES;
    }
        [[fallthrough]];
    case STAGE_WINNING_CAPTURES:
        while (rec->cursor < rec->list_end) {
            ScoredMove* chosen = select_best(rec);
            Move m = chosen->move;
            if (m == rec->hash_move) continue;
            // A score of 1000 gives -69 * 1000 / 1024 = -67, so the exchange may lose up to 67. A
            // negative score turns this into a gain the capture has to show.
            if (see_at_least(pos, m, WINNING_CAPTURE_SEE_FACTOR * chosen->score / WINNING_CAPTURE_SEE_DIVISOR)) return m;
            rec->bad_captures_end->move = m;
            ++rec->bad_captures_end;
        }
        // The stage moves on before a move is returned, so the next call does not offer the same
        // killer again.
        rec->stage = STAGE_SECOND_KILLER;
        if (killer_passes(pos, rec, rec->picker_killers[0])) return rec->picker_killers[0];
        [[fallthrough]];
    case STAGE_SECOND_KILLER:
        rec->stage = STAGE_COUNTER_MOVE;
        if (killer_passes(pos, rec, rec->picker_killers[1])) return rec->picker_killers[1];
        [[fallthrough]];
    case STAGE_COUNTER_MOVE: {
        rec->stage = STAGE_GENERATE_QUIETS;
        Move cm = rec->counter_move;
        if (cm != 0 && cm != rec->hash_move && cm != rec->picker_killers[0] && cm != rec->picker_killers[1] &&
            move_is_pseudo_legal(pos, cm) && !picker_is_capture(pos, cm))
            return cm;
    }
        [[fallthrough]];
    case STAGE_GENERATE_QUIETS:
        if (!skip_quiets) {
            // Quiet moves overwrite the spent winning captures but start after the refused ones,
            // which are still needed for the last stage.
            rec->cursor = rec->bad_captures_end;
            rec->list_end = generate_quiet_moves(pos, rec->cursor);
            score_quiet_moves(worker);
            // At depth 5 the limit is -15000; deeper nodes, which tend to try more moves, sort
            // further down.
            partial_insertion_sort(rec->cursor, rec->list_end, QUIET_SORT_LIMIT_PER_PLY * rec->picker_depth);
        }
        rec->stage = STAGE_QUIET_MOVES;
        [[fallthrough]];
    case STAGE_QUIET_MOVES:
        if (!skip_quiets) {
            while (rec->cursor < rec->list_end) {
                Move m = (rec->cursor++)->move;
                // These were offered in earlier stages and would otherwise be searched twice.
                if (m != rec->hash_move && m != rec->picker_killers[0] && m != rec->picker_killers[1] &&
                    m != rec->counter_move)
                    return m;
            }
        }
        // Back to the refused captures, which lie between the list's start and bad_captures_end,
        // in the order they were refused.
        rec->cursor = list_start(rec);
        rec->stage = STAGE_LOSING_CAPTURES;
        [[fallthrough]];
    case STAGE_LOSING_CAPTURES:
        if (rec->cursor < rec->bad_captures_end) return (rec->cursor++)->move;
        return 0;

    case STAGE_GENERATE_EVASIONS: {
        ScoredMove* start = list_start(rec);
        rec->cursor = start;
        rec->list_end = generate_evasion_moves(pos, start);
        score_evasions(worker, rec, start, rec->list_end);
        rec->stage = STAGE_EVASION_MOVES;
    }
        [[fallthrough]];
    case STAGE_EVASION_MOVES:
        // Evasions are all tried, without an exchange test and regardless of skip_quiets.
        while (rec->cursor < rec->list_end) {
            Move m = select_best(rec)->move;
            if (m != rec->hash_move) return m;
        }
        return 0;

    case STAGE_GENERATE_QUIESCENCE_CAPTURES:
    case STAGE_GENERATE_PROBCUT_CAPTURES: {
        ScoredMove* start = list_start(rec);
        rec->cursor = start;
        rec->list_end = generate_capture_moves(pos, start);
        score_captures(worker, start, rec->list_end);
        // Both generating stages share this code; adding 1 leads each to its own move stage, which
        // the single nested call then enters.
        rec->stage += 1;
        return pick_next_move(worker, skip_quiets);
    }

    case STAGE_QUIESCENCE_CAPTURE_MOVES:
        while (rec->cursor < rec->list_end) {
            Move m = select_best(rec)->move;
            if (m == rec->hash_move) continue;
            // Below QS_RECAPTURE_DEPTH only captures on recapture_square are returned.
            if (rec->picker_depth >= QS_RECAPTURE_DEPTH || move_to(m) == rec->recapture_square) return m;
        }
        // Quiet checks are tried only at depth 0 or above. They reuse the list from its start, as
        // the captures are spent, and come unscored in generation order.
        if (rec->picker_depth < 0) return 0;
        rec->cursor = list_start(rec);
        rec->list_end = generate_quiet_check_moves(pos, rec->cursor);
        rec->stage = STAGE_QUIESCENCE_CHECK_MOVES;
        [[fallthrough]];
    case STAGE_QUIESCENCE_CHECK_MOVES:
        while (rec->cursor < rec->list_end) {
            Move m = (rec->cursor++)->move;
            if (m != rec->hash_move) return m;
        }
        return 0;

    case STAGE_PROBCUT_MOVES:
        while (rec->cursor < rec->list_end) {
            Move m = select_best(rec)->move;
            if (m == rec->hash_move) continue;
            // Captures that miss the caller's threshold are dropped for good, not kept for a later
            // stage.
            if (see_at_least(pos, m, rec->probcut_threshold)) return m;
        }
        return 0;
    }
    return 0;
}
