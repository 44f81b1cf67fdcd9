// Entry point of every Korvel program: start-up, the command loop, shutdown.
#include <csignal>

#include "frontend/command_loop.h"
#include "frontend/identification.h"
#include "frontend/options.h"
#include "search/new_game.h"
#include "search/transposition_table.h"
#include "search/worker.h"

int main(int argc, char** argv) {
    // A user interface that goes away must not kill us in the middle of a
    // write; the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    print_identification(false);

    create_worker_pool();
    init_option_table();
    reset_search_memory();

    run_command_loop(argc, argv);

    destroy_worker_pool();
    free_option_texts();
    release_hash_table();

    return 0;
}
