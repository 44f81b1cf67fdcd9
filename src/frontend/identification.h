// The two texts that identify a build: the identification line (at start-up
// and inside the uci reply) and the compiler block of the `compiler` command.
#pragma once

// Writes the identification line and flushes standard output. Inside the uci
// reply (to_uci) the line is followed by the author line.
void print_identification(bool to_uci);

// Writes the compiler block to standard output (the caller flushes).
void print_compiler_block();
