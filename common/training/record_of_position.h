// The training record of an engine position.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "position_record.h"

// The men, side to move, fifty-move counter and castling rights of the
// position; the caller fills in the score, the result (or marks it as
// having none) and the game ply.
inline PositionRecord record_of_position(const Position& pos) {
    PositionRecord r;
    pack_position_record(pos.board, pos.side_to_move, &r);
    r.fifty_move_counter = pos.current_record->fifty_move_counter;
    r.flags = static_cast<std::uint8_t>(pos.current_record->castling_rights & RECORD_CASTLING_MASK);
    return r;
}
