// Shared set-up of the board tests: start-up tables and a small context
// (record array and move buffer) on which positions are set.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/position.h"
#include "frontend/board_reports.h"
#include "frontend/uci_text.h"
#include "support/board_tables.h"
#include "support/own_board.h"

namespace board_test {

// A position with its own records (root at record 100, like a command
// context) and move buffer.
struct Board : korvel_test::OwnBoard {
    static constexpr int RECORDS = 260;
    static constexpr int MOVES = 24 * MAX_MOVES;

    char refusal[POSITION_REFUSAL_BYTES] = {};

    Board() : OwnBoard(RECORDS, POSITION_ROOT_RECORD, MOVES) {}

    // The `position` command on this context; `refusal` holds why it was
    // refused (empty when the position may be used).
    Position* command(const std::string& args, bool chess960 = false) {
        std::vector<char> text(args.begin(), args.end());
        text.push_back(0);
        position_command_on(&pos, records, moves.data(), text.data(), chess960, refusal);
        return &pos;
    }
};

inline std::string move_text(Move m, bool chess960 = false) {
    char buffer[8];
    return format_move(buffer, m, chess960);
}

}  // namespace board_test
