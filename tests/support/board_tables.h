// Start-up tables, filled once per test process as the program does at
// start-up: the board's (piece-square scores, attack and slider tables, hash
// keys), and with them, where a test evaluates, the hand-written
// evaluation's.
#pragma once

#include <mutex>

#include "board/start_up.h"
#include "evaluation/start_up.h"

namespace korvel_test {

inline void init_board_tables_once() {
    static std::once_flag once;
    std::call_once(once, [] { init_board_tables(); });
}

inline void init_engine_tables_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_board_tables_once();
        init_evaluation_tables();
    });
}

}  // namespace korvel_test
