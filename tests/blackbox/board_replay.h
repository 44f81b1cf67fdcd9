// The test process's own board, to check the moves the engine plays.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"
#include "frontend/uci_text.h"
#include "support/board_tables.h"

namespace korvel_test {

// True when every move of `moves` is legal in turn from `fen` (Chess960
// castling texts when chess960 is set); otherwise *illegal, when given, is
// the first move that is not.
inline bool legal_line(const std::string& fen, const std::vector<std::string>& moves, bool chess960 = false,
                       std::string* illegal = nullptr) {
    init_board_tables_once();
    std::vector<PlyRecord> records(moves.size() + 8);
    Position pos{};
    pos.current_record = &records[0];
    set_position(&pos, fen.c_str(), chess960 ? 1 : 0);
    for (const std::string& text : moves) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
        Move m = parse_move(&pos, buffer);
        if (m == 0) {
            if (illegal) *illegal = text;
            return false;
        }
        make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
    }
    return true;
}

}  // namespace korvel_test
