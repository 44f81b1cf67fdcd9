// Perft and the board display.
#pragma once

#include <cstdint>

#include "board/position.h"

// Deepest perft the engine runs (bounded by the record array and the move
// buffer of a command context).
constexpr int PERFT_MAX_DEPTH = 16;

// Leaf count of depth, one line "move: count" per root move (root list at
// the previous record's list_end), each line flushed. Depths above
// PERFT_MAX_DEPTH print one "info string" line and return 0.
std::uint64_t perft_root_report(Position* pos, int depth);
// Leaf count below the current position, depth >= 2.
std::uint64_t perft_count(Position* pos, int depth);

// The `perft N` / `go perft N` reply on the given position, in the bench
// report form: "position fen ..." and the per-move lines on standard output,
// "Position: 1/1" and the totals on standard error. Works on its own copy
// of the position (set from its FEN). Depths above PERFT_MAX_DEPTH are
// refused with an "info string" line. Returns the total (0 when refused).
std::uint64_t perft_command(const Position* pos, int depth);

// The `d` display.
void print_position(Position* pos);
