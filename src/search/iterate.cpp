/*
 * Runs the deepening loop of one worker and, for the worker with index 0, the lead, also the
 * reports and the clock decision. run_iterative_deepening searches the wanted root lines in
 * windows around their last scores and re-sorts them as results come in. decide_time then writes
 * flags in worker_pool that the workers poll: stop_requested to finish, increase_depth to choose
 * between deepening and repeating a depth. lead_memo carries scores and the time factor from one
 * search to the next.
 */
#include "search/iterate.h"

#include <cstring>

#include "search/history.h"
#include "search/report.h"
#include "search/tb_root.h"
#include "search/search.h"
#include "search/search_params.h"
#include "search/settings.h"
#include "evaluation/evaluate.h"
#include "tablebases/tablebases.h"
#include "search/time_plan.h"
#include "search/transposition_table.h"
#include "search/worker.h"

namespace {

inline bool line_greater(const RootLine& a, const RootLine& b) {
    if (a.tb_rank != b.tb_rank) return a.tb_rank > b.tb_rank;
    if (a.score != b.score) return a.score > b.score;
    return a.last_iteration_score > b.last_iteration_score;
}

inline bool stop_requested() { return worker_pool.stop_requested.load(std::memory_order_relaxed) != 0; }

// ct is taken for the side to move and negated for black: 25 gives (25, 12) for white and (-25,
// -12) for black.
inline PackedScore contempt_for(int ct, int side_to_move) {
    PackedScore s = make_packed_score(ct, ct / 2);
    return side_to_move == BLACK ? make_packed_score(-ct, -(ct / 2)) : s;
}

inline int wanted_lines(const RootLineTable* t) {
    int multipv = search_settings().multipv;
    return multipv < t->count ? multipv : t->count;
}

// Clears what a search writes; fields that describe the position, such as checkers and
// reversible_plies, are left alone because the root record holds the real position.
void clear_search_fields(PlyRecord* r) {
    r->pv = nullptr;
    r->continuation_table = nullptr;
    r->current_move = 0;
    r->excluded_move = 0;
    r->killers[0] = r->killers[1] = 0;
    r->static_eval = 0;
    r->history_score = 0;
    r->move_count = 0;
    r->pv_mark = 0;
    r->hash_hit = 0;
    r->ply = 0;
    r->stage = 0;
    r->recapture_square = 0;
    r->picker_ply = 0;
}

// The clock decision after each of the lead's iterations. The time for the
// move is the plan's optimum times three factors:
// - falling: (FALLING_BASE + FALLING_WEIGHT * (the score's drop since the
//   last search) + FALLING_WEIGHT * (its drop over the last RECENT_SCORES
//   iterations)) / FALLING_DIVISOR, within [FALLING_MIN, FALLING_MAX];
// - reduction: (TIME_FACTOR_CARRY + the last search's time factor) /
//   (2.32 * this search's factor), the factor STABLE_TIME_FACTOR once the best
//   move has held for more than STABLE_ITERATIONS iterations, else
//   UNSTABLE_TIME_FACTOR (2.32 * factor written out as the two divisors);
// - instability: 1 + INSTABILITY_WEIGHT * the best-move changes per worker.
// A single root move gets at most SINGLE_MOVE_TIME. Past DEPTH_HOLD_SHARE of
// that time the next iteration searches the same depth again.
constexpr int FALLING_BASE = 318;
constexpr int FALLING_WEIGHT = 6;
constexpr double FALLING_DIVISOR = 825.0;
constexpr double FALLING_MIN = 0.5;
constexpr double FALLING_MAX = 1.5;
constexpr int STABLE_ITERATIONS = 9;
constexpr double STABLE_TIME_FACTOR = 1.92;
constexpr double UNSTABLE_TIME_FACTOR = 0.95;
constexpr double TIME_FACTOR_CARRY = 1.47;
constexpr double STABLE_REDUCTION_DIVISOR = 4.4544;
constexpr double UNSTABLE_REDUCTION_DIVISOR = 2.204;
constexpr double INSTABILITY_WEIGHT = 2.0;
constexpr double SINGLE_MOVE_TIME = 500.0;
constexpr double DEPTH_HOLD_SHARE = 0.58;

// The table's fill is reported once the search is this old (milliseconds).
constexpr std::int64_t HASHFULL_DELAY_MS = 1000;

// Lives for one search. ring is the slot of recent_scores holding the oldest score; time_factor
// stays 1.0 if no clock decision is made.
struct TimeState {
    double change_sum = 0.0;
    double time_factor = 1.0;
    int ring = 0;
};

void decide_time(SearchWorker* lead, TimeState& ts, int m, int change_depth) {
    const GoLimits& limits = go_limits;
    if (!search_is_timed(limits) || stop_requested() ||
        worker_pool.stop_on_ponderhit.load(std::memory_order_relaxed))
        return;
    int numerator = FALLING_BASE + FALLING_WEIGHT * (lead_memo.last_search_score - m) +
                    FALLING_WEIGHT * (lead_memo.recent_scores[ts.ring] - m);
    // With no drop this is 318 / 825 = 0.385, raised to 0.5; a drop of 50 against both scores
    // gives 918 / 825 = 1.11.
    double falling = numerator / FALLING_DIVISOR;
    if (falling < FALLING_MIN) falling = FALLING_MIN;
    if (falling > FALLING_MAX) falling = FALLING_MAX;
    // A best move new at depth 5 counts as stable from finished depth 15 on.
    bool stable = change_depth + STABLE_ITERATIONS < lead->finished_depth;
    ts.time_factor = stable ? STABLE_TIME_FACTOR : UNSTABLE_TIME_FACTOR;
    double reduction =
        (TIME_FACTOR_CARRY + lead_memo.last_time_factor) / (stable ? STABLE_REDUCTION_DIVISOR : UNSTABLE_REDUCTION_DIVISOR);
    for (int i = 0; i < worker_pool.count; ++i) {
        SearchWorker* w = worker_pool.workers[i];
        // The workers' counters restart from 0 for the next iteration, while change_sum keeps the
        // older switches; the main loop halves it before each iteration, so they fade.
        ts.change_sum += static_cast<double>(w->best_move_switches.load(std::memory_order_relaxed));
        w->best_move_switches.store(0, std::memory_order_relaxed);
    }
    double instability = 1.0 + INSTABILITY_WEIGHT * ts.change_sum / worker_pool.count;
    double total = clock_plan.optimum * falling * reduction * instability;
    if (lead->root_lines->count == 1 && total > SINGLE_MOVE_TIME) total = SINGLE_MOVE_TIME;
    std::int64_t elapsed = search_elapsed();
    if (static_cast<double>(elapsed) > total) {
        if (worker_pool.pondering.load(std::memory_order_relaxed)) {
            worker_pool.stop_on_ponderhit.store(1, std::memory_order_relaxed);
            // A ponderhit between the test and the store found the flag
            // clear; the search has to end now that it is no longer pondering.
            if (!worker_pool.pondering.load(std::memory_order_seq_cst)) worker_pool.stop_requested.exchange(1);
        } else {
            worker_pool.stop_requested.exchange(1);
        }
    } else if (worker_pool.increase_depth.load(std::memory_order_relaxed) == 0 ||
               worker_pool.pondering.load(std::memory_order_relaxed)) {
        // After a held depth the flag goes back to 1, so a hold lasts one decision at a time;
        // while pondering the depth is not held.
        worker_pool.increase_depth.exchange(1);
    } else {
        elapsed = search_elapsed();
        // For a total of 1000 ms, 600 ms elapsed is past 580 and the next iteration keeps its
        // depth.
        worker_pool.increase_depth.exchange(static_cast<double>(elapsed) > total * DEPTH_HOLD_SHARE ? 0 : 1);
    }
}

}  // namespace

// Insertion sort that moves a line only past strictly smaller ones, so equal lines keep their
// order. The first test avoids copying a line that is already in place.
void sort_root_lines(RootLine* lines, int count) {
    for (int i = 1; i < count; ++i) {
        if (!line_greater(lines[i], lines[i - 1])) continue;
        RootLine kept = lines[i];
        int j = i;
        while (j > 0 && line_greater(kept, lines[j - 1])) {
            lines[j] = lines[j - 1];
            --j;
        }
        lines[j] = kept;
    }
}

void report_principal_lines(SearchWorker* worker, int depth, int alpha, int beta) {
    SearchCounters counters;
    counters.time_ms = search_elapsed() + 1;
    counters.nodes = total_nodes();
    counters.tb_hits = total_tb_hits();
    counters.hashfull = counters.time_ms > HASHFULL_DELAY_MS ? hash_fill_permille() : -1;
    RootLineTable* table = worker->root_lines;
    const int wanted = wanted_lines(table);
    PrincipalLineReport lines[MAX_ROOT_LINES];
    int count = 0;

    for (int i = 0; i < wanted; ++i) {
        RootLine* rl = &table->lines[i];
        int v = rl->score;
        int d = depth;
        // The line has no score from this iteration yet, so the last one's score is shown under
        // the depth before. At depth 1 there is none, and only the first line is still reported.
        if (v == -SCORE_INFINITE) {
            if (depth == 1 && i != 0) continue;
            v = rl->last_iteration_score;
            d = depth - 1 > 1 ? depth - 1 : 1;
        }
        // Scores inside the table-win range give way to the table's own; a mate score beyond it
        // stays.
        bool tablebase_case = tb_root_ranked && ((v >= -TB_WIN_SCORE && v <= TB_WIN_SCORE) || v == -SCORE_INFINITE);
        if (v == -SCORE_INFINITE && !tb_root_ranked) v = 0;
        bool marked = false;
        if (tablebase_case) {
            v = rl->tb_score;
        } else {
            // Bounds belong to the window of the line being searched, so the others are reported
            // as exact.
            marked = i == worker->line_index;
        }
        int magnitude = v < 0 ? -v : v;
        // SCORE_MATE - magnitude is the distance to mate in plies; a shorter line is extended from
        // the tables. This has to come before pv_size is copied below.
        if (magnitude > MATE_BOUND && rl->pv_size < SCORE_MATE - magnitude && tb_max_pieces_dtm > 0)
            tb_extend_mate_line(&worker->position, rl);

        PrincipalLineReport& r = lines[count++];
        r.depth = d;
        r.sel_depth = rl->sel_depth + 1;
        r.multipv = i + 1;
        r.score = v;
        r.bound = !marked ? REPORT_EXACT : v >= beta ? REPORT_LOWER_BOUND : v <= alpha ? REPORT_UPPER_BOUND : REPORT_EXACT;
        r.pv = rl->pv;
        r.pv_size = rl->pv_size;
    }
    report_lines(counters, lines, count, worker->position.chess960 != 0);
}

// Needs the position set up, the root lines filled and at least seven records below the root. Each
// pass raises iteration_depth by one, even when the depth is held; repeat_count makes up for the
// difference.
void run_iterative_deepening(SearchWorker* worker) {
    Position* pos = &worker->position;
    PlyRecord* root = pos->current_record;
    const bool lead = worker->index == 0;
    RootLineTable* table = worker->root_lines;
    RootLine* lines = table->lines;
    Move root_pv[PLY_LIMIT + 2];

    for (PlyRecord* r = root - 7; r <= root + 2; ++r) {
        clear_search_fields(r);
        r->accumulator_state[0] = r->accumulator_state[1] = ACCUMULATOR_REFRESH;
    }
    (root - 1)->list_end = worker->move_buffer;
    // The records before the root get a valid sub-table, so that looking back from the first plies
    // meets no null pointer.
    for (PlyRecord* r = root - 7; r <= root - 1; ++r) r->continuation_table = (*worker->continuation_block)[0][0][0][0];
    for (int i = 0; i <= PLY_LIMIT; ++i) root[i].ply = static_cast<std::uint8_t>(i);
    root_pv[0] = 0;
    root->pv = root_pv;
    worker->finished_depth = 0;
    if (lead) {
        int seed = lead_memo.last_search_score == SCORE_INFINITE ? 0 : lead_memo.last_search_score;
        for (int& s : lead_memo.recent_scores) s = seed;
    }
    // After a move and its reply the old ply 2 is the new root, so rows 2 and 3 move to plies 0
    // and 1, and their own place starts from 0.
    std::memcpy(worker->near_root_history[0], worker->near_root_history[2], 2 * sizeof(worker->near_root_history[0]));
    std::memset(worker->near_root_history[2], 0, 2 * sizeof(worker->near_root_history[0]));
    const int wanted = wanted_lines(table);
    const int us = pos->side_to_move;
    worker->iteration_depth += 1;

    int repeat_count = 0;
    int alpha = -SCORE_INFINITE, beta = SCORE_INFINITE, delta = ASPIRATION_DELTA;
    int m = -SCORE_INFINITE;
    Move last_best = 0;
    int change_depth = 0;
    TimeState ts;

    while (worker->iteration_depth <= PLY_LIMIT - 1) {
        if (stop_requested()) break;
        if (lead) {
            if (go_limits.depth != 0 && worker->iteration_depth > go_limits.depth) break;
            ts.change_sum /= 2;
        }
        for (int i = 0; i < table->count; ++i) lines[i].last_iteration_score = lines[i].score;
        const int ct = base_contempt;
        worker->contempt = contempt_for(ct, us);
        if (worker_pool.increase_depth.load(std::memory_order_relaxed) == 0) ++repeat_count;

        // Line groups are found afresh in every iteration.
        int group_start = 0, group_end = 0;
        for (int li = 0; li < wanted; ++li) {
            if (stop_requested()) break;
            worker->line_index = li;
            if (li >= group_end) {
                group_start = li;
                group_end = li + 1;
                while (group_end < table->count && lines[group_end].tb_rank == lines[li].tb_rank) ++group_end;
                worker->line_group_end = group_end;
            }
            worker->sel_depth = 0;
            RootLine* line = &lines[li];
            // A line the tables rank beyond a plain win (a mate distance) is not searched.
            int rank = line->tb_rank < 0 ? -line->tb_rank : line->tb_rank;
            if (rank > TB_RANK_WIN) {
                line->score = line->tb_score;
                m = line->tb_score;
                alpha = -SCORE_INFINITE;
                beta = SCORE_INFINITE;
            } else {
                alpha = -SCORE_INFINITE;
                beta = SCORE_INFINITE;
                delta = ASPIRATION_DELTA;
                if (worker->iteration_depth >= ASPIRATION_DEPTH) {
                    int p = line->last_iteration_score;
                    alpha = p - ASPIRATION_DELTA > -SCORE_INFINITE ? p - ASPIRATION_DELTA : -SCORE_INFINITE;
                    beta = p + ASPIRATION_DELTA < SCORE_INFINITE ? p + ASPIRATION_DELTA : SCORE_INFINITE;
                    // At p = 0 the contempt is unchanged; the further p moves from 0, the closer
                    // the change comes to ASPIRATION_CONTEMPT_BASE - ct / 2, taken with the sign
                    // of p.
                    int ct2 = ct + (ASPIRATION_CONTEMPT_BASE - ct / 2) * p /
                                       ((p < 0 ? -p : p) + ASPIRATION_CONTEMPT_SCALE);
                    worker->contempt = contempt_for(ct2, us);
                }
                worker->aspiration_fail_highs = 0;
                while (true) {
                    // At iteration 14 with two held depths and one fail high, the search goes to
                    // depth 11.
                    int searched = worker->iteration_depth - worker->aspiration_fail_highs - repeat_count;
                    if (searched < 1) searched = 1;
                    m = alphabeta_full_window(worker, root, alpha, beta, searched);
                    sort_root_lines(&lines[li], group_end - li);
                    // The value of an interrupted search must not move the window, so this test
                    // precedes the comparisons with alpha and beta.
                    if (stop_requested()) break;
                    if (lead && wanted == 1 && (m <= alpha || m >= beta) && search_elapsed() > REPORT_DELAY_MS)
                        report_principal_lines(worker, worker->iteration_depth, alpha, beta);
                    if (m <= alpha) {
                        // Fail low: for a window of 100 to 140, m = 95 and delta 20 the next is 75
                        // to 120. The search goes back to the depth without fail-high cuts, and a
                        // pending stop on ponderhit is withdrawn because the score is falling.
                        beta = (alpha + beta) / 2;
                        alpha = m - delta > -SCORE_INFINITE ? m - delta : -SCORE_INFINITE;
                        worker->aspiration_fail_highs = 0;
                        if (lead) worker_pool.stop_on_ponderhit.store(0, std::memory_order_relaxed);
                    } else if (m >= beta) {
                        // Fail high: alpha stays, beta rises and the next try is one ply
                        // shallower.
                        beta = m + delta < SCORE_INFINITE ? m + delta : SCORE_INFINITE;
                        worker->aspiration_fail_highs += 1;
                    } else {
                        break;
                    }
                    delta += delta / 4 + ASPIRATION_WIDENING;
                }
            }
            sort_root_lines(&lines[group_start], li - group_start + 1);
            if (lead && (stop_requested() || li == wanted - 1 || search_elapsed() > REPORT_DELAY_MS))
                report_principal_lines(worker, worker->iteration_depth, alpha, beta);
        }
        if (!stop_requested()) {
            worker->finished_depth = worker->iteration_depth;
            if (lead) clock_limits_armed.store(1, std::memory_order_relaxed);
        }
        if (lines[0].pv[0] != last_best) {
            change_depth = worker->iteration_depth;
            last_best = lines[0].pv[0];
        }
        // A mate in 3 is at most 6 plies away. This is not limited to the lead: another worker may
        // end the search here too.
        if (m > TB_WIN_SCORE && go_limits.mate != 0 && SCORE_MATE - m <= 2 * go_limits.mate)
            worker_pool.stop_requested.exchange(1);
        if (lead) {
            // Must run before the store below: the slot still holds the score of RECENT_SCORES
            // iterations ago, or the seed early on, which decide_time compares with m.
            decide_time(worker, ts, m, change_depth);
            lead_memo.recent_scores[ts.ring] = m;
            ts.ring = (ts.ring + 1) % RECENT_SCORES;
        }
        worker->iteration_depth += 1;
    }
    if (lead) lead_memo.last_time_factor = ts.time_factor;
}
