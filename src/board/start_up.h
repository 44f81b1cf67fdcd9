// The read-only tables of the board, filled once before anything else uses
// them: the piece-square scores, this build's attack and slider tables, and
// the hash keys, in that order. False when the built-in slider constants do
// not fill a sound table; nothing that uses the tables may run then.
#pragma once

bool init_board_tables();
