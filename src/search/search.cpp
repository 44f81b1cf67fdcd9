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
constexpr std::uint64_t EXCLUSION_MULTIPLIER = 0x5851F42D4C957F2DULL;
constexpr std::uint64_t EXCLUSION_INCREMENT = 0x14057B7EF767814FULL;

// Snapshot-free reads of a table entry (the table is shared without locks).
inline int entry_depth(const HashEntry* e) { return static_cast<int>(hash_load(e->depth8)) - 7; }
// One byte holds the bound in bits 0 and 1 and the PV mark in bit 2: the value 6 means bound 2
// with the mark set.
inline int entry_bound(const HashEntry* e) { return hash_load(e->gen_bound8) & 3; }
inline int entry_pv(const HashEntry* e) { return (hash_load(e->gen_bound8) >> 2) & 1; }

inline bool stop_requested() { return worker_pool.stop_requested.load(std::memory_order_relaxed) != 0; }

// Table 0 of the block stands in where no real move was played, as after a null move.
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

// What the steps of one alpha-beta or quiescence node share. The steps are
// inlined into the node (always_inline keeps the node code as it was), so
// this record is the node's own locals; each field is set by the node or by
// the step that finds it, before any step reads it.
struct Node {
    SearchWorker* w;
    Position* pos;
    PlyRecord* rec;
    int ply;
    int alpha;
    int beta;
    int depth;
    bool cut_node;
    bool in_check;
    // The move a singular search leaves out, 0 otherwise.
    Move excluded;
    // Hash probe: the key, the node's entry (found or to be replaced), the
    // stored score relative to this ply (SCORE_NONE for none), the stored move
    // and PV flag.
    std::uint64_t key;
    HashEntry* entry;
    int hash_value;
    Move hash_move;
    int hash_pv;
    // The evaluation to prune with, and whether the static evaluation rose
    // since the side to move's last node.
    int eval;
    bool improving;
    // The cap a tablebase loss puts on a PV node's score.
    int max_value;
    // The move loop: the best score and move so far, and what it keeps.
    int best;
    Move best_move;
    int us;
    bool skip_quiets;
    bool likely_fail_low;
    bool singular_reduction;
    int alpha_raises;
    // The move number from which the picker skips the remaining quiet moves.
    int late_threshold;
    // The node's PV mark as the loop began (a singular search rewrites the record's).
    int loop_pv_mark;
    // Continuation-history rows of the moves one, two, four and six plies back.
    const ContinuationRow* c1;
    const ContinuationRow* c2;
    const ContinuationRow* c4;
    const ContinuationRow* c6;
};

inline Node start_node(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth) {
    Node n;
    n.w = w;
    n.pos = &w->position;
    n.rec = rec;
    n.ply = rec->ply;
    n.alpha = alpha;
    n.beta = beta;
    n.depth = depth;
    return n;
}

// The move of the move loop that a step is about.
struct NodeMove {
    Move m;
    int count;  // its number among the node's legal moves
    int pc;     // the moving piece
    int to;
    bool capture;  // capture or promotion
    bool gives_check;
    int reduction;  // the late-move reduction before its adjustments
};

// The moves that failed before the best one, for the history updates.
struct TriedMoves {
    Move quiets[QUIETS_REMEMBERED];
    int quiet_count;
    Move captures[CAPTURES_REMEMBERED];
    int capture_count;
};

template <bool PV>
int alphabeta(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth, bool cut_node);

// Hash probe: the node's entry (found or to be replaced), with the stored
// score relative to this ply, the stored move and PV flag.
[[gnu::always_inline]] inline void probe_hash(Node& n) {
    PlyRecord* rec = n.rec;
    n.entry = lookup_hash_cluster(n.key, &rec->hash_hit);
    n.hash_value = SCORE_NONE;
    n.hash_move = 0;
    n.hash_pv = 0;
    if (rec->hash_hit) {
        const int raw = hash_load(n.entry->value16);
        if (raw != SCORE_NONE) n.hash_value = hash_value_to_score(raw, n.ply, rec->fifty_move_counter);
        n.hash_move = hash_load(n.entry->move16);
        n.hash_pv = entry_pv(n.entry);
    }
}

// The entry holds a score searched at least this deep.
inline bool hash_score_reaches(const Node& n, int depth) {
    return n.hash_value != SCORE_NONE && entry_depth(n.entry) >= depth;
}

// The hash score in place of v where the entry's bound says it is better:
// a lower bound above v, or an upper bound at most v.
inline int hash_bounded(const Node& n, int v) {
    if (n.hash_value != SCORE_NONE && (entry_bound(n.entry) & (n.hash_value > v ? BOUND_LOWER : BOUND_UPPER)))
        return n.hash_value;
    return v;
}

// Static evaluation of a node not in check: the entry's when it holds one,
// else computed, or across a null move the parent's negated plus a tempo.
inline int static_evaluation(const Node& n) {
    const PlyRecord* prev = n.rec - 1;
    if (n.rec->hash_hit) {
        const int stored = hash_load(n.entry->eval16);
        return stored == SCORE_NONE ? evaluate_position(n.w) : stored;
    }
    return prev->current_move == MOVE_NULL ? NULL_MOVE_EVAL_TEMPO - prev->static_eval : evaluate_position(n.w);
}

// The continuation histories of the previous ply's move, by the piece on its
// target.
inline void adjust_previous_move_histories(const Node& n, int bonus) {
    const PlyRecord* prev = n.rec - 1;
    const int prev_to = move_to(prev->current_move);
    adjust_continuation_histories(prev, n.pos->board[prev_to], prev_to, bonus);
}

// A quiet move that did not cut off loses the bonus in its from-to and
// continuation histories.
inline void penalise_quiet_move(const Node& n, Move m, int bonus) {
    update_history_entry(n.w->from_to_history[n.pos->side_to_move][move_from_to(m)], -bonus, FROM_TO_DIVISOR);
    adjust_continuation_histories(n.rec, n.pos->board[move_from(m)], move_to(m), -bonus);
}

// ---------------------------------------------------------------------------
// Quiescence search: captures (and at its first ply quiet checks) until the
// position is quiet, all evasions in check.
// ---------------------------------------------------------------------------

// Stand pat of a quiescence node not in check: the static evaluation, or the
// hash score where the entry's bound allows, is the node's best so far. At
// or above beta it is the result (stored as a lower bound with the
// evaluation when the node had no entry); a PV node raises alpha to it.
template <bool PV>
[[gnu::always_inline]] inline int stand_pat(Node& n, int& futility_base) {
    PlyRecord* rec = n.rec;
    const int static_value = static_evaluation(n);
    rec->static_eval = static_value;
    n.best = rec->hash_hit ? hash_bounded(n, static_value) : static_value;
    if (n.best >= n.beta) {
        if (!rec->hash_hit)
            store_result(n.entry, n.key, n.best, n.ply, 0, BOUND_LOWER, EVAL_ONLY_DEPTH, 0, static_value);
        return n.best;
    }
    if constexpr (PV) {
        if (n.best > n.alpha) n.alpha = n.best;
    }
    futility_base = n.best + QS_FUTILITY_MARGIN;
    return SCORE_NONE;
}

// Pruning of a quiescence move before it is made, once the node has a score
// above the mated range. Out of check, a move that neither checks nor
// promotes is dropped past the first moves, when even its capture cannot
// lift the futility base over alpha, or when the base alone stays at alpha
// and the exchange wins nothing (the best score takes what such a move was
// worth). Any move that loses material is dropped.
template <bool EVASION>
[[gnu::always_inline]] inline bool prune_quiescence_move(Node& n, Move m, bool gives_check, int futility_base,
                                                         int moves_counted) {
    const Position* pos = n.pos;
    if constexpr (!EVASION) {
        if (!gives_check && n.best >= -EVAL_LIMIT && futility_base > -SURE_WIN_SCORE &&
            move_kind(m) != MOVE_KIND_PROMOTION) {
            if (moves_counted + 1 > QS_FUTILE_MOVE_LIMIT) return true;
            const int futility_value = futility_base + piece_value[1][pos->board[move_to(m)]];
            if (futility_value <= n.alpha) {
                if (futility_value > n.best) n.best = futility_value;
                return true;
            }
            if (futility_base <= n.alpha && !see_at_least(pos, m, 1)) {
                if (futility_base > n.best) n.best = futility_base;
                return true;
            }
        }
    }
    return n.best >= -EVAL_LIMIT && !see_at_least(pos, m, 0);
}

// A searched quiescence move's score: above the best it is the best; above
// alpha the move is the best move (a PV node takes its line and raises alpha
// up to beta). True when the node is cut off.
template <bool PV>
[[gnu::always_inline]] inline bool take_quiescence_score(Node& n, Move m, int v) {
    if (v <= n.best) return false;
    n.best = v;
    if (v <= n.alpha) return false;
    if constexpr (PV) set_line(n.rec->pv, m, (n.rec + 1)->pv);
    n.best_move = m;
    if (PV && v < n.beta) {
        n.alpha = v;
        return false;
    }
    return true;
}

template <bool PV, bool EVASION>
int quiesce(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth) {
    Node n = start_node(w, rec, alpha, beta, depth);
    Position* pos = n.pos;
    Move local_pv[PV_BUFFER];
    if constexpr (PV) {
        (rec + 1)->pv = local_pv;
        rec->pv[0] = 0;
    }
    // A draw by rule ends the node; so does the ply limit, with the evaluation out of check.
    if (draw_by_rule(pos) || n.ply > PLY_LIMIT - 1)
        return (!EVASION && n.ply > PLY_LIMIT - 1) ? evaluate_position(w) : 0;

    // Hash probe; at a zero-window node an entry of this quiescence level whose bound settles beta decides.
    n.key = hash_table_key(pos);
    probe_hash(n);
    const int hash_depth = EVASION ? 0 : (depth >= 0 ? 0 : -1);
    if constexpr (!PV) {
        if (hash_score_reaches(n, hash_depth) &&
            (entry_bound(n.entry) & (n.hash_value >= beta ? BOUND_LOWER : BOUND_UPPER)))
            return n.hash_value;
    }

    // Stand pat out of check; in check every evasion is searched.
    int futility_base = -SCORE_INFINITE;
    if constexpr (!EVASION) {
        if (int v = stand_pat<PV>(n, futility_base); v != SCORE_NONE) return v;
    } else {
        rec->static_eval = SCORE_NONE;
        n.best = -SCORE_INFINITE;
    }

    // The move loop, in the picker's order.
    rec->continuation_table = sentinel_table(w);
    const MovePicker picker = MovePicker::for_quiescence(w, rec, n.hash_move, depth);
    const ContinuationRow* c1 = (rec - 1)->continuation_table;
    const ContinuationRow* c2 = (rec - 2)->continuation_table;
    n.best_move = 0;
    int moves_counted = 0;
    Move m;
    while ((m = picker.next(false)) != 0) {
        const bool gives_check = move_gives_check(pos, rec, m);
        if (prune_quiescence_move<EVASION>(n, m, gives_check, futility_base, moves_counted)) {
            ++moves_counted;
            continue;
        }
        prefetch_hash_cluster(key_after_move(pos, m));
        if (!move_is_legal(pos, m)) continue;
        ++moves_counted;

        const int pc = pos->board[move_from(m)];
        const int to = move_to(m);
        const bool capture = is_capture_or_promotion(pos, m);
        rec->current_move = m;
        rec->continuation_table = continuation_for(w, EVASION ? 1 : 0, capture, pc, to);
        // A quiet evasion or check whose continuation histories are both bad is not searched.
        if (!capture && n.best >= -EVAL_LIMIT && c1[pc][to] < 0 && c2[pc][to] < 0) continue;

        make_move(pos, m, gives_check);
        const int v = gives_check ? -quiesce<PV, true>(w, rec + 1, -beta, -n.alpha, depth - 1)
                                  : -quiesce<PV, false>(w, rec + 1, -beta, -n.alpha, depth - 1);
        unmake_move(pos, m);
        if (take_quiescence_score<PV>(n, m, v)) break;
    }

    // No evasion: mated. The result goes into the hash table.
    if constexpr (EVASION) {
        if (n.best == -SCORE_INFINITE) return n.ply - SCORE_MATE;
    }
    const int bound = n.best >= beta ? BOUND_LOWER : (PV && n.best > alpha) ? BOUND_EXACT : BOUND_UPPER;
    store_result(n.entry, n.key, n.best, n.ply, n.hash_pv, bound, hash_depth, n.best_move, rec->static_eval);
    return n.best;
}

inline int quiesce_for(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth, bool pv) {
    if (pv)
        return rec->checkers ? quiesce<true, true>(w, rec, alpha, beta, depth)
                             : quiesce<true, false>(w, rec, alpha, beta, depth);
    return rec->checkers ? quiesce<false, true>(w, rec, alpha, beta, depth)
                         : quiesce<false, false>(w, rec, alpha, beta, depth);
}

// ---------------------------------------------------------------------------
// The steps of alphabeta that stand on their own. One that can end the node
// returns its value, or SCORE_NONE to go on.
// ---------------------------------------------------------------------------

inline int tb_store_depth(int depth) {
    return depth + TB_STORE_DEPTH_BONUS < TB_STORE_DEPTH_LIMIT ? depth + TB_STORE_DEPTH_BONUS : TB_STORE_DEPTH_LIMIT;
}

// Mate-distance pruning: no line from this ply can beat a mate already found
// nearer the root. A zero-window node returns at once; a PV node narrows its
// window to the scores still possible.
template <bool PV>
[[gnu::always_inline]] inline int mate_distance_pruning(Node& n) {
    const int ply = n.ply;
    if constexpr (!PV) {
        if (n.alpha < ply - SCORE_MATE) return ply - SCORE_MATE;
        if (n.alpha >= SCORE_MATE - 1 - ply) return n.alpha;
    } else {
        if (n.alpha < ply - SCORE_MATE) n.alpha = ply - SCORE_MATE;
        if (n.beta > SCORE_MATE - 1 - ply) n.beta = SCORE_MATE - 1 - ply;
        if (n.alpha >= n.beta) return n.alpha;
    }
    return SCORE_NONE;
}

// Hash cut-off of a zero-window node. An entry at least as deep as the node
// whose bound lies on the right side of beta decides it, unless the
// fifty-move counter is about to make the stored score stale. The hash move
// is rewarded (fail high) or penalised (fail low) on the way.
[[gnu::always_inline]] inline int hash_cutoff(Node& n) {
    if (!hash_score_reaches(n, n.depth)) return SCORE_NONE;
    PlyRecord* rec = n.rec;
    const int bound = entry_bound(n.entry);
    const int depth = n.depth;
    if (n.hash_value >= n.beta && (bound & BOUND_LOWER)) {
        if (is_quiet_hash_move(n.pos, n.hash_move))
            reward_quiet_cutoff(n.w, rec, n.hash_move, history_bonus(depth), depth);
        if (n.hash_move && (rec - 1)->move_count <= 2 && rec->captured_piece == 0)
            adjust_previous_move_histories(n, -history_bonus(depth + 1));
        if (rec->fifty_move_counter < HASH_CUTOFF_FIFTY_MOVE_LIMIT) return n.hash_value;
    } else if (n.hash_value < n.beta && (bound & BOUND_UPPER)) {
        if (is_quiet_hash_move(n.pos, n.hash_move)) penalise_quiet_move(n, n.hash_move, history_bonus(depth));
        if (rec->fifty_move_counter < HASH_CUTOFF_FIFTY_MOVE_LIMIT) return n.hash_value;
    }
    return SCORE_NONE;
}

// Tablebase probe below the root, right after a capture or pawn move with no
// castling rights left, within the probe limits. A result that settles the
// window (or an exact distance to mate) is stored and returned; otherwise a PV
// node takes a loss as the cap of its score (max_value) and a win as its alpha.
template <bool PV>
[[gnu::always_inline]] inline int probe_tablebases(Node& n) {
    PlyRecord* rec = n.rec;
    if ((PV && n.ply == 0) || tb_probe_limit == 0 || rec->fifty_move_counter != 0 || rec->castling_rights != 0)
        return SCORE_NONE;
    Position* pos = n.pos;
    const int men = men_on_board(pos);
    if (!(men < tb_probe_limit || (men == tb_probe_limit && n.depth >= tb_probe_depth))) return SCORE_NONE;
    int success = 0;
    const int wdl = tb_wdl_probe(pos, &success);
    if (success == 0) return SCORE_NONE;
    n.w->tb_hits += 1;
    const int ply = n.ply;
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
    if (bound == BOUND_EXACT || (bound == BOUND_UPPER && v <= n.alpha) || (bound == BOUND_LOWER && v >= n.beta)) {
        store_result(n.entry, n.key, v, ply, rec->pv_mark, bound, tb_store_depth(n.depth), 0, SCORE_NONE);
        return v;
    }
    if (men <= tb_dtm_limit) {
        int dtm_success = 0;
        const int mdist = tb_dtm_probe(pos, wdl, &dtm_success);
        if (dtm_success != 0) {
            v = wdl > 0 ? mdist - ply : mdist + ply;
            store_result(n.entry, n.key, v, ply, rec->pv_mark, BOUND_EXACT, tb_store_depth(n.depth), 0, SCORE_NONE);
            return v;
        }
    }
    if constexpr (PV) {
        if (bound == BOUND_UPPER)
            n.max_value = v;
        else if (bound == BOUND_LOWER && v > n.alpha)
            n.alpha = v;
    }
    return SCORE_NONE;
}

// Static evaluation of a node that is not in check (stored with the node
// when it had no entry). A zero-window node prunes with the hash score
// instead where the bound allows, and with the draw value for a 0. The
// previous quiet move's from-to history learns from the change of evaluation
// it caused. Sets the evaluation to prune with and whether the static
// evaluation rose since two plies earlier (four if that node was in check).
template <bool PV>
[[gnu::always_inline]] inline void evaluate_node(Node& n) {
    PlyRecord* rec = n.rec;
    const PlyRecord* prev = rec - 1;
    const Move prev_move = prev->current_move;
    rec->static_eval = static_evaluation(n);
    n.eval = rec->static_eval;
    if (rec->hash_hit) {
        if constexpr (!PV) {
            if (n.eval == 0) n.eval = draw_value(n.w);
            n.eval = hash_bounded(n, n.eval);
        }
    } else {
        store_result(n.entry, n.key, SCORE_NONE, n.ply, rec->pv_mark, 0, EVAL_ONLY_DEPTH, 0, rec->static_eval);
    }
    if (is_real_move(prev_move) && prev->checkers == 0 && rec->captured_piece == 0) {
        int b = -EVAL_CHANGE_FACTOR * (prev->static_eval + rec->static_eval);
        if (b < -EVAL_CHANGE_LIMIT) b = -EVAL_CHANGE_LIMIT;
        if (b > EVAL_CHANGE_LIMIT) b = EVAL_CHANGE_LIMIT;
        update_history_entry(n.w->from_to_history[n.pos->side_to_move ^ 1][move_from_to(prev_move)], b,
                             FROM_TO_DIVISOR);
    }
    const int two_back = (rec - 2)->static_eval;
    if (two_back == SCORE_NONE) {
        const int four_back = (rec - 4)->static_eval;
        n.improving = four_back == SCORE_NONE || four_back < rec->static_eval;
    } else {
        n.improving = two_back < rec->static_eval;
    }
}

// Null move pruning at a zero-window node whose evaluation beats beta: the
// side to move passes and a reduced search still fails high. Not after
// another null move or in a singular search, nor without pieces (zugzwang),
// nor for the side a verification search is running for. Deep cut-offs
// near sure-win scores are verified by a reduced search of the node itself,
// without null moves for that side in its first plies.
[[gnu::always_inline]] inline int null_move_search(Node& n) {
    SearchWorker* w = n.w;
    Position* pos = n.pos;
    PlyRecord* rec = n.rec;
    const PlyRecord* prev = rec - 1;
    const int ply = n.ply;
    const int us = pos->side_to_move;
    const int depth = n.depth;
    const int beta = n.beta;
    if (!(prev->current_move != MOVE_NULL && prev->history_score <= NULL_MOVE_HISTORY_LIMIT && n.eval >= beta &&
          n.eval >= rec->static_eval &&
          rec->static_eval > beta - NULL_MOVE_DEPTH_MARGIN * depth - NULL_MOVE_IMPROVING_MARGIN * n.improving +
                                 NULL_MOVE_PV_MARGIN * rec->pv_mark + NULL_MOVE_MARGIN &&
          !n.excluded && rec->non_pawn_material[us] != 0 && !(ply < w->null_verify_ply && us == w->null_verify_side)))
        return SCORE_NONE;
    const int rdiff = (n.eval - beta) / NULL_MOVE_EVAL_DIVISOR;
    const int R = ((NULL_MOVE_DEPTH_FACTOR * depth + NULL_MOVE_REDUCTION_BASE) >> 8) +
                  (rdiff < NULL_MOVE_EVAL_REDUCTION_LIMIT ? rdiff : NULL_MOVE_EVAL_REDUCTION_LIMIT);
    rec->current_move = MOVE_NULL;
    rec->continuation_table = sentinel_table(w);
    make_null_move(pos);
    rec->list_end = prev->list_end;
    int v = -alphabeta<false>(w, rec + 1, -beta, -beta + 1, depth - R, !n.cut_node);
    unmake_null_move(pos);
    if (v < beta) return SCORE_NONE;
    if (v >= TB_BOUND) v = beta;
    if (w->null_verify_ply != 0) return v;
    if ((beta < 0 ? -beta : beta) < SURE_WIN_SCORE && depth < NULL_MOVE_VERIFY_DEPTH) return v;
    w->null_verify_side = static_cast<std::uint8_t>(us);
    w->null_verify_ply = ply + 3 * (depth - R) / 4;
    const int verified = alphabeta<false>(w, rec, n.alpha, beta, depth - R, false);
    w->null_verify_ply = 0;
    return verified >= beta ? v : SCORE_NONE;
}

// Probcut at a zero-window node: the first few captures whose exchange
// clears the raised bound pb are tried, each with a quiescence search and
// then a search PROBCUT_REDUCTION plies shallower; one that still beats pb
// ends the node (stored as a lower bound unless a deeper entry exists).
// Skipped when a deep enough entry already says the node stays below pb.
[[gnu::always_inline]] inline int probcut(Node& n) {
    const int depth = n.depth;
    if (!(depth >= PROBCUT_DEPTH && n.alpha >= -TB_BOUND && n.beta < TB_BOUND)) return SCORE_NONE;
    SearchWorker* w = n.w;
    Position* pos = n.pos;
    PlyRecord* rec = n.rec;
    const int pb = n.alpha + PROBCUT_MARGIN - PROBCUT_IMPROVING_MARGIN * n.improving;
    const bool entry_deep = rec->hash_hit && hash_score_reaches(n, depth - PROBCUT_REDUCTION + 1);
    if (entry_deep && n.hash_value < pb) return SCORE_NONE;
    const MovePicker picker = MovePicker::for_probcut(w, rec, n.hash_move, pb - rec->static_eval);
    int limit = 2 + 2 * n.cut_node;
    const std::uint8_t saved_mark = rec->pv_mark;
    rec->pv_mark = 0;
    Move m;
    while (limit > 0 && (m = picker.next(false)) != 0) {
        if (m == n.excluded || !move_is_legal(pos, m)) continue;
        --limit;
        rec->current_move = m;
        rec->continuation_table = continuation_for(w, 0, 1, pos->board[move_from(m)], move_to(m));
        const bool gives_check = move_gives_check(pos, rec, m);
        make_move(pos, m, gives_check);
        int v = gives_check ? -quiesce<false, true>(w, rec + 1, -pb, -pb + 1, 0)
                            : -quiesce<false, false>(w, rec + 1, -pb, -pb + 1, 0);
        if (v >= pb) v = -alphabeta<false>(w, rec + 1, -pb, -pb + 1, depth - PROBCUT_REDUCTION, !n.cut_node);
        unmake_move(pos, m);
        if (v >= pb) {
            if (!entry_deep)
                store_result(n.entry, n.key, v, n.ply, saved_mark, BOUND_LOWER, depth - PROBCUT_REDUCTION + 1, m,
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
[[gnu::always_inline]] inline bool check_probcut(const Node& n, bool hash_capture) {
    const int hash_value = n.hash_value;
    return n.depth >= CHECK_PROBCUT_DEPTH && hash_capture && (entry_bound(n.entry) & BOUND_LOWER) &&
           entry_depth(n.entry) >= n.depth - 3 && hash_value >= n.alpha + CHECK_PROBCUT_MARGIN &&
           hash_value <= SURE_WIN_SCORE && hash_value >= -SURE_WIN_SCORE && n.beta <= SURE_WIN_SCORE &&
           n.beta >= -SURE_WIN_SCORE;
}

// What the move loop keeps, set as it begins.
[[gnu::always_inline]] inline void start_move_loop(Node& n) {
    const PlyRecord* rec = n.rec;
    const int depth = n.depth;
    n.best = -SCORE_INFINITE;
    n.best_move = 0;
    n.us = n.pos->side_to_move;
    n.skip_quiets = false;
    n.singular_reduction = false;
    n.alpha_raises = 0;
    n.late_threshold = n.improving ? depth * depth + 3 : (depth * depth + 3) / 2;
    n.loop_pv_mark = rec->pv_mark;
    n.c1 = (rec - 1)->continuation_table;
    n.c2 = (rec - 2)->continuation_table;
    n.c4 = (rec - 4)->continuation_table;
    n.c6 = (rec - 6)->continuation_table;
}

[[gnu::always_inline]] inline NodeMove describe_move(const Node& n, Move m, int count) {
    const Position* pos = n.pos;
    NodeMove mv;
    mv.m = m;
    mv.count = count;
    mv.pc = pos->board[move_from(m)];
    mv.to = move_to(m);
    mv.capture = is_capture_or_promotion(pos, m);
    mv.gives_check = move_gives_check(pos, n.rec, m);
    mv.reduction = base_reduction(n.depth, count, n.improving);
    return mv;
}

// At the root, only the moves of the current group of lines are searched:
// the line of the move, or none when it is not in the group.
inline RootLine* root_line_in_group(const SearchWorker* w, Move m) {
    RootLineTable* lines = w->root_lines;
    for (int i = w->line_index; i < w->line_group_end; ++i)
        if (lines->lines[i].pv[0] == m) return &lines->lines[i];
    return nullptr;
}

// Shallow pruning, once a move has scored above the mated range and the side
// to move has pieces: true for a move not worth a search at this depth.
// Captures and checks: a capture with a bad history at a depth the reduction
// would use up, or one that loses too much material. Quiet moves: bad
// continuation histories, futility (the evaluation far below alpha and the
// histories not good enough) or a losing exchange. Late enough in the list,
// the picker is told to skip the remaining quiet moves.
[[gnu::always_inline]] inline bool prune_move(Node& n, const NodeMove& mv) {
    const Position* pos = n.pos;
    const int depth = n.depth;
    const int pc = mv.pc, to = mv.to;
    if (mv.count >= n.late_threshold) n.skip_quiets = true;
    const int lmr_depth = depth - 1 - mv.reduction;
    if (mv.capture || mv.gives_check) {
        if (!mv.gives_check && lmr_depth <= 0 && n.w->capture_history[pc][to][pos->board[to] & 7] < 0) return true;
        return !see_at_least(pos, mv.m, -CAPTURE_SEE_MARGIN * depth);
    }
    const int h1 = n.c1[pc][to], h2 = n.c2[pc][to];
    if (lmr_depth <= CONTINUATION_PRUNE_DEPTH && h1 < 0 && h2 < 0) return true;
    const int l = lmr_depth > 0 ? lmr_depth : 0;
    if (lmr_depth <= QUIET_FUTILITY_DEPTH && !n.in_check &&
        n.rec->static_eval + QUIET_FUTILITY_DEPTH_MARGIN * l + QUIET_FUTILITY_MARGIN <= n.alpha &&
        h1 + h2 + n.c4[pc][to] + n.c6[pc][to] / 3 <= QUIET_FUTILITY_HISTORY_LIMIT)
        return true;
    return !see_at_least(pos, mv.m,
                         ((l < QUIET_SEE_DEPTH_LIMIT ? l : QUIET_SEE_DEPTH_LIMIT) - QUIET_SEE_OFFSET) * l * l);
}

// Singular extension of the hash move, at a node that is neither the root
// nor a singular search itself, when the entry is a lower bound not much
// shallower than the node. The node is searched without the hash move, at
// about half the depth, against a bound below the hash score. Failing low
// there makes the hash move singular: one ply more (two at a zero-window node
// that failed by far). When even that bound beats beta, or a second search
// without the hash move beats beta (multi-cut), the node is cut. The picker is
// then set up again past its hash move, with its killers and counter move as
// they were.
template <bool PV>
[[gnu::always_inline]] inline int singular_test(Node& n, MovePicker& picker, const NodeMove& mv, int& ext) {
    const int depth = n.depth;
    const int hash_value = n.hash_value;
    if (!(depth >= SINGULAR_DEPTH && mv.m == n.hash_move && !n.excluded && !(PV && n.ply == 0) &&
          hash_value > -SURE_WIN_SCORE && hash_value < SURE_WIN_SCORE && (entry_bound(n.entry) & BOUND_LOWER) &&
          entry_depth(n.entry) >= depth - SINGULAR_ENTRY_SLACK))
        return SCORE_NONE;
    SearchWorker* w = n.w;
    PlyRecord* rec = n.rec;
    const int pv_mark = n.loop_pv_mark;
    const bool cut_node = PV ? false : n.cut_node;
    const int singular_beta = hash_value - (PV ? 4 : 4 + pv_mark) * depth / 2;
    const int singular_depth = PV ? (depth - 1) >> 1 : (depth - 1 + 3 * pv_mark) >> 1;
    const int multicut_depth = (depth + 3) >> 1;
    const MovePicker::Refutations kept = picker.refutations();
    rec->excluded_move = mv.m;
    int v = alphabeta<false>(w, rec, singular_beta - 1, singular_beta, singular_depth, cut_node);
    rec->excluded_move = 0;
    if (v < singular_beta) {
        ext = (!PV && v < singular_beta - SINGULAR_DOUBLE_MARGIN) ? 2 : 1;
    } else if (singular_beta >= n.beta) {
        return singular_beta;
    } else if (hash_value >= n.beta) {
        rec->excluded_move = mv.m;
        v = alphabeta<false>(w, rec, n.beta - 1, n.beta, multicut_depth, cut_node);
        rec->excluded_move = 0;
        if (v >= n.beta) return n.beta;
    }
    picker.restart_past_hash_move(n.hash_move, depth, kept);
    return SCORE_NONE;
}

// Late-move reduction of a move: the depth of its reduced zero-window
// search. Less reduction at a PV node (more still while alpha was raised few
// times and the entry does not predict a fail-low), after a parent that
// tried many moves, once a singular extension was found, and for quiet moves
// with a good history score (kept in the record for the children's pruning);
// at the root, more after aspiration fail-highs; at a PV node also less where
// the evaluation and the best score so far differ much. The result is within
// [1 or, at a PV node, 2; new_depth + 1].
template <bool PV>
[[gnu::always_inline]] inline int reduced_depth(const Node& n, const NodeMove& mv, int new_depth) {
    PlyRecord* rec = n.rec;
    int r = mv.reduction - ((rec - 1)->move_count > LMR_PARENT_MOVE_COUNT) - n.singular_reduction;
    if constexpr (PV) {
        r -= (n.alpha_raises < LMR_ALPHA_RAISES) + (n.likely_fail_low ? 0 : 2);
        if (n.ply == 0) r += (n.w->aspiration_fail_highs * n.w->aspiration_fail_highs * mv.count) >> 9;
        if (!n.in_check) {
            const int diff = rec->static_eval - n.best;
            if (diff > LMR_EVAL_GAP || diff < -LMR_EVAL_GAP) r -= 1;
        }
    } else {
        r -= 2 * rec->pv_mark;
    }
    if (!mv.capture) {
        const int pc = mv.pc, to = mv.to;
        rec->history_score = n.c1[pc][to] + n.c2[pc][to] + n.c4[pc][to] +
                             n.w->from_to_history[n.us][move_from_to(mv.m)] - LMR_HISTORY_OFFSET;
        if (!n.in_check) r -= rec->history_score / LMR_HISTORY_DIVISOR;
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
[[gnu::always_inline]] inline int reduced_search(const Node& n, const NodeMove& mv, int new_depth) {
    const int alpha = n.alpha;
    const int d = reduced_depth<PV>(n, mv, new_depth);
    int v = -alphabeta<false>(n.w, n.rec + 1, -alpha - 1, -alpha, d, true);
    if (v > alpha && d < new_depth) {
        v = -alphabeta<false>(n.w, n.rec + 1, -alpha - 1, -alpha, new_depth, PV ? true : !n.cut_node);
        if (!mv.capture)
            adjust_continuation_histories(n.rec, mv.pc, mv.to,
                                          v > alpha ? history_bonus(new_depth) : -history_bonus(new_depth));
    }
    return v;
}

// The root move's line takes the score just found and its principal
// variation; a move that failed low is marked with -infinity.
inline void update_root_line(const Node& n, RootLine* line, int v, int move_count) {
    SearchWorker* w = n.w;
    const PlyRecord* rec = n.rec;
    if (move_count == 1 || v > n.alpha) {
        line->score = v;
        line->sel_depth = w->sel_depth;
        int size = 1;
        const Move* child = (rec + 1)->pv;
        if (child)
            while (child[size - 1] && size < ROOT_PV_CAPACITY) {
                line->pv[size] = child[size - 1];
                ++size;
            }
        line->pv_size = size;
        if (move_count > 1) w->best_move_switches.fetch_add(1, std::memory_order_relaxed);
    } else {
        line->score = -SCORE_INFINITE;
    }
}

// History updates for the best move of a node: a quiet one is rewarded (more
// when it beat beta by a margin) and the quiet moves tried before it are
// penalised; the capture history learns the same; and a previous quiet move
// refuted this early loses in its continuation histories.
[[gnu::always_inline]] inline void update_best_move_histories(const Node& n, bool cutoff, const TriedMoves& tried) {
    PlyRecord* rec = n.rec;
    const PlyRecord* prev = rec - 1;
    const int b = history_bonus(n.depth + 1);
    if (cutoff) rec->history_score = 0;
    if (!is_capture_or_promotion(n.pos, n.best_move)) {
        const int bq = n.best > n.beta + HISTORY_BONUS_MARGIN ? b : std::min(history_bonus(n.depth), b);
        reward_quiet_cutoff(n.w, rec, n.best_move, bq, n.depth);
        for (int i = 0; i < tried.quiet_count; ++i) penalise_quiet_move(n, tried.quiets[i], bq);
    }
    adjust_capture_history(n.w, n.best_move, tried.captures, tried.capture_count, b);
    if ((prev->move_count == (prev->hash_hit ? 2 : 1) || prev->current_move == prev->killers[0]) &&
        rec->captured_piece == 0)
        adjust_previous_move_histories(n, -b);
}

template <bool PV>
int alphabeta(SearchWorker* w, PlyRecord* rec, int alpha, int beta, int depth, bool cut_node) {
    Node n = start_node(w, rec, alpha, beta, depth);
    n.cut_node = cut_node;
    Position* pos = n.pos;
    const int ply = n.ply;
    const bool root = PV && ply == 0;

    // Upcoming repetition: a move back to an earlier position is available, so a draw is in hand.
    if (!root && rec->reversible_plies > 2 && n.alpha < 0 && repetition_reachable(pos, ply)) {
        int v = draw_value(w);
        if (v >= n.beta) return v;
        n.alpha = v;
    }
    // Horizon: the quiescence search takes over.
    if (depth <= 0) return quiesce_for(w, rec, n.alpha, n.beta, 0, PV);
    // Node bookkeeping: no move tried yet, the clock poll countdown, the selective depth.
    rec->move_count = 0;
    count_down_to_poll(w);
    if (PV && w->sel_depth < ply) w->sel_depth = ply;
    if (!root) {
        // A stop request, a draw by rule or the ply limit ends the node.
        if (stop_requested() || draw_by_rule(pos) || ply > PLY_LIMIT - 1)
            return (ply > PLY_LIMIT - 1 && !rec->checkers) ? evaluate_position(w) : draw_value(w);
        // Mate-distance pruning.
        if (int v = mate_distance_pruning<PV>(n); v != SCORE_NONE) return v;
    }
    // Fresh records for the children: no PV mark or excluded move, no killers two plies down.
    (rec + 1)->pv_mark = 0;
    (rec + 1)->excluded_move = 0;
    (rec + 2)->killers[0] = (rec + 2)->killers[1] = 0;
    if (!root) (rec + 2)->history_score = 0;

    // Hash probe, keyed apart in a singular search; at the root the hash move is the line's best.
    n.excluded = rec->excluded_move;
    n.key = hash_table_key(pos);
    if (n.excluded) n.key ^= static_cast<std::uint64_t>(n.excluded) * EXCLUSION_MULTIPLIER + EXCLUSION_INCREMENT;
    probe_hash(n);
    if (root) n.hash_move = w->root_lines->lines[w->line_index].pv[0];

    // PV mark: the node is, or was recorded as, on a principal line.
    if constexpr (PV)
        rec->pv_mark = 1;
    else if (!n.excluded)
        rec->pv_mark = static_cast<std::uint8_t>(n.hash_pv);

    const PlyRecord* prev = rec - 1;
    const Move prev_move = prev->current_move;

    // Near-root history: a quiet previous move that leads to a deep PV node earns credit.
    if (rec->pv_mark && depth > NEAR_ROOT_CREDIT_DEPTH && ply <= 4 && rec->captured_piece == 0 &&
        is_real_move(prev_move))
        update_history_entry(w->near_root_history[ply - 1][move_from_to(prev_move)], history_bonus(depth - 5),
                             NEAR_ROOT_DIVISOR);

    // Hash cut-off: the entry is deep enough and its bound settles the window.
    if constexpr (!PV) {
        if (int v = hash_cutoff(n); v != SCORE_NONE) return v;
    }

    // Tablebase probe: a known win, loss or draw ends the node or narrows a PV node's window.
    n.max_value = SCORE_INFINITE;
    if (int v = probe_tablebases<PV>(n); v != SCORE_NONE) return v;

    n.improving = false;
    n.in_check = rec->checkers != 0;
    if (n.in_check) {
        rec->static_eval = SCORE_NONE;
    } else {
        // Static evaluation, and whether it is improving.
        evaluate_node<PV>(n);
        if constexpr (!PV) {
            const int eval = n.eval;
            // Razoring: far below alpha at low depth, a quiescence search decides.
            if (depth <= RAZOR_DEPTH && eval < n.alpha - RAZOR_MARGIN - RAZOR_DEPTH_MARGIN * depth * depth) {
                int v = quiesce<false, false>(w, rec, n.alpha - 1, n.alpha, depth);
                if (v < n.alpha) return v;
            }
            // Futility pruning: far enough above beta at low depth, the evaluation stands.
            if (depth <= FUTILITY_DEPTH &&
                eval - FUTILITY_MARGIN * (depth - n.improving) - prev->history_score / FUTILITY_HISTORY_DIVISOR >=
                    n.beta &&
                eval >= n.beta && eval < SURE_WIN_SCORE)
                return eval;
            // Null move pruning: passing still fails high, so the position is good enough.
            if (int v = null_move_search(n); v != SCORE_NONE) return v;
            // Probcut: a capture that beats beta by a margin in a shallower search ends the node.
            if (int v = probcut(n); v != SCORE_NONE) return v;
        }
        // Internal iterative deepening: without a hash move, a shallower search finds one.
        if (n.hash_move == 0 && depth >= IID_DEPTH && (PV || rec->static_eval + IID_EVAL_MARGIN >= n.beta)) {
            alphabeta<PV>(w, rec, n.alpha, n.beta, ((3 * depth) >> 2) - 2, cut_node);
            std::uint8_t found = 0;
            n.entry = lookup_hash_cluster(n.key, &found);
            n.hash_move = found ? hash_load(n.entry->move16) : 0;
        }
    }

    // Probcut in check: a capturing hash move with a lower bound far above alpha ends the node.
    const bool hash_capture = n.hash_move != 0 && is_capture_or_promotion(pos, n.hash_move);
    if (!PV && n.in_check && check_probcut(n, hash_capture)) return n.alpha + CHECK_PROBCUT_MARGIN;
    // Likely fail-low: a PV node whose entry, deep enough, holds an upper bound.
    n.likely_fail_low =
        PV && n.hash_move != 0 && (entry_bound(n.entry) & BOUND_UPPER) && entry_depth(n.entry) >= depth;

    // The move loop, in the picker's order; at the root only the moves of the current lines.
    start_move_loop(n);
    TriedMoves tried;
    tried.quiet_count = tried.capture_count = 0;
    Move child_pv[PV_BUFFER];
    const bool has_npm = rec->non_pawn_material[n.us] != 0;
    MovePicker picker = MovePicker::for_main_search(w, rec, n.hash_move, depth);
    int move_count = 0;
    Move m;
    bool cutoff = false;
    while ((m = picker.next(n.skip_quiets)) != 0) {
        if (m == n.excluded) continue;
        RootLine* root_line = nullptr;
        if (root) {
            root_line = root_line_in_group(w, m);
            if (root_line == nullptr) continue;
        } else if (!move_is_legal(pos, m)) {
            continue;
        }
        ++move_count;
        rec->move_count = move_count;
        if constexpr (PV) (rec + 1)->pv = nullptr;

        if (root && w->index == 0 && search_elapsed() > REPORT_DELAY_MS)
            report_current_move(depth, m, w->line_index + move_count, pos->chess960 != 0);

        const NodeMove mv = describe_move(n, m, move_count);

        // Shallow pruning: late quiet moves, losing captures and moves with bad histories.
        if (!root && has_npm && n.best >= -EVAL_LIMIT && prune_move(n, mv)) continue;

        // Singular extension: a hash move much better than all others is searched deeper; when
        // the others beat beta too, the node is cut (multi-cut).
        int ext = 0;
        if (int v = singular_test<PV>(n, picker, mv, ext); v != SCORE_NONE) return v;
        if (ext) n.singular_reduction = !hash_capture;
        const int new_depth = depth - 1 + ext;

        prefetch_hash_cluster(key_after_move(pos, m));
        rec->current_move = m;
        rec->continuation_table = continuation_for(w, n.in_check, mv.capture, mv.pc, mv.to);
        make_move(pos, m, mv.gives_check);
        if (root) rec->position_key ^= pos->root_key_flip;

        // Late-move reductions: a reduced zero-window search first, repeated at full depth when
        // it beats alpha; at a PV node, a full-window search for a move that raises alpha.
        int v;
        if constexpr (!PV) {
            if (depth == 1 || move_count == 1 || (rec->pv_mark && mv.capture))
                v = -alphabeta<false>(w, rec + 1, -n.alpha - 1, -n.alpha, new_depth, !cut_node);
            else
                v = reduced_search<false>(n, mv, new_depth);
        } else {
            v = -SCORE_INFINITE;
            if (depth >= 3 && move_count > 1 + (ply <= 1 ? 1 : 0) && !mv.capture)
                v = reduced_search<true>(n, mv, new_depth);
            else if (move_count > 1)
                v = -alphabeta<false>(w, rec + 1, -n.alpha - 1, -n.alpha, new_depth, true);
            // Principal variation search: the first move, and one that beat alpha, get the full window.
            if (move_count == 1 || (v > n.alpha && (root || v < n.beta))) {
                child_pv[0] = 0;
                (rec + 1)->pv = child_pv;
                v = -alphabeta<true>(w, rec + 1, -n.beta, -n.alpha, new_depth, false);
            }
        }

        if (root) rec->position_key ^= pos->root_key_flip;
        unmake_move(pos, m);
        if (stop_requested()) return 0;

        if (root) update_root_line(n, root_line, v, move_count);

        if (v > n.alpha) {
            n.best = v;
            n.best_move = m;
            if constexpr (PV) {
                if (!root) set_line(rec->pv, m, (rec + 1)->pv);
                if (v < n.beta) {
                    n.alpha = v;
                    ++n.alpha_raises;
                    continue;
                }
            }
            cutoff = true;
            break;
        }
        if (v > n.best) n.best = v;
        if (mv.capture) {
            if (tried.capture_count < CAPTURES_REMEMBERED) tried.captures[tried.capture_count++] = m;
        } else if (tried.quiet_count < QUIETS_REMEMBERED) {
            tried.quiets[tried.quiet_count++] = m;
        }
    }

    // No legal move: mate or stalemate (a singular search just fails low).
    if (!cutoff && move_count == 0) n.best = (!PV && n.excluded) ? n.alpha : (n.in_check ? ply - SCORE_MATE : 0);
    // Every move failed low: the previous quiet move, which refuted them all, earns credit.
    if (!cutoff && move_count > 0 && n.best_move == 0 && rec->captured_piece == 0 && (PV || depth >= 3))
        adjust_previous_move_histories(n, history_bonus(depth));
    // History updates for the best move, at a zero-window node only when it cut off.
    if (n.best_move != 0 && (cutoff || PV)) update_best_move_histories(n, cutoff, tried);

    // A tablebase loss caps a PV node's score; the PV mark follows the result.
    if constexpr (PV) {
        if (n.best > n.max_value) n.best = n.max_value;
    }
    if (n.best <= n.alpha)
        rec->pv_mark = rec->pv_mark || (depth > 3 && prev->pv_mark);
    else if (depth > 3)
        rec->pv_mark = rec->pv_mark && (rec + 1)->pv_mark;

    // The result goes into the hash table (not that of a singular search or a later root line).
    if (n.excluded || (root && w->line_index != 0)) return n.best;
    const int bound = n.best >= n.beta ? BOUND_LOWER : ((PV && n.best_move != 0) ? BOUND_EXACT : BOUND_UPPER);
    store_result(n.entry, n.key, n.best, ply, rec->pv_mark, bound, depth, n.best_move, rec->static_eval);
    return n.best;
}

}  // namespace

// The parity of the node count makes draws score 1 or -1, so that not all drawn lines look the
// same to the search.
int draw_value(const SearchWorker* worker) { return (worker->position.node_count.load() & 1) ? 1 : -1; }

// rec->pv must point to a line buffer, since below the root a PV node writes its line there.
int alphabeta_full_window(SearchWorker* worker, PlyRecord* rec, int alpha, int beta, int depth) {
    return alphabeta<true>(worker, rec, alpha, beta, depth, false);
}
