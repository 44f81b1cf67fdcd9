/*
 * Joins seconds and nanoseconds into milliseconds, dropping the fraction: 2 s and 1,999,999 ns
 * give 2001.
 */
#include "system/clock.h"

#include <time.h>

std::int64_t current_time_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
