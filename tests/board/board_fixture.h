// Shared set-up of the board tests: start-up tables and a small context
// (record array and move buffer) on which positions are set.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "board/position.h"
#include "frontend/board_reports.h"
#include "frontend/uci_text.h"
#include "support/board_tables.h"

namespace board_test {

inline void init_tables_once() { korvel_test::init_board_tables_once(); }

// A position with its own records (root at record 100, like a command
// context) and move buffer.
struct Board {
    static constexpr int RECORDS = 260;
    static constexpr int MOVES = 24 * MAX_MOVES;

    PlyRecord* records;
    std::vector<ScoredMove> moves;
    Position pos{};
    char refusal[POSITION_REFUSAL_BYTES] = {};

    Board() : records(static_cast<PlyRecord*>(::operator new(sizeof(PlyRecord) * RECORDS, std::align_val_t(64)))), moves(MOVES) {
        init_tables_once();
        std::memset(static_cast<void*>(records), 0, sizeof(PlyRecord) * RECORDS);
    }
    ~Board() { ::operator delete(records, std::align_val_t(64)); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    Position* set(const std::string& fen, bool chess960 = false) {
        pos.current_record = records + POSITION_ROOT_RECORD;
        set_position(&pos, fen.c_str(), chess960);
        (pos.current_record - 1)->list_end = moves.data();
        return &pos;
    }
    // The `position` command on this context; `refusal` holds why it was
    // refused (empty when the position may be used).
    Position* command(const std::string& args, bool chess960 = false) {
        std::vector<char> text(args.begin(), args.end());
        text.push_back(0);
        position_command_on(&pos, records, moves.data(), text.data(), chess960, refusal);
        return &pos;
    }
    std::string fen() const {
        char buffer[128];
        position_to_fen(&pos, buffer);
        return buffer;
    }
    std::vector<Move> legal() {
        ScoredMove list[MAX_MOVES];
        ScoredMove* end = generate_legal_moves(&pos, list);
        std::vector<Move> out;
        for (ScoredMove* p = list; p != end; ++p) out.push_back(p->move);
        return out;
    }
    void play(const std::string& text) {
        std::vector<char> t(text.begin(), text.end());
        t.push_back(0);
        Move m = parse_move(&pos, t.data());
        ASSERT_NE(m, MOVE_NONE) << text;
        make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
    }
};

inline std::string move_text(Move m, bool chess960 = false) {
    char buffer[8];
    return format_move(buffer, m, chess960);
}

}  // namespace board_test
