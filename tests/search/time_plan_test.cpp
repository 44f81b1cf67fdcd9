#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "search/limits.h"
#include "search/time_plan.h"
#include "support/time_plan_table.h"

namespace {

struct PlanCase {
    const char* name;
    int time, inc, movestogo, overhead, slow, ponder, workers, game_ply;
    int optimum, maximum, tempo;
};

ClockPlanSettings inputs_of(const PlanCase& c) {
    ClockPlanSettings in;
    in.move_overhead = c.overhead;
    in.slow_mover = c.slow;
    in.nodestime = 0;
    in.ponder = c.ponder;
    in.workers = c.workers;
    return in;
}

}  // namespace

TEST(ClockPlanTest, PlannedTimes) {
    // 5.9 x 1191 = 7026.9; a movestogo above 50 counts as 50.
    const PlanCase cases[] = {
        {"sudden death", 60000, 0, 0, 10, 100, 0, 1, 0, 932, 3728, 22},
        {"forty moves", 60000, 0, 40, 10, 100, 0, 1, 0, 1191, 7026, 22},
        {"ponder bonus", 60000, 0, 0, 10, 100, 1, 1, 0, 1165, 3728, 22},
        {"moves to go capped", 60000, 0, 80, 10, 100, 0, 1, 0, 0, 0, 0},
    };
    for (const PlanCase& c : cases) {
        std::memset(&go_limits, 0, sizeof go_limits);
        go_limits.time[0] = c.time;
        go_limits.inc[0] = c.inc;
        go_limits.movestogo = c.movestogo;
        clock_plan = ClockPlan{};
        plan_move_time_with(0, c.game_ply, inputs_of(c));
        if (c.optimum == 0) {
            // Compare with the plan for exactly 50 moves to go.
            ClockPlan capped = clock_plan;
            go_limits.movestogo = 50;
            plan_move_time_with(0, c.game_ply, inputs_of(c));
            EXPECT_EQ(capped.optimum, clock_plan.optimum) << c.name;
            EXPECT_EQ(capped.maximum, clock_plan.maximum) << c.name;
            continue;
        }
        EXPECT_EQ(clock_plan.optimum, c.optimum) << c.name;
        EXPECT_EQ(clock_plan.maximum, c.maximum) << c.name;
        EXPECT_EQ(clock_plan.network_tempo, c.tempo) << c.name;
    }
}

TEST(ClockPlanTest, NetworkTempo) {
    std::memset(&go_limits, 0, sizeof go_limits);
    ClockPlanSettings in{10, 100, 0, 0, 1};
    plan_move_time_with(0, 0, in);
    EXPECT_EQ(clock_plan.network_tempo, 28);  // no clock

    // A one-second clock plans 7 ms: x is raised to 1, strength 0, tempo 18.
    go_limits.time[0] = 1000;
    plan_move_time_with(0, 0, in);
    EXPECT_EQ(clock_plan.optimum, 7);
    EXPECT_EQ(clock_plan.network_tempo, 18);
}

// A clock or increment that go names makes the search timed even at 0 (a
// GUI sends 0 when the clock has run out): such a clock plans no time, and
// the network tempo is that of the shortest plan, not the untimed one.
TEST(ClockPlanTest, NamedZeroClockIsAnExhaustedOne) {
    std::memset(&go_limits, 0, sizeof go_limits);
    EXPECT_FALSE(search_is_timed(go_limits));
    go_limits.clock_named = 1;
    EXPECT_TRUE(search_is_timed(go_limits));
    go_limits.inc[0] = go_limits.inc[1] = 100;
    ClockPlanSettings in{10, 100, 0, 0, 1};
    plan_move_time_with(0, 0, in);
    EXPECT_EQ(clock_plan.optimum, 0);
    EXPECT_EQ(clock_plan.maximum, -10);  // 0.8 x 0 - 10: the first check stops the search
    EXPECT_EQ(clock_plan.network_tempo, 18);
    // A clock set without the flag still counts as one.
    std::memset(&go_limits, 0, sizeof go_limits);
    go_limits.time[1] = -5;
    EXPECT_TRUE(search_is_timed(go_limits));
}

// Under infinite the clocks a go names are not used: the search is untimed,
// with the untimed network tempo, whether the clocks ran out or not.
TEST(ClockPlanTest, InfiniteSearchIgnoresItsClocks) {
    const ClockPlanSettings in{10, 100, 0, 0, 1};
    for (const std::int32_t clock : {0, 300, 10000}) {
        std::memset(&go_limits, 0, sizeof go_limits);
        go_limits.clock_named = 1;
        go_limits.time[0] = go_limits.time[1] = clock;
        go_limits.inc[0] = go_limits.inc[1] = 100;
        go_limits.infinite = 1;
        EXPECT_FALSE(search_is_timed(go_limits)) << clock;
        plan_move_time_with(0, 0, in);
        EXPECT_EQ(clock_plan.network_tempo, 28) << clock;
    }
}

TEST(ClockPlanTest, OverheadLargerThanTheClock) {
    std::memset(&go_limits, 0, sizeof go_limits);
    go_limits.time[1] = 100;
    ClockPlanSettings in{5000, 100, 0, 0, 1};
    plan_move_time_with(1, 10, in);
    EXPECT_GE(clock_plan.optimum, 0);
    EXPECT_LE(clock_plan.maximum, 0);  // 0.8 x 100 - 5000: stop at the first check
}

TEST(ClockPlanTest, NodesAsTimeBudgetCarriesOver) {
    std::memset(&go_limits, 0, sizeof go_limits);
    go_limits.time[0] = 1000;
    go_limits.inc[0] = 10;
    clock_plan = ClockPlan{};
    ClockPlanSettings in{0, 100, 50, 0, 1};
    plan_move_time_with(0, 0, in);
    EXPECT_EQ(clock_plan.nodes_budget, 50000);
    EXPECT_EQ(go_limits.time[0], 50000);
    EXPECT_EQ(go_limits.inc[0], 500);
    EXPECT_EQ(go_limits.nodes_per_ms, 50);
    // The next search uses the budget, whatever the clock says.
    clock_plan.nodes_budget = 12345;
    go_limits.time[0] = 999999;
    plan_move_time_with(0, 2, in);
    EXPECT_EQ(go_limits.time[0], 12345);
}

// Clocks no game produces, and options at the ends of their ranges: every
// plan stays within the clock it was given (an empty one for a negative
// clock), so the limit check ends the search. More increment never plans
// less time.
TEST(ClockPlanTest, HostileClocksGiveFinitePlans) {
    struct Hostile {
        const char* name;
        int time, inc, movestogo, slow, ponder, nodestime;
        std::int64_t budget;  // nodes still available from earlier searches
    };
    const int MIN = INT32_MIN, MAX = INT32_MAX;
    const Hostile cases[] = {
        {"negative clock, ponder, slow mover 50", -5, 0, 0, 50, 1, 0, 0},
        {"negative clock, slow mover 10", -5, 0, 0, 10, 1, 0, 0},
        {"most negative clock and increment", MIN, MIN, 0, 50, 1, 0, 0},
        {"empty clock", 0, 0, 0, 50, 1, 0, 0},
        {"empty clock, increment", 0, 1000, 0, 1000, 1, 0, 0},
        {"huge clock and increment", MAX, MAX, 0, 1000, 1, 0, 0},
        {"huge clock, one move to go", MAX, MAX, 1, 1000, 1, 0, 0},
        {"one move to go", 1, 0, 1, 50, 1, 0, 0},
        {"negative moves to go", 500, MIN, MIN, 1000, 1, 0, 0},
        {"most moves to go", 800, MAX, MAX, 1000, 1, 0, 0},
        {"nodes as time, budget overspent", 10, 0, 0, 50, 1, 1, -20},
        {"nodes as time, budget far overspent", 10, 0, 0, 50, 1, 10000, -5000000000LL},
        {"nodes as time, clock beyond 32 bits", MAX, MAX, 0, 100, 1, 10000, 0},
        {"nodes as time, huge budget", 10, 0, 0, 100, 0, 1, 50000000000LL},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        ClockPlanSettings in{10, c.slow, c.nodestime, c.ponder, 512};
        auto plan = [&](int inc) {
            std::memset(&go_limits, 0, sizeof go_limits);
            go_limits.time[0] = c.time;
            go_limits.time[1] = 1000;
            go_limits.inc[0] = inc;
            go_limits.movestogo = c.movestogo;
            clock_plan = ClockPlan{};
            clock_plan.nodes_budget = c.budget;
            plan_move_time_with(0, 40, in);
            return clock_plan;
        };
        const ClockPlan p = plan(c.inc);
        // The clock the plan worked from: the node budget in nodes-as-time
        // mode, saturated to 32 bits.
        std::int64_t clock = c.time;
        if (c.nodestime != 0) {
            std::int64_t budget = c.budget != 0 ? c.budget : std::int64_t(c.time) * c.nodestime;
            clock = std::clamp<std::int64_t>(budget, MIN, MAX);
            EXPECT_EQ(go_limits.time[0], clock);
            EXPECT_EQ(go_limits.inc[0], std::clamp<std::int64_t>(std::int64_t(c.inc) * c.nodestime, MIN, MAX));
        }
        const double usable = clock > 0 ? static_cast<double>(clock) : 0.0;
        EXPECT_LE(p.maximum, 0.8 * usable);
        EXPECT_LE(p.optimum, usable);
        EXPECT_GE(p.network_tempo, 18);
        EXPECT_LE(p.network_tempo, 30);
        if (c.inc > 0 && c.nodestime == 0) {
            const ClockPlan without = plan(0);
            EXPECT_GE(p.optimum, without.optimum);
            EXPECT_GE(p.maximum, without.maximum);
        }
    }
}

// Every build plans the same times: this build's plans of a large table of
// realistic clocks equal those of the korvel-sse41 build, whose processor
// level has no fused multiply-add. A compiler that fuses a multiplication
// and an addition of the plan rounds once instead of twice, which moves some
// planned times by a millisecond.
TEST(ClockPlanTest, EveryBuildPlansLikeTheSse41Build) {
    const std::string program = std::string(KORVEL_BIN_DIR) + "/tests/time_plan_table_sse41";
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << program << " was not built";
    // Through the processor gate: a processor without SSE4.1 skips.
    std::vector<std::string> reference;
    std::FILE* pipe = ::popen(("'" KORVEL_BIN_DIR "/gate' sse41 '" + program + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        reference.push_back(line);
    }
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << (reference.empty() ? "" : reference[0]);
    ASSERT_EQ(status, 0) << program;

    const std::vector<std::string> own = korvel_test::time_plan_table();
    ASSERT_EQ(reference.size(), own.size());
    int differing = 0;
    for (std::size_t i = 0; i < own.size(); ++i)
        if (own[i] != reference[i] && ++differing <= 5)
            ADD_FAILURE() << KORVEL_BUILD_NAME << ": " << own[i] << "\nsse41: " << reference[i];
    EXPECT_EQ(differing, 0) << "of " << own.size() << " clocks";
}
