#include "search/time_plan.h"

#include <algorithm>
#include <cmath>

#include "search/limits.h"
#include "search/settings.h"
#include "search/worker.h"
#include "system/clock.h"
#include "system/decimal.h"

ClockPlan clock_plan;
std::atomic<std::uint8_t> clock_limits_armed;

std::int64_t search_elapsed() {
    if (go_limits.nodes_per_ms != 0) return static_cast<std::int64_t>(total_nodes());
    return current_time_ms() - clock_plan.start_time;
}

namespace {

// A double to int32, truncated toward zero and saturated; NaN becomes 0.
std::int32_t saturate_plan_value(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

// The plan is computed in 64 bits and saturated into its 32-bit fields, and a
// negative clock or increment counts as none, so that any clock a GUI sends
// gives a finite optimum and maximum.
void plan_move_time_with(int us, int game_ply, const ClockPlanSettings& in) {
    GoLimits& limits = go_limits;
    if (in.nodestime != 0) {
        if (clock_plan.nodes_budget == 0)
            clock_plan.nodes_budget = static_cast<std::int64_t>(limits.time[us]) * in.nodestime;
        limits.time[us] = saturate_int32(clock_plan.nodes_budget);
        limits.nodes_per_ms = in.nodestime;
        limits.inc[us] = saturate_int32(static_cast<std::int64_t>(limits.inc[us]) * in.nodestime);
    }
    clock_plan.start_time = limits.start_time;
    // The clock stays as given in go_limits: a negative one still counts as a
    // clock for the limit check, which then stops the search at once.
    const std::int64_t time = limits.time[us] > 0 ? limits.time[us] : 0;
    const std::int64_t inc = limits.inc[us] > 0 ? limits.inc[us] : 0;
    const std::int64_t overhead = in.move_overhead;
    std::int64_t mtg = limits.movestogo;
    double ply = game_ply;
    std::int64_t left;
    double opt_scale, max_scale;
    if (mtg == 0) {
        left = std::max<std::int64_t>(1, time + 49 * inc - 52 * overhead) * in.slow_mover / 100;
        opt_scale = std::fmin(0.0084 + 0.0042 * std::sqrt(ply + 3.0), 0.2 * time / static_cast<double>(left));
        max_scale = std::fmin(7.0, 4.0 + ply / 12.0);
    } else {
        if (mtg > 50) mtg = 50;
        left = std::max<std::int64_t>(1, time + (mtg - 1) * inc - (mtg + 2) * overhead) * in.slow_mover / 100;
        opt_scale = std::fmin((0.8 + ply / 120.0) / mtg, 0.8 * time / static_cast<double>(left));
        max_scale = std::fmin(6.3, 1.5 + 0.11 * mtg);
    }
    // left may be 0 after the slow-mover scaling; the quotient is then
    // infinite (or NaN for an empty clock, which fmin skips) and the optimum
    // is 0.
    const std::int32_t optimum = saturate_plan_value(opt_scale * static_cast<double>(left));
    clock_plan.optimum = optimum;
    clock_plan.maximum = saturate_plan_value(std::fmin(0.8 * time - overhead, max_scale * optimum));

    if (!search_is_timed(limits)) {
        clock_plan.network_tempo = 28;
    } else {
        std::int64_t x = static_cast<std::int64_t>(optimum) * in.workers / 10;
        if (x < 1) x = 1;
        int strength = static_cast<int>(std::log(static_cast<double>(x)) * 60.0);
        if (strength <= 167)
            clock_plan.network_tempo = 18;
        else {
            int t = (strength + 264) / 24;
            clock_plan.network_tempo = t < 30 ? t : 30;
        }
    }
    if (in.ponder) clock_plan.optimum = saturate_int32(static_cast<std::int64_t>(optimum) + optimum / 4);
}

void plan_move_time(int us, int game_ply) {
    const SearchSettings settings = search_settings();
    ClockPlanSettings in;
    in.move_overhead = settings.move_overhead;
    in.slow_mover = settings.slow_mover;
    in.nodestime = settings.nodestime;
    in.ponder = settings.ponder;
    in.workers = worker_pool.count;
    plan_move_time_with(us, game_ply, in);
}

static inline void raise_stop() { worker_pool.stop_requested.exchange(1); }

void poll_search_limits() {
    std::int64_t elapsed = search_elapsed();
    if (worker_pool.pondering.load(std::memory_order_relaxed)) return;
    const GoLimits& limits = go_limits;
    // The clock and the move time stop a search only once a first iteration
    // has produced a searched move to play.
    bool armed = clock_limits_armed.load(std::memory_order_relaxed) != 0;
    if (armed && search_is_timed(limits) && elapsed > static_cast<std::int64_t>(clock_plan.maximum) - 10)
        raise_stop();
    else if (armed && limits.movetime != 0 && elapsed >= limits.movetime)
        raise_stop();
    else if (limits.nodes != 0 && total_nodes() >= limits.nodes)
        raise_stop();
}

void count_down_to_poll(SearchWorker* worker) {
    if (worker->poll_reset_pending.load(std::memory_order_relaxed)) {
        worker->poll_reset_pending.store(0, std::memory_order_relaxed);
        if (go_limits.nodes == 0) {
            worker->nodes_until_poll = 1023;
            return;
        }
        std::uint64_t n = go_limits.nodes / 1024;
        worker->nodes_until_poll = static_cast<int>(n < 1024 ? n : 1024) - 1;
    } else {
        worker->nodes_until_poll -= 1;
    }
    if (worker->nodes_until_poll <= 0) {
        for (int i = 0; i < worker_pool.count; ++i)
            worker_pool.workers[i]->poll_reset_pending.store(1, std::memory_order_relaxed);
        poll_search_limits();
    }
}
