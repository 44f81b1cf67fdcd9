// Elapsed-time clock of the engine: milliseconds on a monotonic clock, so
// time differences never jump when the wall clock is changed.
#pragma once

#include <cstdint>

std::int64_t current_time_ms();
