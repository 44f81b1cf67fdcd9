// Entry point of every Korvel program: start-up, the command loop, shutdown.
#include <csignal>

#include "frontend/command_loop.h"
#include "frontend/identification.h"

int main(int argc, char** argv) {
    // A user interface that goes away must not kill us in the middle of a
    // write; the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    print_identification(false);

    run_command_loop(argc, argv);

    return 0;
}
