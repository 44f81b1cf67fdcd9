// A position with records and a move buffer of its own, as a command context
// holds one: positions are set on a root record, moves played on the records
// above it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/move_text.h"
#include "board/position.h"
#include "support/board_tables.h"

namespace korvel_test {

struct OwnBoard {
    const int record_count;
    const int root;             // the record a set position starts on
    PlyRecord* const records;   // zeroed
    std::vector<ScoredMove> moves;
    Position pos{};

    // With a move buffer, the record below the root points at it (so the
    // root must not be record 0).
    OwnBoard(int record_count, int root, int move_count)
        : record_count(record_count), root(root), records(new PlyRecord[record_count]()), moves(move_count) {
        init_board_tables_once();
        pos.current_record = records + root;
    }
    ~OwnBoard() { delete[] records; }
    OwnBoard(const OwnBoard&) = delete;
    OwnBoard& operator=(const OwnBoard&) = delete;

    Position* set(const std::string& fen, bool chess960 = false) {
        pos.current_record = records + root;
        set_position(&pos, fen.c_str(), chess960);
        if (!moves.empty()) (pos.current_record - 1)->list_end = moves.data();
        return &pos;
    }
    std::string fen() const {
        char buffer[128];
        position_to_fen(&pos, buffer);
        return buffer;
    }
    std::vector<Move> legal() const {
        ScoredMove list[MAX_MOVES];
        ScoredMove* end = generate_legal_moves(&pos, list);
        std::vector<Move> out;
        for (ScoredMove* p = list; p != end; ++p) out.push_back(p->move);
        return out;
    }
    void play(Move m) { make_move(&pos, m, move_gives_check(&pos, pos.current_record, m)); }
    // A move in coordinate text; fails the test when it is not legal here.
    void play(const std::string& text) {
        std::vector<char> t(text.begin(), text.end());
        t.push_back(0);
        Move m = parse_move(&pos, t.data());
        ASSERT_NE(m, MOVE_NONE) << text;
        play(m);
    }
};

}  // namespace korvel_test
