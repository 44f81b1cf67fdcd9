/*
 * Flushes both streams by hand, because _Exit does not promise to write out buffered text.
 */
#include "system/fatal.h"

#include <cstdio>
#include <cstdlib>

void fatal_exit() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}
