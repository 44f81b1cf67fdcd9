// Keeps a block of lines on standard output whole: every formatted write
// takes the same stream lock, so a thread printing one line waits until the
// holder of the lock has written its whole block.
#pragma once

void lock_output();
void unlock_output();
