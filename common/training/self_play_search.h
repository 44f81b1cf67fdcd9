// The engine's own search run in this process, as the position generator
// (tools/generate_positions.cpp) plays its games: one thread, no contempt,
// and in classical mode no network file at all, since the hand-written
// evaluation needs none.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "board/position.h"
#include "frontend/go_command.h"
#include "frontend/options.h"
#include "frontend/pending_settings.h"
#include "search/limits.h"
#include "search/worker.h"
#include "system/clock.h"

namespace training {

struct EngineSetup {
    int hash_mb = 16;
    std::string eval = "classical";  // `Use NNUE`: classical, hybrid or pure
    std::string eval_file;           // empty: the engine's default network
    std::string syzygy;              // tablebase folders, or empty
};

namespace detail {
inline bool& engine_reads_network() {
    static bool reads = true;
    return reads;
}
}  // namespace detail

// The pending settings carried out; the network file is read only where
// the evaluation uses a network.
inline void apply_engine_settings() {
    if (detail::engine_reads_network())
        apply_pending_settings();
    else
        apply_pending_settings_without_network();
}

// The worker pool and the options, once per process, after the tables
// (init_engine_tables).
inline void start_engine(const EngineSetup& s) {
    create_worker_pool();
    init_option_table();
    request_new_game_reset();
    set_option("Hash", std::to_string(s.hash_mb).c_str());
    set_option("Threads", "1");
    set_option("Contempt", "0");
    set_option("Use NNUE", s.eval.c_str());
    if (!s.eval_file.empty()) set_option("EvalFile", s.eval_file.c_str());
    if (!s.syzygy.empty()) set_option("SyzygyPath", s.syzygy.c_str());
    detail::engine_reads_network() = s.eval != "classical";
    apply_engine_settings();
}

// Cleared tables, so that a game does not depend on the ones before it.
inline void new_game_tables() {
    request_new_game_reset();
    apply_engine_settings();
}

struct SearchResult {
    Move move;
    int score;
};

// A search of `pos` (whose records hold the plies before it that the search
// may read) to `depth`, or of `nodes` nodes when that is positive, with
// `lines` principal lines. The root line table stays for the caller.
inline SearchResult search_position(Position* pos, int depth, long long nodes, int lines = 1) {
    std::memset(&go_limits, 0, sizeof go_limits);
    if (nodes > 0)
        go_limits.nodes = static_cast<std::uint64_t>(nodes);
    else
        go_limits.depth = depth;
    go_limits.start_time = current_time_ms();
    if (lines != 1) set_option("MultiPV", std::to_string(lines).c_str());
    start_search(pos, false);
    await_worker_done(worker_pool.workers[0]);
    if (lines != 1) set_option("MultiPV", "1");
    const RootLine& line = worker_pool.workers[0]->root_lines->lines[0];
    return {line.pv[0], line.score};
}

// After a search of `width` lines: how many of the table's first lines are
// candidates for an opening move, namely those among the first `width` that
// score within `margin` (internal units) of the best. The table holds every
// root move; the ones past the searched lines keep scores of earlier
// iterations and are never candidates.
inline int best_line_candidates(const RootLineTable& table, int width, int margin) {
    const int limit = std::min(width, table.count);
    int n = 1;
    while (n < limit && table.lines[n].pv_size > 0 && table.lines[n].score >= table.lines[0].score - margin) ++n;
    return n;
}

// The lead worker's table after search_position.
inline const RootLineTable& searched_root_lines() { return *worker_pool.workers[0]->root_lines; }

}  // namespace training
