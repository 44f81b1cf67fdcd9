// The read-only tables of the board, filled once before anything else uses
// them: the piece-square scores, this build's attack and slider tables, and
// the hash keys, in that order.
#pragma once

void init_board_tables();
