// Limits of the current `go`, the root-line records and the lead worker's
// memory between searches.
#pragma once

#include <cstdint>

#include "board/position.h"

constexpr int MAX_ROOT_LINES = 256;
constexpr int ROOT_PV_CAPACITY = 246;  // PLY_LIMIT moves

struct GoLimits {
    std::int32_t time[2];
    std::int32_t inc[2];
    std::int32_t nodes_per_ms;
    std::int32_t movestogo;
    std::int32_t depth;
    std::int32_t movetime;
    std::int32_t mate;
    std::uint8_t infinite;
    std::uint8_t clock_named;  // the go command named wtime, btime, winc or binc
    std::uint64_t nodes;
    std::int64_t start_time;
    std::int32_t searchmove_count;
    Move searchmoves[MAX_ROOT_LINES];
};

struct RootLine {
    int pv_size;
    int score;
    int last_iteration_score;
    int sel_depth;
    int tb_rank;
    int tb_score;
    Move pv[ROOT_PV_CAPACITY];
};

struct RootLineTable {
    int count;
    RootLine lines[MAX_ROOT_LINES];
};

// Iterations back whose score the clock decision compares with.
constexpr int RECENT_SCORES = 4;

struct LeadMemo {
    double last_time_factor;
    int last_search_score;
    int recent_scores[RECENT_SCORES];  // a ring, by iteration
};

// Whether the search runs under a clock: the go command named a clock or an
// increment (a clock of 0 is one that has run out, as a GUI sends it), or a
// clock was set directly. An infinite search never is: it ends on stop, or
// on its nodes, movetime or mate limit, whatever the clocks say.
inline bool search_is_timed(const GoLimits& limits) {
    return !limits.infinite && (limits.clock_named || limits.time[0] != 0 || limits.time[1] != 0);
}

extern GoLimits go_limits;
extern LeadMemo lead_memo;
extern int base_contempt;

// Tablebase limits of the current search, written by launch_search.
extern int tb_probe_limit;
extern int tb_dtm_limit;
extern int tb_probe_depth;
extern std::uint8_t tb_use_rule50;
extern std::uint8_t tb_root_ranked;

