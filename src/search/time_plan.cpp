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

// The time the plan shares out: the clock, plus INCREMENTS_AHEAD increments
// less OVERHEADS_AHEAD move overheads when the rest of the game is on this
// clock; with moves to go (at most MOVES_TO_GO_LIMIT), plus an increment for
// each but the last, less an overhead for each and EXTRA_OVERHEADS more;
// scaled by Slow Mover, a percentage.
constexpr std::int64_t INCREMENTS_AHEAD = 49;
constexpr std::int64_t OVERHEADS_AHEAD = 52;
constexpr std::int64_t MOVES_TO_GO_LIMIT = 50;
constexpr std::int64_t EXTRA_OVERHEADS = 2;
constexpr std::int64_t SLOW_MOVER_UNIT = 100;
// The optimum's share of that time (the curves of the game ply and of the
// moves to go in plan_move_time_with) is at most this share of the clock.
constexpr double SUDDEN_DEATH_CLOCK_SHARE = 0.2;
constexpr double MOVES_TO_GO_CLOCK_SHARE = 0.8;
// The maximum: up to this many times the optimum, and at most this share of
// the clock less one move overhead.
constexpr double SUDDEN_DEATH_MAX_SCALE_LIMIT = 7.0;
constexpr double MOVES_TO_GO_MAX_SCALE_LIMIT = 6.3;
constexpr double MAXIMUM_CLOCK_SHARE = 0.8;
// The network's tempo: UNTIMED_NETWORK_TEMPO (time_plan.h) without a clock; with one, from
// the search's strength (the curve below), NETWORK_TEMPO_MIN up to a strength
// of WEAK_SEARCH_STRENGTH, at most NETWORK_TEMPO_MAX.
constexpr int NETWORK_TEMPO_MIN = 18;
constexpr int NETWORK_TEMPO_MAX = 30;
constexpr int WEAK_SEARCH_STRENGTH = 167;
// With Ponder on, the optimum grows by its own share 1 / PONDER_BONUS_DIVISOR.
constexpr std::int32_t PONDER_BONUS_DIVISOR = 4;
// A clock search stops this many milliseconds before the maximum.
constexpr std::int64_t MAXIMUM_MARGIN_MS = 10;
// Nodes between two limit checks of a worker, without a node limit; with
// one, its share 1 / POLL_INTERVAL_NODES, at most this many.
constexpr int POLL_INTERVAL_NODES = 1024;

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
    // The shares of the time left that the optimum and the maximum take are
    // curves fitted to games, over the game ply or the moves to go.
    if (mtg == 0) {
        left = std::max<std::int64_t>(1, time + INCREMENTS_AHEAD * inc - OVERHEADS_AHEAD * overhead) *
               in.slow_mover / SLOW_MOVER_UNIT;
        opt_scale = std::fmin(0.0084 + 0.0042 * std::sqrt(ply + 3.0),
                              SUDDEN_DEATH_CLOCK_SHARE * time / static_cast<double>(left));
        max_scale = std::fmin(SUDDEN_DEATH_MAX_SCALE_LIMIT, 4.0 + ply / 12.0);
    } else {
        if (mtg > MOVES_TO_GO_LIMIT) mtg = MOVES_TO_GO_LIMIT;
        left = std::max<std::int64_t>(1, time + (mtg - 1) * inc - (mtg + EXTRA_OVERHEADS) * overhead) *
               in.slow_mover / SLOW_MOVER_UNIT;
        opt_scale = std::fmin((0.8 + ply / 120.0) / mtg, MOVES_TO_GO_CLOCK_SHARE * time / static_cast<double>(left));
        max_scale = std::fmin(MOVES_TO_GO_MAX_SCALE_LIMIT, 1.5 + 0.11 * mtg);
    }
    // left may be 0 after the slow-mover scaling; the quotient is then
    // infinite (or NaN for an empty clock, which fmin skips) and the optimum
    // is 0.
    const std::int32_t optimum = saturate_plan_value(opt_scale * static_cast<double>(left));
    clock_plan.optimum = optimum;
    clock_plan.maximum = saturate_plan_value(std::fmin(MAXIMUM_CLOCK_SHARE * time - overhead, max_scale * optimum));

    if (!search_is_timed(limits)) {
        clock_plan.network_tempo = UNTIMED_NETWORK_TEMPO;
    } else {
        // The strength grows with the log of the time all workers get; the
        // tempo rises with it along a line fitted to games.
        std::int64_t x = static_cast<std::int64_t>(optimum) * in.workers / 10;
        if (x < 1) x = 1;
        int strength = static_cast<int>(std::log(static_cast<double>(x)) * 60.0);
        if (strength <= WEAK_SEARCH_STRENGTH)
            clock_plan.network_tempo = NETWORK_TEMPO_MIN;
        else {
            int t = (strength + 264) / 24;
            clock_plan.network_tempo = t < NETWORK_TEMPO_MAX ? t : NETWORK_TEMPO_MAX;
        }
    }
    if (in.ponder)
        clock_plan.optimum = saturate_int32(static_cast<std::int64_t>(optimum) + optimum / PONDER_BONUS_DIVISOR);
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
    if (armed && search_is_timed(limits) && elapsed > static_cast<std::int64_t>(clock_plan.maximum) - MAXIMUM_MARGIN_MS)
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
            worker->nodes_until_poll = POLL_INTERVAL_NODES - 1;
            return;
        }
        std::uint64_t n = go_limits.nodes / POLL_INTERVAL_NODES;
        worker->nodes_until_poll = static_cast<int>(n < POLL_INTERVAL_NODES ? n : POLL_INTERVAL_NODES) - 1;
    } else {
        worker->nodes_until_poll -= 1;
    }
    if (worker->nodes_until_poll <= 0) {
        for (int i = 0; i < worker_pool.count; ++i)
            worker_pool.workers[i]->poll_reset_pending.store(1, std::memory_order_relaxed);
        poll_search_limits();
    }
}
