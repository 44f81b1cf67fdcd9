// The clock plan of a search and the limit checks made during it.
#pragma once

#include <atomic>
#include <cstdint>

struct SearchWorker;

// The tempo added to the network's scaled value in a search without a
// clock (go depth, nodes, movetime or infinite), as the position generator
// searches; the trainer predicts with it.
constexpr std::int32_t UNTIMED_NETWORK_TEMPO = 28;

// Once the search is this old (milliseconds), the lead reports its lines after
// every root line and aspiration failure, and the root move it is searching.
constexpr std::int64_t REPORT_DELAY_MS = 3000;

struct ClockPlan {
    std::int64_t start_time;
    std::int32_t optimum;
    std::int32_t maximum;
    std::int64_t nodes_budget;
    std::int32_t network_tempo;
};

extern ClockPlan clock_plan;

// Set once the lead has completed its first iteration: until then neither
// the clock nor the move time stops the search.
extern std::atomic<std::uint8_t> clock_limits_armed;

// What the plan takes from the search settings and the pool,
// gathered so that the plan can be computed (and tested) on its own.
struct ClockPlanSettings {
    int move_overhead;
    int slow_mover;
    int nodestime;
    int ponder;
    int workers;
};

// Fills clock_plan from go_limits for side `us` at `game_ply`; rewrites the
// clock of go_limits in nodes-as-time mode.
void plan_move_time(int us, int game_ply);
void plan_move_time_with(int us, int game_ply, const ClockPlanSettings& settings);

// Elapsed search time: total nodes in nodes-as-time mode, else milliseconds
// since the clock plan's start.
std::int64_t search_elapsed();

// Called when a worker's countdown runs out; raises stop_requested when a
// limit is reached.
void poll_search_limits();

// The countdown made near the start of every alpha-beta node of depth >= 1.
void count_down_to_poll(SearchWorker* worker);
