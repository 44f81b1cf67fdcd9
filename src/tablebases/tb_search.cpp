// Probes with captures, en passant and mate distance resolved by small
// searches on the caller's position.
#include <climits>

#include "board/position.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_moves.h"

// Indexed by wdl + 2, for a position whose best move resets the fifty-move counter: wdl 2 gives 1,
// wdl 1 gives 101, and losses mirror this. The offset of 100 marks results that the fifty-move
// rule turns into draws.
const int TB_ZEROING_DTZ[5] = {-1, -101, 0, 101, 1};

namespace {

// One below 2 * 0 - 32000, so a distance built from a table entry of zero or more replaces it.
constexpr int NO_DTM = -32001;

// Reads the target square, so call it before the move is played. En passant needs its own test
// because its target square is empty.
inline bool is_capture(const Position* pos, Move m) {
    return move_kind(m) == MOVE_KIND_EN_PASSANT || (move_kind(m) != MOVE_KIND_CASTLING && pos->board[move_to(m)]);
}

// Captures (or evasions in check) with the under-promotions of every
// capturing queen promotion appended; sets this ply's list end.
ScoredMove* build_capture_list(Position* pos, ScoredMove* start) {
    ScoredMove* end;
    if (pos->current_record->checkers) {
        // Evasions include quiet moves, which is why the searches filter this list with
        // is_capture.
        end = generate_evasion_moves(pos, start);
    } else {
        end = generate_capture_moves(pos, start);
        // Fixed before anything is appended, so the loop does not walk over its own additions.
        ScoredMove* generated_end = end;
        for (ScoredMove* m = start; m < generated_end; ++m) {
            Move mv = m->move;
            if (move_kind(mv) != MOVE_KIND_PROMOTION || move_promotion_type(mv) != QUEEN || !pos->board[move_to(mv)])
                continue;
            const int from = move_from(mv), to = move_to(mv);
            (end++)->move = make_promotion_move(from, to, ROOK);
            (end++)->move = make_promotion_move(from, to, BISHOP);
            // The knight promotion is added unless the generator already placed a move with the
            // same squares right after the queen's.
            if (!(m + 1 < generated_end && move_from_to((m + 1)->move) == move_from_to(mv)))
                (end++)->move = make_promotion_move(from, to, KNIGHT);
        }
    }
    pos->current_record->list_end = end;
    return end;
}

// The moves still need a legality test, which the callers make.
ScoredMove* build_all_moves(Position* pos, ScoredMove* start) {
    ScoredMove* end = pos->current_record->checkers ? generate_evasion_moves(pos, start)
                                                    : generate_non_evasion_moves(pos, start);
    pos->current_record->list_end = end;
    return end;
}


}  // namespace

// Negamax over captures in which the table value competes with the best capture, since a capture
// may beat what the table stores. Recursion ends because each capture removes a piece. The result
// is at least alpha unless a probe fails; then it is 0 and means nothing, so check *success first.
int tb_capture_search(Position* pos, int alpha, int beta, int* success) {
    ScoredMove* start = tb_list_start(pos);
    ScoredMove* end = build_capture_list(pos, start);
    if (!pos->current_record->checkers && end == start) {
        int v = tb_table_probe_wdl(pos, success);
        return alpha > v ? alpha : v;
    }
    for (ScoredMove* m = start; m < end; ++m) {
        Move mv = m->move;
        if (!is_capture(pos, mv) || !move_is_legal(pos, mv)) continue;
        tb_play(pos, mv);
        int v = -tb_capture_search(pos, -beta, -alpha, success);
        // The move is taken back before the status test, so a failed probe still leaves the
        // caller's board restored.
        unmake_move(pos, mv);
        if (*success == TB_STATUS_FAILED) return 0;
        if (v > alpha) {
            if (v >= beta) return v;
            alpha = v;
        }
    }
    int v = tb_table_probe_wdl(pos, success);
    return alpha > v ? alpha : v;
}

// Returns -2 to 2 for the side to move. Captures are searched first and then weighed against the
// table; TB_STATUS_ZEROING tells tb_dtz_probe that a capture decides the result, so the distance
// needs no table.
int tb_wdl_probe(Position* pos, int* success) {
    *success = TB_STATUS_TABLE;
    ScoredMove* start = tb_list_start(pos);
    ScoredMove* end = build_capture_list(pos, start);
    if (end == start) return tb_table_probe_wdl(pos, success);

    // -3 lies below every real value and means that no such capture was found. En passant is kept
    // apart because the tables ignore that right.
    int best_cap = -3, best_ep = -3;
    for (ScoredMove* m = start; m < end; ++m) {
        Move mv = m->move;
        if (!is_capture(pos, mv) || !move_is_legal(pos, mv)) continue;
        tb_play(pos, mv);
        int v = -tb_capture_search(pos, -2, -best_cap, success);
        unmake_move(pos, mv);
        if (*success == TB_STATUS_FAILED) return 0;
        if (v > best_cap) {
            if (v == WDL_WIN) {
                *success = TB_STATUS_ZEROING;
                return WDL_WIN;
            }
            if (move_kind(mv) != MOVE_KIND_EN_PASSANT) best_cap = v;
            else if (v > best_ep) best_ep = v;
        }
    }
    int v = tb_table_probe_wdl(pos, success);
    if (*success == TB_STATUS_FAILED) return 0;
    // En passant beats the other captures. If it also beats the table, as with best_ep 1 against v
    // 0, it is the answer; otherwise it joins best_cap for the next comparison.
    if (best_ep > best_cap) {
        if (best_ep > v) {
            *success = TB_STATUS_ZEROING;
            return best_ep;
        }
        best_cap = best_ep;
    }
    if (best_cap >= v) {
        *success = best_cap > 0 ? TB_STATUS_ZEROING : TB_STATUS_TABLE;
        return best_cap;
    }
    // From here v is above every capture, so with v 0 the en passant capture loses. The table's
    // draw may then be a stalemate that exists only without en passant.
    if (best_ep == -3 || v != 0) return v;

    // The table says draw and an en passant capture exists: is it the only
    // kind of legal move?
    for (ScoredMove* m = start; m < end; ++m)
        if (move_kind(m->move) != MOVE_KIND_EN_PASSANT && move_is_legal(pos, m->move)) return v;
    // In check the list already held every evasion. Otherwise it held captures, so quiet moves are
    // generated behind them.
    if (!pos->current_record->checkers) {
        ScoredMove* quiet_end = generate_quiet_moves(pos, end);
        pos->current_record->list_end = quiet_end;
        for (ScoredMove* m = end; m < quiet_end; ++m)
            if (move_is_legal(pos, m->move)) return v;
    }
    *success = TB_STATUS_ZEROING;
    // En passant is forced, so its losing value replaces the table's draw.
    return best_ep;
}

// The caller supplies wdl, which alone selects the branch.
int tb_dtm_probe(Position* pos, int wdl, int* success) {
    *success = TB_STATUS_TABLE;
    return wdl <= 0 ? tb_dtm_when_losing(pos, success) : tb_dtm_when_winning(pos, success);
}

// Scores are 32000 minus the plies to mate. A reply scored -31994 (table entry 3) gives 31994 - 1
// = 31993, a mate in 7 plies. Returns NO_DTM when no move leaves the opponent lost.
int tb_dtm_when_winning(Position* pos, int* success) {
    ScoredMove* start = tb_list_start(pos);
    ScoredMove* end = build_all_moves(pos, start);
    int best = NO_DTM;
    for (ScoredMove* m = start; m < end; ++m) {
        Move mv = m->move;
        if (!move_is_legal(pos, mv)) continue;
        tb_play(pos, mv);
        // With an en passant right the full probe is needed, because it handles forced en passant.
        // Otherwise the window -1 to 0 suffices to ask whether the opponent loses.
        bool loses = pos->current_record->en_passant_square ? tb_wdl_probe(pos, success) < 0
                                                             : tb_capture_search(pos, -1, 0, success) < 0;
        int v = loses && *success != TB_STATUS_FAILED ? -tb_dtm_when_losing(pos, success) - 1 : NO_DTM;
        unmake_move(pos, mv);
        if (*success == TB_STATUS_FAILED) return 0;
        if (v > best) best = v;
    }
    return best;
}

// The defender takes the highest score, the longest resistance, from captures and the table. A
// capture after which the winner scores 31993 gives 1 - 31993 = -31992, the same as table entry 4.
int tb_dtm_when_losing(Position* pos, int* success) {
    ScoredMove* start = tb_list_start(pos);
    ScoredMove* end = build_capture_list(pos, start);
    if (!pos->current_record->checkers && end == start) {
        int v = 2 * tb_table_probe_dtm(pos, success) - 32000;
        return v > NO_DTM ? v : NO_DTM;
    }
    int best = NO_DTM, en_passant_searched = 0;
    for (ScoredMove* m = start; m < end; ++m) {
        Move mv = m->move;
        if (!is_capture(pos, mv) || !move_is_legal(pos, mv)) continue;
        en_passant_searched += move_kind(mv) == MOVE_KIND_EN_PASSANT;
        tb_play(pos, mv);
        int w = tb_dtm_when_winning(pos, success);
        unmake_move(pos, mv);
        if (*success == TB_STATUS_FAILED) return 0;
        if (1 - w > best) best = 1 - w;
    }
    // If every legal move is en passant, the table entry describes a position without those moves
    // and must not be used.
    if (en_passant_searched) {
        ScoredMove* legal_end = generate_legal_moves(pos, end);
        if (legal_end - end == en_passant_searched) return best;
    }
    int v = 2 * tb_table_probe_dtm(pos, success) - 32000;
    return best > v ? best : v;
}

// The sign follows wdl and the size counts plies to a zeroing move. Zero means a draw or a
// failure, told apart by *success.
int tb_dtz_probe(Position* pos, int* success) {
    int wdl = tb_wdl_probe(pos, success);
    if (wdl == 0 || *success == TB_STATUS_FAILED) return 0;
    if (*success == TB_STATUS_ZEROING) return TB_ZEROING_DTZ[wdl + 2];

    ScoredMove* start = tb_list_start(pos);
    ScoredMove* end;
    int best;
    if (wdl > 0) {
        end = build_all_moves(pos, start);
        for (ScoredMove* m = start; m < end; ++m) {
            Move mv = m->move;
            // Quiet pawn moves also reset the counter, but the WDL probe does not look at them one
            // by one.
            if (piece_type(pos->board[move_from(mv)]) != PAWN || is_capture(pos, mv) || !move_is_legal(pos, mv))
                continue;
            tb_play(pos, mv);
            int d = tb_wdl_probe(pos, success);
            unmake_move(pos, mv);
            if (*success == TB_STATUS_FAILED) return 0;
            // The reply must be exactly opposite: with wdl 2, a move leaving the opponent at -1
            // spoils the full win.
            if (d == -wdl) return TB_ZEROING_DTZ[wdl + 2];
        }
        int dtz = tb_table_probe_dtz(pos, wdl, success);
        // A table value of 5 becomes 6 for wdl 2 and 106 for wdl 1.
        if (*success != TB_STATUS_OTHER_SIDE) return dtz + TB_ZEROING_DTZ[wdl + 2];
        best = INT_MAX;
    } else {
        int dtz = tb_table_probe_dtz(pos, wdl, success);
        if (*success != TB_STATUS_OTHER_SIDE) return TB_ZEROING_DTZ[wdl + 2] - dtz;
        // Both sides minimise below: the winner seeks the shortest win, the loser the most
        // negative number and so the longest defence. This start value stands if no quiet move
        // lasts longer.
        best = TB_ZEROING_DTZ[wdl + 2];
        end = build_all_moves(pos, start);
    }

    // The file holds the other side to move: one ply over the moves that
    // do not zero the counter. The answer is a valid value.
    *success = TB_STATUS_TABLE;
    for (ScoredMove* m = start; m < end; ++m) {
        Move mv = m->move;
        if (is_capture(pos, mv) || piece_type(pos->board[move_from(mv)]) == PAWN || !move_is_legal(pos, mv)) continue;
        tb_play(pos, mv);
        // The child has the other side to move, which the file holds, so this recursion normally
        // ends in the table.
        int r = tb_dtz_probe(pos, success);
        // A mated opponent also probes as -1, which would count as 2 below; mate on the board is
        // 1.
        if (r == -1 && tb_is_mated(pos)) best = 1;
        else if (wdl > 0) {
            // An opponent at -5 makes this 6. Replies of zero or more lose the win and are
            // skipped.
            if (r < 0 && 1 - r < best) best = 1 - r;
        } else if (-r - 1 < best) {
            best = -r - 1;
        }
        // Must follow tb_is_mated, which looks at the position after the move.
        unmake_move(pos, mv);
        if (*success == TB_STATUS_FAILED) return 0;
    }
    if (best == INT_MAX) {
        // A win without any move that keeps it: the tables contradict each other.
        *success = TB_STATUS_FAILED;
        return 0;
    }
    *success = TB_STATUS_TABLE;
    return best;
}
