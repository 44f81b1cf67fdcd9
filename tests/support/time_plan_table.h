// A fixed table of realistic clocks and the time plan of each, one text line
// per clock, so that the plans of two builds can be compared line by line.
// The plan is double arithmetic; only a build whose compiler fuses
// multiplications and additions would plan differently.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "search/limits.h"
#include "search/time_plan.h"

namespace korvel_test {

constexpr int TIME_PLAN_TABLE_SIZE = 200000;

inline std::vector<std::string> time_plan_table() {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    auto below = [&state](std::uint64_t bound) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<int>((state * 0x2545F4914F6CDD1DULL >> 32) % bound);
    };
    std::vector<std::string> lines;
    lines.reserve(TIME_PLAN_TABLE_SIZE);
    for (int i = 0; i < TIME_PLAN_TABLE_SIZE; ++i) {
        // From bullet to classical clocks; increments in whole 10 ms steps.
        const int time = below(4) == 0 ? 100 + below(30000) : 1000 + below(5400000);
        const int inc = below(2) == 0 ? 0 : 10 * below(3001);
        const int movestogo = below(3) == 0 ? 1 + below(60) : 0;
        const int ply = below(300);
        ClockPlanSettings in;
        in.move_overhead = below(4) == 0 ? below(1001) : 10;
        in.slow_mover = below(4) == 0 ? 10 + below(991) : 100;
        in.nodestime = 0;
        in.ponder = below(2);
        in.workers = 1 + below(64);

        std::memset(&go_limits, 0, sizeof go_limits);
        const int us = i & 1;
        go_limits.time[us] = time;
        go_limits.time[us ^ 1] = time;
        go_limits.inc[us] = inc;
        go_limits.movestogo = movestogo;
        clock_plan = ClockPlan{};
        plan_move_time_with(us, ply, in);

        char line[200];
        std::snprintf(line, sizeof line,
                      "time %d inc %d movestogo %d ply %d overhead %d slow %d ponder %d workers %d: "
                      "optimum %d maximum %d tempo %d",
                      time, inc, movestogo, ply, in.move_overhead, in.slow_mover, in.ponder, in.workers,
                      clock_plan.optimum, clock_plan.maximum, clock_plan.network_tempo);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace korvel_test
