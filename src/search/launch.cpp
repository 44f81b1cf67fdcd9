/*
 * Prepares a search on the calling thread, then runs the lead worker's part of it. launch_search
 * clears the pool's flags, builds the root lines, ranks them by tablebases and copies position and
 * lines into the workers before it signals the lead. lead_worker_search plans the time, wakes the
 * other workers, deepens, stops and awaits them, and reports the move of the line that won the
 * vote. The two halves meet in worker_pool, the globals below and the lead's own root table, so
 * whatever a worker reads has to be written before that worker is signalled.
 */
#include "search/launch.h"

#include "search/history.h"
#include "search/iterate.h"
#include "search/report.h"
#include "search/settings.h"
#include "search/tb_root.h"
#include "evaluation/evaluate.h"
#include "tablebases/tablebases.h"
#include "search/time_plan.h"
#include "search/transposition_table.h"
#include "search/worker.h"

GoLimits go_limits;
LeadMemo lead_memo = {1.0, SCORE_INFINITE, {0, 0, 0, 0}};
int base_contempt;
int tb_probe_limit;
int tb_dtm_limit;
int tb_probe_depth;
std::uint8_t tb_use_rule50;
std::uint8_t tb_root_ranked;

namespace {

// The book move launch_search was given, for the lead.
Move book_move_to_play;

inline bool stop_requested() { return worker_pool.stop_requested.load(std::memory_order_relaxed) != 0; }

void set_tablebase_limits() {
    const SearchSettings settings = search_settings();
    tb_root_ranked = 0;
    tb_use_rule50 = settings.tb_rule50 != 0;
    tb_probe_depth = settings.tb_probe_depth;
    tb_probe_limit = settings.tb_probe_limit;
    // Asking for more pieces than the tables cover also sets the probe depth to 0: a setting of 7
    // with tables of up to 6 pieces gives limit 6 and depth 0.
    if (tb_probe_limit > tb_max_pieces) {
        tb_probe_limit = tb_max_pieces;
        tb_probe_depth = 0;
    }
    // With two kings on the board, men <= 0 never holds, so a limit of 0 switches DTM ranking off.
    tb_dtm_limit = 0;
    if (settings.tb_use_dtm) tb_dtm_limit = tb_probe_limit < tb_max_pieces_dtm ? tb_probe_limit : tb_max_pieces_dtm;
}

// Tries DTZ first and falls back on WDL. Either success sorts the lines by their new ranks, and
// DTM refines them when few enough men are left.
void rank_root_lines(Position* pos, RootLineTable* table) {
    int men = popcount(pos->by_type[0]);
    bool attempted = men <= tb_probe_limit && pos->current_record->castling_rights == 0;
    if (attempted) {
        if (tb_rank_root_by_dtz(pos, table)) {
            tb_root_ranked = 1;
            if (men <= tb_dtm_limit) tb_rank_root_by_dtm(pos, table);
            sort_root_lines(table->lines, table->count);
            tb_probe_limit = 0;
            return;
        }
        if (tb_rank_root_by_wdl(pos, table)) {
            tb_root_ranked = 1;
            bool dtm = men <= tb_dtm_limit && tb_rank_root_by_dtm(pos, table);
            sort_root_lines(table->lines, table->count);
            if (dtm || table->lines[0].tb_rank <= 0) tb_probe_limit = 0;
            return;
        }
        tb_root_ranked = 0;
    }
    // Clears whatever a failed attempt may have left, so that the lines tie on rank.
    for (int i = 0; i < table->count; ++i) table->lines[i].tb_rank = 0;
}

// Gives a worker its own copy of the root. For the lead, source is the very table being filled, so
// the fields carried over are read before the line is rewritten.
void prepare_worker(SearchWorker* w, const Position* pos, const RootLineTable* source) {
    w->position = *pos;
    w->position.node_count = 0;
    w->tb_hits = 0;
    w->sel_depth = 0;
    w->null_verify_ply = 0;
    w->iteration_depth = 0;
    // Every search starts with a fresh poll countdown.
    w->poll_reset_pending.store(1, std::memory_order_relaxed);
    w->nodes_until_poll = 0;

    RootLineTable* t = w->root_lines;
    t->count = source->count;
    for (int i = 0; i < source->count; ++i) {
        RootLine* line = &t->lines[i];
        const RootLine* from = &source->lines[i];
        Move first = from->pv[0];
        int rank = from->tb_rank, tb_score = from->tb_score;
        line->pv_size = 1;
        line->score = -SCORE_INFINITE;
        line->last_iteration_score = -SCORE_INFINITE;
        line->sel_depth = 0;
        line->tb_rank = rank;
        line->tb_score = tb_score;
        line->pv[0] = first;
    }

    const PlyRecord* root = pos->current_record;
    // Copies the root and the k records before it, k being the reversible plies held within 7 to
    // 99: 20 plies copy 21 records, 3 plies copy 8. The minimum keeps records behind the root for
    // look-backs such as rec - 6 in score_quiet_moves, and needs seven readable records before the
    // caller's root.
    int k = root->reversible_plies > 7 ? root->reversible_plies : 7;
    if (k > 99) k = 99;
    for (int i = 0; i <= k; ++i) copy_record_head(&w->stack_base[i], root - k + i);
    // The struct copy above still points into the caller's records; from here on the worker uses
    // its own stack.
    w->position.current_record = &w->stack_base[k];
    // The picker starts a node's move list at the previous record's list_end, so this places the
    // root's list at the start of the worker's buffer.
    w->stack_base[k - 1].list_end = w->move_buffer;
    refresh_check_info(&w->position);
}

void set_base_contempt(int us) {
    const SearchSettings settings = search_settings();
    // The setting is in hundredths of PAWN_SCORE_UNIT: 50 gives half a unit, truncated to an
    // integer.
    base_contempt = settings.contempt * PAWN_SCORE_UNIT / 100;
    // In analysis the sign is tied to a colour instead of the side to move: in White mode a value
    // of 20 stays 20 with White to move and becomes -20 with Black to move.
    if (go_limits.infinite || settings.analysis_mode) {
        const AnalysisContempt mode = settings.analysis_contempt;
        if (mode == ANALYSIS_CONTEMPT_OFF)
            base_contempt = 0;
        else if (mode == ANALYSIS_CONTEMPT_WHITE && us == BLACK)
            base_contempt = -base_contempt;
        else if (mode == ANALYSIS_CONTEMPT_BLACK && us == WHITE)
            base_contempt = -base_contempt;
    }
}

// The move played and, where the line has none, a reply to ponder on from
// the hash table.
void report_move_played(SearchWorker* lead, RootLine* best) {
    Position* pos = &lead->position;
    // The line may belong to another worker, but it starts from the same root, so it can be played
    // on the lead's position.
    if (best->pv_size <= 1 && best->pv[0] != 0) {
        Move m = best->pv[0];
        make_move(pos, m, move_gives_check(pos, pos->current_record, m));
        std::uint8_t found = 0;
        HashEntry* e = lookup_hash_cluster(hash_table_key(pos), &found);
        if (found) {
            Move reply = hash_load(e->move16);
            // A hash entry can stem from a different position, so its move is tested on the board
            // before it is offered as a reply.
            if (reply != 0 && move_is_pseudo_legal(pos, reply) && move_is_legal(pos, reply)) {
                best->pv[1] = reply;
                best->pv_size = 2;
            }
        }
        unmake_move(pos, m);
    }
    report_best_move(best->pv, best->pv_size, pos->chess960 != 0);
}

}  // namespace

// Adds up (score - lowest score + 14) * depth per distinct move, then picks a worker whose move
// has the largest total. With scores 30, 10, 20, moves A, B, B and depths 10, 12, 11, A gets 34 *
// 10 = 340 and B gets 14 * 12 + 24 * 11 = 432, so worker 1 wins. Ties keep the lower index. count
// must be from 1 to MAX_WORKERS.
int vote_best_worker(const int* scores, const Move* moves, const int* depths, int count) {
    Move distinct[MAX_WORKERS];
    std::int64_t totals[MAX_WORKERS];
    int slot_of[MAX_WORKERS];
    int distinct_count = 0;
    int min_score = scores[0];
    for (int i = 1; i < count; ++i)
        if (scores[i] < min_score) min_score = scores[i];
    for (int i = 0; i < count; ++i) {
        int slot = 0;
        while (slot < distinct_count && distinct[slot] != moves[i]) ++slot;
        if (slot == distinct_count) {
            distinct[distinct_count] = moves[i];
            totals[distinct_count++] = 0;
        }
        slot_of[i] = slot;
        // The 14 gives even the lowest-scoring worker a say, weighted by its depth.
        totals[slot] += static_cast<std::int32_t>((scores[i] - min_score + 14) * depths[i]);
    }
    int best = 0;
    for (int w = 1; w < count; ++w) {
        int bs = scores[best];
        int ws = scores[w];
        // Once the current choice is a decided win or loss, votes no longer count and only a
        // higher score replaces it. Below, a winning score takes over whatever the votes, and a
        // losing one cannot win by votes.
        if ((bs < 0 ? -bs : bs) >= TB_BOUND) {
            if (ws > bs) best = w;
        } else if (ws >= TB_BOUND) {
            best = w;
        } else if (ws > -TB_BOUND && totals[slot_of[w]] > totals[slot_of[best]]) {
            best = w;
        }
    }
    return best;
}

void launch_search(Position* position, bool ponder, Move book_move) {
    // Waits out a search still running, since the flags, tables and positions written below are
    // shared with it.
    if (worker_pool.searching.load(std::memory_order_relaxed)) await_worker_done(worker_pool.workers[0]);
    worker_pool.stop_on_ponderhit.store(0, std::memory_order_relaxed);
    worker_pool.stop_requested.exchange(0);
    worker_pool.increase_depth.exchange(1);
    worker_pool.pondering.exchange(ponder ? 1 : 0);
    clock_limits_armed.store(0, std::memory_order_relaxed);

    SearchWorker* lead = worker_pool.workers[0];
    RootLineTable* table = lead->root_lines;
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal_moves(position, list);
    table->count = 0;
    for (ScoredMove* p = list; p < end; ++p) {
        // An empty searchmoves list keeps every legal move.
        bool keep = go_limits.searchmove_count == 0;
        for (int i = 0; !keep && i < go_limits.searchmove_count; ++i) keep = go_limits.searchmoves[i] == p->move;
        if (!keep) continue;
        RootLine* line = &table->lines[table->count++];
        line->pv[0] = p->move;
        line->tb_rank = 0;
        line->tb_score = 0;
    }

    // Must come before the ranking, which reads these limits and may then set tb_probe_limit to 0.
    set_tablebase_limits();
    rank_root_lines(position, table);
    book_move_to_play = book_move;

    for (int i = 0; i < worker_pool.count; ++i) prepare_worker(worker_pool.workers[i], position, table);
    // Follows the loop because prepare_worker zeroes tb_hits; the ranked root moves count as one
    // hit each.
    if (tb_root_ranked) lead->tb_hits = static_cast<std::uint64_t>(table->count);

    // Set before the signal, so that a launch right after this one finds the search running and
    // waits.
    worker_pool.searching.store(1, std::memory_order_relaxed);
    signal_worker(lead, WORKER_ACTION_SEARCH);
}

void lead_worker_search() {
    SearchWorker* lead = worker_pool.workers[0];
    Position* pos = &lead->position;
    RootLineTable* table = lead->root_lines;
    const int us = pos->side_to_move;

    plan_move_time(us, pos->game_ply);
    advance_hash_generation();
    report_search_start();
    set_base_contempt(us);

    bool book_move = false;
    const Move m = book_move_to_play;
    for (int i = 0; m != 0 && i < table->count; ++i)
        if (table->lines[i].pv[0] == m) {
            RootLine kept = table->lines[i];
            table->lines[i] = table->lines[0];
            table->lines[0] = kept;
            book_move = true;
            break;
        }
    const bool searched = !book_move && table->count > 0;
    if (searched) {
        for (int i = 0; i < worker_pool.count; ++i)
            worker_pool.workers[i]->best_move_switches.store(0, std::memory_order_relaxed);
        for (int i = 1; i < worker_pool.count; ++i) signal_worker(worker_pool.workers[i], WORKER_ACTION_SEARCH);
        run_iterative_deepening(lead);
    }

    worker_pool.search_mutex.lock();
    // UCI allows no bestmove while pondering or in an infinite search until the GUI ends it, so a
    // lead that finishes early sleeps here. The test and the sleeping flag share one hold of the
    // mutex, and the mutex is released before the wait.
    if (!stop_requested() && (worker_pool.pondering.load(std::memory_order_relaxed) || go_limits.infinite)) {
        worker_pool.sleeping.store(1, std::memory_order_relaxed);
        worker_pool.search_mutex.unlock();
        await_worker_signal(lead);
    } else {
        worker_pool.search_mutex.unlock();
    }
    // Tells the other workers to end as well; without it the wait below could last as long as
    // their own searches.
    worker_pool.stop_requested.exchange(1);

    if (table->count == 0) {
        table->count = 1;
        table->lines[0].pv[0] = 0;
        table->lines[0].pv_size = 1;
        table->lines[0].score = -SCORE_INFINITE;
        report_no_legal_move(pos->current_record->checkers ? -SCORE_MATE : 0);
    } else if (searched) {
        for (int i = 1; i < worker_pool.count; ++i) await_worker_done(worker_pool.workers[i]);
    }

    // Comes after the wait, so the node total is final. An increment of 5000 and 8000 nodes
    // searched lower the budget by 3000.
    if (go_limits.nodes_per_ms != 0)
        clock_plan.nodes_budget += static_cast<std::int64_t>(go_limits.inc[us]) - static_cast<std::int64_t>(total_nodes());

    SearchWorker* best = lead;
    // The vote is held only for a single line without a depth limit; in the other cases the lead's
    // own line is played.
    if (search_settings().multipv == 1 && !book_move && go_limits.depth == 0 && table->lines[0].pv[0] != 0) {
        int n = worker_pool.count;
        int scores[MAX_WORKERS];
        Move moves[MAX_WORKERS];
        int depths[MAX_WORKERS];
        for (int i = 0; i < n; ++i) {
            const RootLine* line0 = &worker_pool.workers[i]->root_lines->lines[0];
            scores[i] = line0->score;
            moves[i] = line0->pv[0];
            depths[i] = worker_pool.workers[i]->finished_depth;
        }
        best = worker_pool.workers[vote_best_worker(scores, moves, depths, n)];
    }
    RootLine* best_line = &best->root_lines->lines[0];
    lead_memo.last_search_score = book_move ? -SCORE_INFINITE : best_line->score;
    // The lead's reports showed its own line, so the winner's is printed before its move is
    // announced.
    if (best != lead) report_principal_lines(best, best->finished_depth, -SCORE_INFINITE, SCORE_INFINITE);
    report_move_played(lead, best_line);
}
