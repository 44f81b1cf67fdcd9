// Start-up tables of the board (piece-square scores, attack and slider
// tables, hash keys), filled once per test process as the program does at
// start-up.
#pragma once

#include <mutex>

#include "board/position.h"

namespace korvel_test {

inline void init_board_tables_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_piece_square_scores();
        init_board_tables_for_build();
        init_zobrist_keys();
    });
}

}  // namespace korvel_test
