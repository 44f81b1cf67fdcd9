// Coordinate notation of squares and moves and the UCI form of scores: the
// texts every layer writes or reads.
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
