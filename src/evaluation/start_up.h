// The read-only tables of the hand-written evaluation (the king-and-pawn
// bitbase, then the endgame tables), and every table of the engine: the
// board's (board/start_up.h) and then these. A program fills them once,
// before its first worker thread exists. False as init_board_tables().
#pragma once

void init_evaluation_tables();
bool init_engine_tables();
