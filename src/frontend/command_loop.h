// The UCI command loop: the engine's only reader of commands.
#pragma once

// Runs from start-up to shutdown on the main thread. With command-line
// arguments (argc > 1) they are joined with blanks into one command that
// runs once; otherwise commands are read from standard input until `quit`
// or the end of input. Returns once no search is running any more.
void run_command_loop(int argc, char** argv);
