/*
 * Uses the stream's own recursive lock, so the holder's printf calls do not block themselves.
 */
#include "system/output.h"

#include <cstdio>

void lock_output() { flockfile(stdout); }

void unlock_output() { funlockfile(stdout); }
