// UCI texts of scores, squares and moves, move parsing and the `position`
// command.
#pragma once

#include "board/position.h"

// "cp N" or "mate N" into a buffer of at least 16 bytes; returns buffer.
char* format_score(char* buffer, int value);
// Two characters into a buffer of at least 3 bytes; returns buffer.
char* format_square(char* buffer, int square);
// "(none)" for 0, "0000" for the null move, else the coordinate text in the
// buffer (at least 6 bytes).
const char* format_move(char* buffer, Move m, bool chess960);

// The legal move whose text equals text, or 0. May lower-case the fifth
// character of a 5-character text in place.
Move parse_move(const Position* pos, char* text);

// Number of records of a command context's stack; record 100 is the root
// record every `position` command starts from.
constexpr int POSITION_ROOT_RECORD = 100;

// Room for the text that says why a `position` command was refused.
constexpr int POSITION_REFUSAL_BYTES = 256;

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

struct SearchWorker;
// The `position` command on a command context (uses its position,
// stack_base, move_buffer and position_refusal, and the UCI_Chess960
// option). Returns whether the context's position may be used.
bool position_command(SearchWorker* context, char* args);

// For the commands that work on a context's position: when its last
// `position` command was refused, prints the refusal again as one
// "info string" line and returns true.
bool report_refused_position(const SearchWorker* context);
