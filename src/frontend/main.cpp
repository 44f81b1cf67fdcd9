// Entry point of every Korvel program: start-up, the command loop, shutdown.
#include <csignal>
#include <cstdio>

#include "evaluation/network/network.h"
#include "evaluation/start_up.h"
#include "frontend/book.h"
#include "frontend/command_loop.h"
#include "frontend/identification.h"
#include "frontend/options.h"
#include "frontend/pending_settings.h"
#include "search/transposition_table.h"
#include "search/worker.h"
#include "system/fatal.h"
#include "tablebases/tablebases.h"

int main(int argc, char** argv) {
    // A user interface that goes away must not kill us in the middle of a
    // write; the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    // The user interface sees who we are before any table is built.
    print_identification(false);

    // Read-only tables, complete before the first worker thread exists.
    if (!init_engine_tables()) {
        std::fprintf(stderr, "Slider table constants are inconsistent\n");
        fatal_exit();
    }

    create_worker_pool();
    init_option_table();
    request_new_game_reset();  // no hash table yet: the reset stays pending

    run_command_loop(argc, argv);

    // The workers are gone before anything they read is released.
    destroy_worker_pool();
    tb_shutdown();
    free_option_texts();
    release_hash_table();
    books_release();
    nnue_release_network();

    return 0;
}
