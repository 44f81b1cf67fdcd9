// Ending the process after a fatal error.
#pragma once

// Flushes standard output and standard error and ends the process with exit
// code 1 at once. Static destructors and exit handlers do not run: worker
// threads may still be alive and must not see the pool or the tables being
// torn down under them, and a lock held by the caller cannot deadlock the exit.
[[noreturn]] void fatal_exit();
