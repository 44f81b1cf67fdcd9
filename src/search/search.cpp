#include "search/search.h"

#include <algorithm>
#include <cstring>

#include "evaluation/evaluate.h"
#include "tablebases/tablebases.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/picker.h"
#include "search/report.h"
#include "search/search_params.h"
#include "search/time_plan.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

constexpr int PV_BUFFER = PLY_LIMIT + 2;
// Moves remembered per node for the history updates after a cut-off.
constexpr int QUIETS_REMEMBERED = 64;
constexpr int CAPTURES_REMEMBERED = 32;
// The lead reports the root move it searches once the search is this old.
constexpr int CURRMOVE_DELAY_MS = 3000;
constexpr std::uint64_t EXCLUSION_MULTIPLIER = 0x5851F42D4C957F2DULL;
constexpr std::uint64_t EXCLUSION_INCREMENT = 0x14057B7EF767814FULL;

// Snapshot-free reads of a table entry (the table is shared without locks).
inline int entry_depth(const HashEntry* e) { return static_cast<int>(hash_load(e->depth8)) - 7; }
inline int entry_bound(const HashEntry* e) { return hash_load(e->gen_bound8) & 3; }
inline int entry_pv(const HashEntry* e) { return (hash_load(e->gen_bound8) >> 2) & 1; }

inline bool stop_requested() { return worker_pool.stop_requested.load(std::memory_order_relaxed) != 0; }

inline ContinuationRow* sentinel_table(SearchWorker* w) { return (*w->continuation_block)[0][0][0][0]; }

inline ContinuationRow* continuation_for(SearchWorker* w, int in_check, int capture, int piece, int to) {
    return (*w->continuation_block)[in_check][capture][piece][to];
}

// Deepest depth an entry can hold (stored as depth + 7 in a byte).
constexpr int MAX_STORED_DEPTH = 248;
// Stored depth of an entry that holds only a static evaluation.
constexpr int EVAL_ONLY_DEPTH = -6;

inline int clamp_depth_for_store(int depth) { return depth > MAX_STORED_DEPTH ? MAX_STORED_DEPTH : depth; }

inline void store_result(HashEntry* e, std::uint64_t key, int value, int ply, int pv, int bound, int depth, Move move,
                         int eval) {
    store_hash_entry(e, key, value, pv, bound, clamp_depth_for_store(depth), move, eval, ply);
}

// Writes m followed by the child's line; a missing child line counts as
// empty.
inline void set_line(Move* dst, Move m, const Move* child) {
    *dst++ = m;
    if (child)
        while (*child) *dst++ = *child++;
    *dst = 0;
}

inline int base_reduction(int depth, int move_number, bool improving) {
    constexpr int last = REDUCTION_TABLE_SIZE - 1;
    int d = depth > last ? last : depth;
    int k = move_number > last ? last : move_number;
    int product = reduction_table[d] * reduction_table[k];
    return (product + REDUCTION_ROUNDING) / REDUCTION_SCALE +
           (!improving && product > REDUCTION_UNIMPROVING_PRODUCT ? 1 : 0);
}

inline bool is_quiet_hash_move(const Position* pos, Move m) {
    return m != 0 && !is_capture_or_promotion(pos, m);
}

inline int men_on_board(const Position* pos) { return popcount(pos->by_type[0]); }

void prepare_main_picker(SearchWorker* w, PlyRecord* rec, Move hash_move, int depth) {
    Position* pos = &w->position;
    rec->picker_depth = depth;
    rec->picker_ply = rec->ply;
    Move prev = (rec - 1)->current_move;
    int prev_to = move_to(prev);
    rec->counter_move = w->counter_moves[pos->board[prev_to]][prev_to];
    rec->hash_move = hash_move;
    rec->picker_killers[0] = rec->killers[0];
    rec->picker_killers[1] = rec->killers[1];
    int stage = rec->checkers ? STAGE_EVASION_HASH_MOVE : STAGE_HASH_MOVE;
    if (hash_move == 0 || !move_is_pseudo_legal(pos, hash_move)) stage += 1;
    rec->stage = static_cast<std::uint8_t>(stage);
}

template <bool PV, bool EVASION>
int quiesce(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth) {
    Position* pos = &w->position;
    Move local_pv[PV_BUFFER];
    const int old_alpha = alpha;
    const int ply = rec->ply;

    if constexpr (PV) {
        (rec + 1)->pv = local_pv;
        rec->pv[0] = 0;
    }
    if (draw_by_rule(pos) || ply > PLY_LIMIT - 1) {
        if constexpr (!EVASION) return ply > PLY_LIMIT - 1 ? evaluate_position(w) : 0;
        return 0;
    }

    std::uint64_t key = hash_table_key(pos);
    HashEntry* entry = lookup_hash_cluster(key, &rec->hash_hit);
    Move hash_move = 0;
    int hash_pv = 0;
    int hash_value = SCORE_NONE;
    if (rec->hash_hit) {
        hash_move = hash_load(entry->move16);
        hash_pv = entry_pv(entry);
        int raw = hash_load(entry->value16);
        if (raw != SCORE_NONE) hash_value = hash_value_to_score(raw, ply, rec->fifty_move_counter);
    }
    const int hash_depth = EVASION ? 0 : (depth >= 0 ? 0 : -1);

    if constexpr (!PV) {
        if (hash_value != SCORE_NONE && entry_depth(entry) >= hash_depth) {
            int bound = entry_bound(entry);
            if (hash_value >= beta ? (bound & BOUND_LOWER) : (bound & BOUND_UPPER)) return hash_value;
        }
    }

    int best;
    int futility_base = -SCORE_INFINITE;
    if constexpr (!EVASION) {
        int static_value;
        if (rec->hash_hit) {
            int stored = hash_load(entry->eval16);
            static_value = stored == SCORE_NONE ? evaluate_position(w) : stored;
            best = static_value;
            if (hash_value != SCORE_NONE &&
                (entry_bound(entry) & (hash_value > static_value ? BOUND_LOWER : BOUND_UPPER)))
                best = hash_value;
        } else {
            static_value = (rec - 1)->current_move == MOVE_NULL ? NULL_MOVE_EVAL_TEMPO - (rec - 1)->static_eval
                                                                : evaluate_position(w);
            best = static_value;
        }
        rec->static_eval = static_value;
        if (best >= beta) {
            if (!rec->hash_hit) store_result(entry, key, best, ply, 0, BOUND_LOWER, EVAL_ONLY_DEPTH, 0, static_value);
            return best;
        }
        if constexpr (PV) {
            if (best > alpha) alpha = best;
        }
        futility_base = best + QS_FUTILITY_MARGIN;
    } else {
        rec->static_eval = SCORE_NONE;
        best = -SCORE_INFINITE;
    }

    rec->continuation_table = sentinel_table(w);

    rec->hash_move = hash_move;
    rec->recapture_square = static_cast<std::uint8_t>(move_to((rec - 1)->current_move));
    rec->picker_depth = depth;
    if (rec->checkers) {
        rec->stage = (hash_move == 0 || !move_is_pseudo_legal(pos, hash_move)) ? STAGE_GENERATE_EVASIONS
                                                                               : STAGE_EVASION_HASH_MOVE;
    } else {
        bool usable = hash_move != 0 && !(depth < QS_RECAPTURE_DEPTH && move_to(hash_move) != rec->recapture_square) &&
                      move_is_pseudo_legal(pos, hash_move);
        rec->stage = usable ? STAGE_QUIESCENCE_HASH_MOVE : STAGE_GENERATE_QUIESCENCE_CAPTURES;
    }

    const ContinuationRow* c1 = (rec - 1)->continuation_table;
    const ContinuationRow* c2 = (rec - 2)->continuation_table;
    Move best_move = 0;
    int moves_counted = 0;
    Move m;
    while ((m = pick_next_move(w, false)) != 0) {
        bool gives_check = move_gives_check(pos, rec, m);
        int to = move_to(m);
        if constexpr (!EVASION) {
            int move_number = moves_counted + 1;
            if (!gives_check && best >= -EVAL_LIMIT && futility_base > -SURE_WIN_SCORE &&
                move_kind(m) != MOVE_KIND_PROMOTION) {
                if (move_number > QS_FUTILE_MOVE_LIMIT) {
                    ++moves_counted;
                    continue;
                }
                int futility_value = futility_base + piece_value[1][pos->board[to]];
                if (futility_value <= alpha) {
                    if (futility_value > best) best = futility_value;
                    ++moves_counted;
                    continue;
                }
                if (futility_base <= alpha && !see_at_least(pos, m, 1)) {
                    if (futility_base > best) best = futility_base;
                    ++moves_counted;
                    continue;
                }
            }
        }
        if (best >= -EVAL_LIMIT && !see_at_least(pos, m, 0)) {
            ++moves_counted;
            continue;
        }
        prefetch_hash_cluster(key_after_move(pos, m));
        if (!move_is_legal(pos, m)) continue;

        int pc = pos->board[move_from(m)];
        bool capture = is_capture_or_promotion(pos, m);
        rec->current_move = m;
        rec->continuation_table = continuation_for(w, EVASION ? 1 : 0, capture, pc, to);
        if (!capture && best >= -EVAL_LIMIT && c1[pc][to] < 0 && c2[pc][to] < 0) {
            ++moves_counted;
            continue;
        }
        ++moves_counted;

        make_move(pos, m, gives_check);
        int v = gives_check ? -quiesce<PV, true>(w, rec + 1, -beta, -alpha, depth - 1)
                            : -quiesce<PV, false>(w, rec + 1, -beta, -alpha, depth - 1);
        unmake_move(pos, m);

        if (v > best) {
            if constexpr (!PV) {
                best = v;
                if (v > alpha) {
                    best_move = m;
                    break;
                }
            } else {
                if (v > alpha) {
                    set_line(rec->pv, m, (rec + 1)->pv);
                    best_move = m;
                    if (v >= beta) {
                        best = v;
                        break;
                    }
                    alpha = v;
                }
                best = v;
            }
        }
    }

    if constexpr (EVASION) {
        if (best == -SCORE_INFINITE) return ply - SCORE_MATE;
    }

    int bound;
    if (best >= beta)
        bound = BOUND_LOWER;
    else if (PV && best > old_alpha)
        bound = BOUND_EXACT;
    else
        bound = BOUND_UPPER;
    store_result(entry, key, best, ply, hash_pv, bound, hash_depth, best_move, rec->static_eval);
    return best;
}

inline int quiesce_for(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth, bool pv) {
    if (pv)
        return rec->checkers ? quiesce<true, true>(w, rec, alpha, beta, depth)
                             : quiesce<true, false>(w, rec, alpha, beta, depth);
    return rec->checkers ? quiesce<false, true>(w, rec, alpha, beta, depth)
                         : quiesce<false, false>(w, rec, alpha, beta, depth);
}

// The steps of alphabeta that stand on their own. Each is inlined into the
// search (always_inline keeps the node code as it was); one that can end the
// node returns its value, or SCORE_NONE to go on.

template <bool PV>
int alphabeta(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth, bool cut_node);

inline int tb_store_depth(int depth) {
    return depth + TB_STORE_DEPTH_BONUS < TB_STORE_DEPTH_LIMIT ? depth + TB_STORE_DEPTH_BONUS : TB_STORE_DEPTH_LIMIT;
}

// Mate-distance pruning: no line from this ply can beat a mate already found
// nearer the root. A zero-window node returns at once; a PV node narrows its
// window to the scores still possible.
template <bool PV>
[[gnu::always_inline]] inline int mate_distance_pruning(int ply, int& alpha, int& beta) {
    if constexpr (!PV) {
        if (alpha < ply - SCORE_MATE) return ply - SCORE_MATE;
        if (alpha >= SCORE_MATE - 1 - ply) return alpha;
    } else {
        if (alpha < ply - SCORE_MATE) alpha = ply - SCORE_MATE;
        if (beta > SCORE_MATE - 1 - ply) beta = SCORE_MATE - 1 - ply;
        if (alpha >= beta) return alpha;
    }
    return SCORE_NONE;
}

// Hash probe: the node's entry (found or to be replaced), with the stored
// score relative to this ply and the stored move.
[[gnu::always_inline]] inline HashEntry* probe_hash(PlyRecord* rec, std::uint64_t key, int& hash_value,
                                                    Move& hash_move) {
    HashEntry* entry = lookup_hash_cluster(key, &rec->hash_hit);
    hash_value = SCORE_NONE;
    hash_move = 0;
    if (rec->hash_hit) {
        int raw = hash_load(entry->value16);
        if (raw != SCORE_NONE) hash_value = hash_value_to_score(raw, rec->ply, rec->fifty_move_counter);
        hash_move = hash_load(entry->move16);
    }
    return entry;
}

// Hash cut-off of a zero-window node. An entry at least as deep as the node
// whose bound lies on the right side of beta decides it, unless the
// fifty-move counter is about to make the stored score stale. The hash move
// is rewarded (fail high) or penalised (fail low) on the way.
[[gnu::always_inline]] inline int hash_cutoff(SearchWorker* w, PlyRecord* rec, const HashEntry* entry, int hash_value,
                                              Move hash_move, int beta, int depth) {
    if (!rec->hash_hit || hash_value == SCORE_NONE || entry_depth(entry) < depth) return SCORE_NONE;
    const Position* pos = &w->position;
    const PlyRecord* prev = rec - 1;
    const int bound = entry_bound(entry);
    if (hash_value >= beta && (bound & BOUND_LOWER)) {
        if (is_quiet_hash_move(pos, hash_move)) reward_quiet_cutoff(w, rec, hash_move, history_bonus(depth), depth);
        if (hash_move && prev->move_count <= 2 && rec->captured_piece == 0) {
            const int prev_to = move_to(prev->current_move);
            adjust_continuation_histories(prev, pos->board[prev_to], prev_to, -history_bonus(depth + 1));
        }
        if (rec->fifty_move_counter < HASH_CUTOFF_FIFTY_MOVE_LIMIT) return hash_value;
    } else if (hash_value < beta && (bound & BOUND_UPPER)) {
        if (is_quiet_hash_move(pos, hash_move)) {
            int bonus = history_bonus(depth);
            update_history_entry(w->from_to_history[pos->side_to_move][move_from_to(hash_move)], -bonus,
                                 FROM_TO_DIVISOR);
            adjust_continuation_histories(rec, pos->board[move_from(hash_move)], move_to(hash_move), -bonus);
        }
        if (rec->fifty_move_counter < HASH_CUTOFF_FIFTY_MOVE_LIMIT) return hash_value;
    }
    return SCORE_NONE;
}

// Tablebase probe below the root, right after a capture or pawn move with no
// castling rights left, within the probe limits. A result that settles the
// window (or an exact distance to mate) is stored and returned; otherwise a PV
// node takes a loss as the cap of its score (max_value) and a win as its alpha.
template <bool PV>
[[gnu::always_inline]] inline int probe_tablebases(SearchWorker* w, PlyRecord* rec, HashEntry* entry,
                                                   std::uint64_t key, int& alpha, int beta, int depth,
                                                   int& max_value) {
    if ((PV && rec->ply == 0) || tb_probe_limit == 0 || rec->fifty_move_counter != 0 || rec->castling_rights != 0)
        return SCORE_NONE;
    Position* pos = &w->position;
    const int men = men_on_board(pos);
    if (!(men < tb_probe_limit || (men == tb_probe_limit && depth >= tb_probe_depth))) return SCORE_NONE;
    int success = 0;
    const int wdl = tb_wdl_probe(pos, &success);
    if (success == 0) return SCORE_NONE;
    w->tb_hits += 1;
    const int ply = rec->ply;
    const int d = tb_use_rule50;
    int v, bound;
    if (wdl < -d) {
        v = ply - TB_WIN_SCORE;
        bound = BOUND_UPPER;
    } else if (wdl > d) {
        v = TB_WIN_SCORE - ply;
        bound = BOUND_LOWER;
    } else {
        v = 2 * wdl * d;
        bound = BOUND_EXACT;
    }
    if (bound == BOUND_EXACT || (bound == BOUND_UPPER && v <= alpha) || (bound == BOUND_LOWER && v >= beta)) {
        store_result(entry, key, v, ply, rec->pv_mark, bound, tb_store_depth(depth), 0, SCORE_NONE);
        return v;
    }
    if (men <= tb_dtm_limit) {
        int dtm_success = 0;
        const int mdist = tb_dtm_probe(pos, wdl, &dtm_success);
        if (dtm_success != 0) {
            v = wdl > 0 ? mdist - ply : mdist + ply;
            store_result(entry, key, v, ply, rec->pv_mark, BOUND_EXACT, tb_store_depth(depth), 0, SCORE_NONE);
            return v;
        }
    }
    if constexpr (PV) {
        if (bound == BOUND_UPPER)
            max_value = v;
        else if (bound == BOUND_LOWER && v > alpha)
            alpha = v;
    }
    return SCORE_NONE;
}

// Static evaluation of a node that is not in check: the entry's when it holds
// one, else computed (across a null move: the parent's negated plus a tempo)
// and stored. A zero-window node prunes with the hash score instead where the
// bound allows, and with the draw value for a 0. The previous quiet move's
// from-to history learns from the change of evaluation it caused. Returns the
// evaluation to prune with; `improving` says whether the static evaluation
// rose since two plies earlier (four if that node was in check).
template <bool PV>
[[gnu::always_inline]] inline int evaluate_node(SearchWorker* w, PlyRecord* rec, HashEntry* entry, std::uint64_t key,
                                                int hash_value, bool& improving) {
    Position* pos = &w->position;
    const PlyRecord* prev = rec - 1;
    const Move prev_move = prev->current_move;
    int eval;
    if (rec->hash_hit) {
        int stored = hash_load(entry->eval16);
        rec->static_eval = stored == SCORE_NONE ? evaluate_position(w) : stored;
        eval = rec->static_eval;
        if constexpr (!PV) {
            if (eval == 0) eval = draw_value(w);
            if (hash_value != SCORE_NONE && (entry_bound(entry) & (hash_value > eval ? BOUND_LOWER : BOUND_UPPER)))
                eval = hash_value;
        }
    } else {
        rec->static_eval = prev_move == MOVE_NULL ? NULL_MOVE_EVAL_TEMPO - prev->static_eval : evaluate_position(w);
        store_result(entry, key, SCORE_NONE, rec->ply, rec->pv_mark, 0, EVAL_ONLY_DEPTH, 0, rec->static_eval);
        eval = rec->static_eval;
    }
    if (is_real_move(prev_move) && prev->checkers == 0 && rec->captured_piece == 0) {
        int b = -EVAL_CHANGE_FACTOR * (prev->static_eval + rec->static_eval);
        if (b < -EVAL_CHANGE_LIMIT) b = -EVAL_CHANGE_LIMIT;
        if (b > EVAL_CHANGE_LIMIT) b = EVAL_CHANGE_LIMIT;
        update_history_entry(w->from_to_history[pos->side_to_move ^ 1][move_from_to(prev_move)], b, FROM_TO_DIVISOR);
    }
    const int two_back = (rec - 2)->static_eval;
    if (two_back == SCORE_NONE) {
        const int four_back = (rec - 4)->static_eval;
        improving = four_back == SCORE_NONE || four_back < rec->static_eval;
    } else {
        improving = two_back < rec->static_eval;
    }
    return eval;
}

// Null move pruning at a zero-window node whose evaluation beats beta: the
// side to move passes and a reduced search still fails high. Not after
// another null move or in a singular search, nor without pieces (zugzwang),
// nor for the side a verification search is running for. Deep cut-offs
// near sure-win scores are verified by a reduced search of the node itself,
// without null moves for that side in its first plies.
[[gnu::always_inline]] inline int null_move_search(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth,
                                                   int eval, bool improving, bool cut_node, Move excluded) {
    Position* pos = &w->position;
    const PlyRecord* prev = rec - 1;
    const int ply = rec->ply;
    const int us = pos->side_to_move;
    if (!(prev->current_move != MOVE_NULL && prev->history_score <= NULL_MOVE_HISTORY_LIMIT && eval >= beta &&
          eval >= rec->static_eval &&
          rec->static_eval > beta - NULL_MOVE_DEPTH_MARGIN * depth - NULL_MOVE_IMPROVING_MARGIN * improving +
                                 NULL_MOVE_PV_MARGIN * rec->pv_mark + NULL_MOVE_MARGIN &&
          !excluded && rec->non_pawn_material[us] != 0 && !(ply < w->null_verify_ply && us == w->null_verify_side)))
        return SCORE_NONE;
    const int rdiff = (eval - beta) / NULL_MOVE_EVAL_DIVISOR;
    const int R = ((NULL_MOVE_DEPTH_FACTOR * depth + NULL_MOVE_REDUCTION_BASE) >> 8) +
                  (rdiff < NULL_MOVE_EVAL_REDUCTION_LIMIT ? rdiff : NULL_MOVE_EVAL_REDUCTION_LIMIT);
    rec->current_move = MOVE_NULL;
    rec->continuation_table = sentinel_table(w);
    make_null_move(pos);
    rec->list_end = prev->list_end;
    int v = -alphabeta<false>(w, rec + 1, -beta, -beta + 1, depth - R, !cut_node);
    unmake_null_move(pos);
    if (v < beta) return SCORE_NONE;
    if (v >= TB_BOUND) v = beta;
    if (w->null_verify_ply != 0) return v;
    if ((beta < 0 ? -beta : beta) < SURE_WIN_SCORE && depth < NULL_MOVE_VERIFY_DEPTH) return v;
    w->null_verify_side = static_cast<std::uint8_t>(us);
    w->null_verify_ply = ply + 3 * (depth - R) / 4;
    const int verified = alphabeta<false>(w, rec, alpha, beta, depth - R, false);
    w->null_verify_ply = 0;
    return verified >= beta ? v : SCORE_NONE;
}

// Probcut at a zero-window node: the first few captures whose exchange
// clears the raised bound pb are tried, each with a quiescence search and
// then a search PROBCUT_REDUCTION plies shallower; one that still beats pb
// ends the node (stored as a lower bound unless a deeper entry exists).
// Skipped when a deep enough entry already says the node stays below pb.
[[gnu::always_inline]] inline int probcut(SearchWorker* w, PlyRecord* rec, HashEntry* entry, std::uint64_t key,
                                          int hash_value, Move hash_move, int alpha, int beta, int depth,
                                          bool improving, bool cut_node, Move excluded) {
    if (!(depth >= PROBCUT_DEPTH && alpha >= -TB_BOUND && beta < TB_BOUND)) return SCORE_NONE;
    Position* pos = &w->position;
    const int pb = alpha + PROBCUT_MARGIN - PROBCUT_IMPROVING_MARGIN * improving;
    const bool entry_deep =
        rec->hash_hit && entry_depth(entry) >= depth - PROBCUT_REDUCTION + 1 && hash_value != SCORE_NONE;
    if (entry_deep && hash_value < pb) return SCORE_NONE;
    rec->probcut_threshold = pb - rec->static_eval;
    rec->hash_move = hash_move;
    const bool hash_ok = hash_move != 0 && move_is_pseudo_legal(pos, hash_move) && picker_is_capture(pos, hash_move) &&
                         see_at_least(pos, hash_move, rec->probcut_threshold);
    rec->stage = hash_ok ? STAGE_PROBCUT_HASH_MOVE : STAGE_GENERATE_PROBCUT_CAPTURES;
    int limit = 2 + 2 * cut_node;
    const std::uint8_t saved_mark = rec->pv_mark;
    rec->pv_mark = 0;
    Move m;
    while (limit > 0 && (m = pick_next_move(w, false)) != 0) {
        if (m == excluded || !move_is_legal(pos, m)) continue;
        --limit;
        rec->current_move = m;
        rec->continuation_table = continuation_for(w, 0, 1, pos->board[move_from(m)], move_to(m));
        const bool gives_check = move_gives_check(pos, rec, m);
        make_move(pos, m, gives_check);
        int v = gives_check ? -quiesce<false, true>(w, rec + 1, -pb, -pb + 1, 0)
                            : -quiesce<false, false>(w, rec + 1, -pb, -pb + 1, 0);
        if (v >= pb) v = -alphabeta<false>(w, rec + 1, -pb, -pb + 1, depth - PROBCUT_REDUCTION, !cut_node);
        unmake_move(pos, m);
        if (v >= pb) {
            if (!entry_deep)
                store_result(entry, key, v, rec->ply, saved_mark, BOUND_LOWER, depth - PROBCUT_REDUCTION + 1, m,
                             rec->static_eval);
            return v;
        }
    }
    rec->pv_mark = saved_mark;
    return SCORE_NONE;
}

// Probcut in check: the hash move is a capture whose lower bound, nearly as
// deep as the node, beats alpha by CHECK_PROBCUT_MARGIN, all scores within the
// sure-win range.
[[gnu::always_inline]] inline bool check_probcut(const HashEntry* entry, int hash_value, bool hash_capture, int alpha,
                                                 int beta, int depth) {
    return depth >= CHECK_PROBCUT_DEPTH && hash_capture && (entry_bound(entry) & BOUND_LOWER) &&
           entry_depth(entry) >= depth - 3 && hash_value >= alpha + CHECK_PROBCUT_MARGIN &&
           hash_value <= SURE_WIN_SCORE && hash_value >= -SURE_WIN_SCORE && beta <= SURE_WIN_SCORE &&
           beta >= -SURE_WIN_SCORE;
}

// What the steps of a node's move loop read about the node: fixed once the
// loop starts.
struct LoopContext {
    int us;
    int depth;
    bool cut_node;
    bool in_check;
    bool improving;
    bool likely_fail_low;
    // Continuation-history rows of the moves one, two, four and six plies back.
    const ContinuationRow* c1;
    const ContinuationRow* c2;
    const ContinuationRow* c4;
    const ContinuationRow* c6;
};

// At the root, only the moves of the current group of lines are searched.
inline bool in_line_group(const SearchWorker* w, Move m) {
    const RootLineTable* lines = w->root_lines;
    for (int i = w->line_index; i < w->line_group_end; ++i)
        if (lines->lines[i].pv[0] == m) return true;
    return false;
}

// Shallow pruning, once a move has scored above the mated range and the side
// to move has pieces: true for a move not worth a search at this depth.
// Captures and checks: a capture with a bad history at a depth the reduction
// would use up, or one that loses too much material. Quiet moves: bad
// continuation histories, futility (the evaluation far below alpha and the
// histories not good enough) or a losing exchange. Late enough in the list,
// the picker is told to skip the remaining quiet moves.
[[gnu::always_inline]] inline bool prune_move(SearchWorker* w, const PlyRecord* rec, const LoopContext& ctx, Move m,
                                              bool capture, bool gives_check, int pc, int to, int alpha,
                                              int move_count, bool& skip_quiets) {
    const Position* pos = &w->position;
    const int depth = ctx.depth;
    const bool improving = ctx.improving;
    const int late_threshold = improving ? depth * depth + 3 : (depth * depth + 3) / 2;
    if (move_count >= late_threshold) skip_quiets = true;
    const int lmr_depth = depth - 1 - base_reduction(depth, move_count, improving);
    if (capture || gives_check) {
        if (!gives_check && lmr_depth <= 0 && w->capture_history[pc][to][pos->board[to] & 7] < 0) return true;
        return !see_at_least(pos, m, -CAPTURE_SEE_MARGIN * depth);
    }
    const int h1 = ctx.c1[pc][to], h2 = ctx.c2[pc][to];
    if (lmr_depth <= CONTINUATION_PRUNE_DEPTH && h1 < 0 && h2 < 0) return true;
    const int l = lmr_depth > 0 ? lmr_depth : 0;
    if (lmr_depth <= QUIET_FUTILITY_DEPTH && !ctx.in_check &&
        rec->static_eval + QUIET_FUTILITY_DEPTH_MARGIN * l + QUIET_FUTILITY_MARGIN <= alpha &&
        h1 + h2 + ctx.c4[pc][to] + ctx.c6[pc][to] / 3 <= QUIET_FUTILITY_HISTORY_LIMIT)
        return true;
    return !see_at_least(pos, m, ((l < QUIET_SEE_DEPTH_LIMIT ? l : QUIET_SEE_DEPTH_LIMIT) - QUIET_SEE_OFFSET) * l * l);
}

// Singular extension of the hash move, at a node that is neither the root
// nor a singular search itself, when the entry is a lower bound not much
// shallower than the node. The node is searched without the hash move, at
// about half the depth, against a bound below the hash score. Failing low
// there makes the hash move singular: one ply more (two at a zero-window node
// that failed by far). When even that bound beats beta, or a second search
// without the hash move beats beta (multi-cut), the node is cut. The picker is
// then set up again past its hash move, with its killers and counter move as
// they were. pv_mark is the node's mark as the move loop began.
template <bool PV>
[[gnu::always_inline]] inline int singular_test(SearchWorker* w, PlyRecord* rec, const HashEntry* entry, Move m,
                                                Move hash_move, int hash_value, int beta, int depth, int pv_mark,
                                                bool cut_node, Move excluded, int& ext) {
    if (!(depth >= SINGULAR_DEPTH && m == hash_move && !excluded && !(PV && rec->ply == 0) &&
          hash_value > -SURE_WIN_SCORE && hash_value < SURE_WIN_SCORE && (entry_bound(entry) & BOUND_LOWER) &&
          entry_depth(entry) >= depth - SINGULAR_ENTRY_SLACK))
        return SCORE_NONE;
    const int singular_beta = hash_value - (PV ? 4 : 4 + pv_mark) * depth / 2;
    const int singular_depth = PV ? (depth - 1) >> 1 : (depth - 1 + 3 * pv_mark) >> 1;
    const int multicut_depth = (depth + 3) >> 1;
    const Move k0 = rec->picker_killers[0], k1 = rec->picker_killers[1], cm = rec->counter_move;
    rec->excluded_move = m;
    int v = alphabeta<false>(w, rec, singular_beta - 1, singular_beta, singular_depth, PV ? false : cut_node);
    rec->excluded_move = 0;
    if (v < singular_beta) {
        ext = (!PV && v < singular_beta - SINGULAR_DOUBLE_MARGIN) ? 2 : 1;
    } else if (singular_beta >= beta) {
        return singular_beta;
    } else if (hash_value >= beta) {
        rec->excluded_move = m;
        v = alphabeta<false>(w, rec, beta - 1, beta, multicut_depth, PV ? false : cut_node);
        rec->excluded_move = 0;
        if (v >= beta) return beta;
    }
    prepare_main_picker(w, rec, hash_move, depth);
    rec->stage += 1;
    rec->picker_killers[0] = k0;
    rec->picker_killers[1] = k1;
    rec->counter_move = cm;
    return SCORE_NONE;
}

// Late-move reduction of move m (the move_count-th): the depth of its
// reduced zero-window search. Less reduction at a PV node (more still while
// alpha was raised few times and the entry does not predict a fail-low),
// after a parent that tried many moves, once a singular extension was found,
// and for quiet moves with a good history score (kept in the record for the
// children's pruning); at the root, more after aspiration fail-highs; at a PV
// node also less where the evaluation and the best score so far differ much.
// The result is within [1 or, at a PV node, 2; new_depth + 1].
template <bool PV>
[[gnu::always_inline]] inline int reduced_depth(SearchWorker* w, PlyRecord* rec, const LoopContext& ctx, Move m,
                                                int pc, int to, bool capture, int new_depth, int move_count,
                                                bool singular_reduction, int alpha_raises, int best) {
    int r = base_reduction(ctx.depth, move_count, ctx.improving) -
            ((rec - 1)->move_count > LMR_PARENT_MOVE_COUNT) - singular_reduction;
    if constexpr (PV) {
        r -= (alpha_raises < LMR_ALPHA_RAISES) + (ctx.likely_fail_low ? 0 : 2);
        if (rec->ply == 0) r += (w->aspiration_fail_highs * w->aspiration_fail_highs * move_count) >> 9;
        if (!ctx.in_check) {
            int diff = rec->static_eval - best;
            if (diff > LMR_EVAL_GAP || diff < -LMR_EVAL_GAP) r -= 1;
        }
    } else {
        r -= 2 * rec->pv_mark;
    }
    if (!capture) {
        rec->history_score = ctx.c1[pc][to] + ctx.c2[pc][to] + ctx.c4[pc][to] +
                             w->from_to_history[ctx.us][move_from_to(m)] - LMR_HISTORY_OFFSET;
        if (!ctx.in_check) r -= rec->history_score / LMR_HISTORY_DIVISOR;
    }
    int d = new_depth - r;
    if (d > new_depth + 1) d = new_depth + 1;
    if (d < (PV ? 2 : 1)) d = PV ? 2 : 1;
    return d;
}

// The reduced zero-window search of a made move, repeated at the full depth
// when it beats alpha; a quiet move's continuation histories learn from the
// repeated search.
template <bool PV>
[[gnu::always_inline]] inline int reduced_search(SearchWorker* w, PlyRecord* rec, const LoopContext& ctx, Move m,
                                                 int pc, int to, bool capture, int alpha, int new_depth,
                                                 int move_count, bool singular_reduction, int alpha_raises,
                                                 int best) {
    const int d = reduced_depth<PV>(w, rec, ctx, m, pc, to, capture, new_depth, move_count, singular_reduction,
                                    alpha_raises, best);
    int v = -alphabeta<false>(w, rec + 1, -alpha - 1, -alpha, d, true);
    if (v > alpha && d < new_depth) {
        v = -alphabeta<false>(w, rec + 1, -alpha - 1, -alpha, new_depth, PV ? true : !ctx.cut_node);
        if (!capture)
            adjust_continuation_histories(rec, pc, to,
                                          v > alpha ? history_bonus(new_depth) : -history_bonus(new_depth));
    }
    return v;
}

// The root move's line takes the score just found and its principal
// variation; a move that failed low is marked with -infinity.
inline void update_root_line(SearchWorker* w, const PlyRecord* rec, Move m, int v, int alpha, int move_count) {
    RootLineTable* lines = w->root_lines;
    RootLine* line = nullptr;
    for (int i = 0; i < lines->count; ++i)
        if (lines->lines[i].pv[0] == m) {
            line = &lines->lines[i];
            break;
        }
    if (move_count == 1 || v > alpha) {
        line->score = v;
        line->sel_depth = w->sel_depth;
        int n = 1;
        const Move* child = (rec + 1)->pv;
        if (child)
            while (child[n - 1] && n < ROOT_PV_CAPACITY) {
                line->pv[n] = child[n - 1];
                ++n;
            }
        line->pv_size = n;
        if (move_count > 1) w->best_move_switches.fetch_add(1, std::memory_order_relaxed);
    } else {
        line->score = -SCORE_INFINITE;
    }
}

// History updates for the best move of a node: a quiet one is rewarded (more
// when it beat beta by a margin) and the quiet moves tried before it are
// penalised; the capture history learns the same; and a previous quiet move
// refuted this early loses in its continuation histories.
[[gnu::always_inline]] inline void update_best_move_histories(SearchWorker* w, PlyRecord* rec, Move best_move,
                                                              int best, int beta, int depth, bool cutoff,
                                                              const Move* quiets, int quiet_count,
                                                              const Move* captures, int capture_count) {
    Position* pos = &w->position;
    const PlyRecord* prev = rec - 1;
    const int b = history_bonus(depth + 1);
    if (cutoff) rec->history_score = 0;
    if (!is_capture_or_promotion(pos, best_move)) {
        const int bq = best > beta + HISTORY_BONUS_MARGIN ? b : std::min(history_bonus(depth), b);
        reward_quiet_cutoff(w, rec, best_move, bq, depth);
        for (int i = 0; i < quiet_count; ++i) {
            Move q = quiets[i];
            update_history_entry(w->from_to_history[pos->side_to_move][move_from_to(q)], -bq, FROM_TO_DIVISOR);
            adjust_continuation_histories(rec, pos->board[move_from(q)], move_to(q), -bq);
        }
    }
    adjust_capture_history(w, best_move, captures, capture_count, b);
    if ((prev->move_count == (prev->hash_hit ? 2 : 1) || prev->current_move == prev->killers[0]) &&
        rec->captured_piece == 0) {
        const int prev_to = move_to(prev->current_move);
        adjust_continuation_histories(prev, pos->board[prev_to], prev_to, -b);
    }
}

template <bool PV>
int alphabeta(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth, bool cut_node) {
    Position* pos = &w->position;
    const int ply = rec->ply;
    const bool root = PV && ply == 0;
    const int us = pos->side_to_move;

    // Upcoming repetition: a move back to an earlier position is available, so a draw is in hand.
    if (!root && rec->reversible_plies > 2 && alpha < 0 && repetition_reachable(pos, ply)) {
        int v = draw_value(w);
        if (v >= beta) return v;
        alpha = v;
    }
    // Horizon: the quiescence search takes over.
    if (depth <= 0) return quiesce_for(w, rec, alpha, beta, 0, PV);
    // Node bookkeeping: no move tried yet, the clock poll countdown, the selective depth.
    rec->move_count = 0;
    count_down_to_poll(w);
    if (PV && w->sel_depth < ply) w->sel_depth = ply;
    if (!root) {
        // A stop request, a draw by rule or the ply limit ends the node.
        if (stop_requested() || draw_by_rule(pos) || ply > PLY_LIMIT - 1)
            return (ply > PLY_LIMIT - 1 && !rec->checkers) ? evaluate_position(w) : draw_value(w);
        // Mate-distance pruning.
        if (int v = mate_distance_pruning<PV>(ply, alpha, beta); v != SCORE_NONE) return v;
    }
    // Fresh records for the children: no PV mark or excluded move, no killers two plies down.
    (rec + 1)->pv_mark = 0;
    (rec + 1)->excluded_move = 0;
    (rec + 2)->killers[0] = (rec + 2)->killers[1] = 0;
    if (!root) (rec + 2)->history_score = 0;

    // Hash probe, keyed apart in a singular search; at the root the hash move is the line's best.
    const Move excluded = rec->excluded_move;
    std::uint64_t key = hash_table_key(pos);
    if (excluded) key ^= static_cast<std::uint64_t>(excluded) * EXCLUSION_MULTIPLIER + EXCLUSION_INCREMENT;
    int hash_value;
    Move hash_move;
    HashEntry* entry = probe_hash(rec, key, hash_value, hash_move);
    if (root) hash_move = w->root_lines->lines[w->line_index].pv[0];

    // PV mark: the node is, or was recorded as, on a principal line.
    if constexpr (PV)
        rec->pv_mark = 1;
    else if (!excluded)
        rec->pv_mark = rec->hash_hit ? static_cast<std::uint8_t>(entry_pv(entry)) : 0;

    const PlyRecord* prev = rec - 1;
    const Move prev_move = prev->current_move;
    const int prev_to = move_to(prev_move);

    // Near-root history: a quiet previous move that leads to a deep PV node earns credit.
    if (rec->pv_mark && depth > NEAR_ROOT_CREDIT_DEPTH && ply <= 4 && rec->captured_piece == 0 &&
        is_real_move(prev_move))
        update_history_entry(w->near_root_history[ply - 1][move_from_to(prev_move)], history_bonus(depth - 5),
                             NEAR_ROOT_DIVISOR);

    // Hash cut-off: the entry is deep enough and its bound settles the window.
    if constexpr (!PV) {
        if (int v = hash_cutoff(w, rec, entry, hash_value, hash_move, beta, depth); v != SCORE_NONE) return v;
    }

    // Tablebase probe: a known win, loss or draw ends the node or narrows a PV node's window.
    int max_value = SCORE_INFINITE;
    if (int v = probe_tablebases<PV>(w, rec, entry, key, alpha, beta, depth, max_value); v != SCORE_NONE) return v;

    bool improving = false;
    const bool in_check = rec->checkers != 0;
    if (in_check) {
        rec->static_eval = SCORE_NONE;
    } else {
        // Static evaluation, and whether it is improving.
        const int eval = evaluate_node<PV>(w, rec, entry, key, hash_value, improving);
        if constexpr (!PV) {
            // Razoring: far below alpha at low depth, a quiescence search decides.
            if (depth <= RAZOR_DEPTH && eval < alpha - RAZOR_MARGIN - RAZOR_DEPTH_MARGIN * depth * depth) {
                int v = quiesce<false, false>(w, rec, alpha - 1, alpha, depth);
                if (v < alpha) return v;
            }
            // Futility pruning: far enough above beta at low depth, the evaluation stands.
            if (depth <= FUTILITY_DEPTH &&
                eval - FUTILITY_MARGIN * (depth - improving) - prev->history_score / FUTILITY_HISTORY_DIVISOR >= beta &&
                eval >= beta && eval < SURE_WIN_SCORE)
                return eval;
            // Null move pruning: passing still fails high, so the position is good enough.
            if (int v = null_move_search(w, rec, alpha, beta, depth, eval, improving, cut_node, excluded);
                v != SCORE_NONE)
                return v;
            // Probcut: a capture that beats beta by a margin in a shallower search ends the node.
            if (int v = probcut(w, rec, entry, key, hash_value, hash_move, alpha, beta, depth, improving, cut_node,
                                excluded);
                v != SCORE_NONE)
                return v;
        }
        // Internal iterative deepening: without a hash move, a shallower search finds one.
        if (hash_move == 0 && depth >= IID_DEPTH && (PV || rec->static_eval + IID_EVAL_MARGIN >= beta)) {
            alphabeta<PV>(w, rec, alpha, beta, ((3 * depth) >> 2) - 2, cut_node);
            std::uint8_t found = 0;
            entry = lookup_hash_cluster(key, &found);
            hash_move = found ? hash_load(entry->move16) : 0;
        }
    }

    // Probcut in check: a capturing hash move with a lower bound far above alpha ends the node.
    const bool hash_capture = hash_move != 0 && is_capture_or_promotion(pos, hash_move);
    if (!PV && in_check && check_probcut(entry, hash_value, hash_capture, alpha, beta, depth))
        return alpha + CHECK_PROBCUT_MARGIN;
    // Likely fail-low: a PV node whose entry, deep enough, holds an upper bound.
    const bool likely_fail_low =
        PV && hash_move != 0 && (entry_bound(entry) & BOUND_UPPER) && entry_depth(entry) >= depth;

    // The move loop, in the picker's order; at the root only the moves of the current lines.
    int best = -SCORE_INFINITE;
    Move best_move = 0;
    int move_count = 0;
    bool skip_quiets = false;
    bool singular_reduction = false;
    int alpha_raises = 0;
    Move quiets[QUIETS_REMEMBERED];
    int quiet_count = 0;
    Move captures[CAPTURES_REMEMBERED];
    int capture_count = 0;
    Move child_pv[PV_BUFFER];
    const int loop_pv_mark = rec->pv_mark;  // a singular search rewrites the record's mark
    const bool has_npm = rec->non_pawn_material[us] != 0;
    const LoopContext ctx{us, depth, cut_node, in_check, improving, likely_fail_low, (rec - 1)->continuation_table,
                          (rec - 2)->continuation_table, (rec - 4)->continuation_table, (rec - 6)->continuation_table};

    prepare_main_picker(w, rec, hash_move, depth);

    Move m;
    bool cutoff = false;
    while ((m = pick_next_move(w, skip_quiets)) != 0) {
        if (m == excluded) continue;
        if (root ? !in_line_group(w, m) : !move_is_legal(pos, m)) continue;
        ++move_count;
        rec->move_count = move_count;
        if constexpr (PV) (rec + 1)->pv = nullptr;

        if (root && w->index == 0 && search_elapsed() > CURRMOVE_DELAY_MS)
            report_current_move(depth, m, w->line_index + move_count, pos->chess960 != 0);

        const bool gives_check = move_gives_check(pos, rec, m);
        const bool capture = is_capture_or_promotion(pos, m);
        const int to = move_to(m);
        const int pc = pos->board[move_from(m)];

        // Shallow pruning: late quiet moves, losing captures and moves with bad histories.
        if (!root && has_npm && best >= -EVAL_LIMIT &&
            prune_move(w, rec, ctx, m, capture, gives_check, pc, to, alpha, move_count, skip_quiets))
            continue;

        // Singular extension: a hash move much better than all others is searched deeper; when
        // the others beat beta too, the node is cut (multi-cut).
        int ext = 0;
        if (int v = singular_test<PV>(w, rec, entry, m, hash_move, hash_value, beta, depth, loop_pv_mark, cut_node,
                                      excluded, ext);
            v != SCORE_NONE)
            return v;
        if (ext) singular_reduction = !hash_capture;
        const int new_depth = depth - 1 + ext;

        prefetch_hash_cluster(key_after_move(pos, m));
        rec->current_move = m;
        rec->continuation_table = continuation_for(w, in_check, capture, pc, to);
        make_move(pos, m, gives_check);
        if (root) rec->position_key ^= pos->root_key_flip;

        // Late-move reductions: a reduced zero-window search first, repeated at full depth when
        // it beats alpha; at a PV node, a full-window search for a move that raises alpha.
        int v;
        if constexpr (!PV) {
            if (depth == 1 || move_count == 1 || (rec->pv_mark && capture))
                v = -alphabeta<false>(w, rec + 1, -alpha - 1, -alpha, new_depth, !cut_node);
            else
                v = reduced_search<false>(w, rec, ctx, m, pc, to, capture, alpha, new_depth, move_count,
                                          singular_reduction, alpha_raises, best);
        } else {
            v = -SCORE_INFINITE;
            if (depth >= 3 && move_count > 1 + (ply <= 1 ? 1 : 0) && !capture)
                v = reduced_search<true>(w, rec, ctx, m, pc, to, capture, alpha, new_depth, move_count,
                                         singular_reduction, alpha_raises, best);
            else if (move_count > 1)
                v = -alphabeta<false>(w, rec + 1, -alpha - 1, -alpha, new_depth, true);
            // Principal variation search: the first move, and one that beat alpha, get the full window.
            if (move_count == 1 || (v > alpha && (root || v < beta))) {
                child_pv[0] = 0;
                (rec + 1)->pv = child_pv;
                v = -alphabeta<true>(w, rec + 1, -beta, -alpha, new_depth, false);
            }
        }

        if (root) rec->position_key ^= pos->root_key_flip;
        unmake_move(pos, m);
        if (stop_requested()) return 0;

        if (root) update_root_line(w, rec, m, v, alpha, move_count);

        if (v > alpha) {
            best = v;
            best_move = m;
            if constexpr (PV) {
                if (!root) set_line(rec->pv, m, (rec + 1)->pv);
                if (v < beta) {
                    alpha = v;
                    ++alpha_raises;
                    continue;
                }
            }
            cutoff = true;
            break;
        }
        if (v > best) best = v;
        if (capture) {
            if (capture_count < CAPTURES_REMEMBERED) captures[capture_count++] = m;
        } else if (quiet_count < QUIETS_REMEMBERED) {
            quiets[quiet_count++] = m;
        }
    }

    // No legal move: mate or stalemate (a singular search just fails low).
    if (!cutoff && move_count == 0) best = (!PV && excluded) ? alpha : (in_check ? ply - SCORE_MATE : 0);
    // Every move failed low: the previous quiet move, which refuted them all, earns credit.
    if (!cutoff && move_count > 0 && best_move == 0 && rec->captured_piece == 0 && (PV || depth >= 3))
        adjust_continuation_histories(prev, pos->board[prev_to], prev_to, history_bonus(depth));
    // History updates for the best move, at a zero-window node only when it cut off.
    if (best_move != 0 && (cutoff || PV))
        update_best_move_histories(w, rec, best_move, best, beta, depth, cutoff, quiets, quiet_count, captures,
                                   capture_count);

    // A tablebase loss caps a PV node's score; the PV mark follows the result.
    if constexpr (PV) {
        if (best > max_value) best = max_value;
    }
    if (best <= alpha)
        rec->pv_mark = rec->pv_mark || (depth > 3 && prev->pv_mark);
    else if (depth > 3)
        rec->pv_mark = rec->pv_mark && (rec + 1)->pv_mark;

    // The result goes into the hash table (not that of a singular search or a later root line).
    if (excluded || (root && w->line_index != 0)) return best;
    int bound = best >= beta ? BOUND_LOWER : ((PV && best_move != 0) ? BOUND_EXACT : BOUND_UPPER);
    store_result(entry, key, best, ply, rec->pv_mark, bound, depth, best_move, rec->static_eval);
    return best;
}

}  // namespace

int draw_value(const SearchWorker* worker) { return (worker->position.node_count.load() & 1) ? 1 : -1; }

int alphabeta_zero_window(SearchWorker* worker, PlyRecord* rec, int alpha, int depth, bool cut_node) {
    return alphabeta<false>(worker, rec, alpha, alpha + 1, depth, cut_node);
}

int alphabeta_full_window(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth) {
    return alphabeta<true>(worker, rec, alpha, beta, depth, false);
}

int quiesce_zero_window(SearchWorker* worker, PlyRecord* rec, int alpha, int depth) {
    return quiesce<false, false>(worker, rec, alpha, alpha + 1, depth);
}

int quiesce_zero_window_evasions(SearchWorker* worker, PlyRecord* rec, int alpha, int depth) {
    return quiesce<false, true>(worker, rec, alpha, alpha + 1, depth);
}

int quiesce_full_window(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth) {
    return quiesce<true, false>(worker, rec, alpha, beta, depth);
}

int quiesce_full_window_evasions(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth) {
    return quiesce<true, true>(worker, rec, alpha, beta, depth);
}
