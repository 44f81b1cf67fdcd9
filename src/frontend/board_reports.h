// The replies that show a board: the perft report and the `d` display.
#pragma once

#include <cstdint>

#include "board/position.h"

// Leaf count of depth, one line "move: count" per root move (root list at
// the previous record's list_end), each line flushed. Depths above
// PERFT_MAX_DEPTH print one "info string" line and return 0.
std::uint64_t perft_root_report(Position* pos, int depth);

// The `perft N` / `go perft N` reply on the given position, in the bench
// report form: "position fen ..." and the per-move lines on standard output,
// "Position: 1/1" and the totals on standard error. Works on its own copy
// of the position (set from its FEN). Depths above PERFT_MAX_DEPTH are
// refused with an "info string" line. Returns the total (0 when refused).
std::uint64_t perft_command(const Position* pos, int depth);

// The tablebase lines of the display: nothing when the position has more
// men than the tables or a castling right; otherwise "\nTablebases WDL: ..."
// and the DTZ and DTM lines, without a final newline.
void print_tablebase_lines(Position* pos);

// The `d` display: the board, its FEN, key and checkers, and the tablebase
// values where the position is in the tables.
void print_position(Position* pos);
