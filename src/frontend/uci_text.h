// The `position` command (move and score texts are in board/move_text.h).
#pragma once

#include "board/move_text.h"
#include "board/position.h"
#include "frontend/command_context.h"

// Number of records of a command context's stack; record 100 is the root
// record every `position` command starts from.
constexpr int POSITION_ROOT_RECORD = 100;

// The `position` command on an explicit context: pos with its record array
// stack_base (at least 215 records) and move_buffer. args may be modified.
// A FEN that fen_is_valid refuses, or a word of the move list that is no
// legal move where it stands, refuses the command: the position is then not
// to be used, refusal (POSITION_REFUSAL_BYTES) receives why, and that text
// is printed as one "info string" line. A successful command empties
// refusal; one that names neither "fen" nor "startpos" changes nothing.
// Returns whether the position may be used, that is refusal is empty.
bool position_command_on(Position* pos, PlyRecord* stack_base, ScoredMove* move_buffer, char* args, int chess960,
                         char* refusal);

// The `position` command on a command context (uses its position,
// stack_base, move_buffer and position_refusal, and the UCI_Chess960
// option). Returns whether the context's position may be used.
bool position_command(CommandContext* context, char* args);

// For the commands that work on a context's position: when its last
// `position` command was refused, prints the refusal again as one
// "info string" line and returns true.
bool report_refused_position(const CommandContext* context);
