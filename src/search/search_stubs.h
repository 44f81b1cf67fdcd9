// TEMPORARY: stand-ins for the tablebase and book probes until their code
// is on main. They answer "nothing found". Delete with search_stubs.cpp.
#pragma once

#include "board/position.h"
#include "search/limits.h"

extern int tb_max_pieces;
extern int tb_max_pieces_dtm;
int tb_wdl_probe(Position* pos, int* success);
int tb_dtm_probe(Position* pos, int wdl, int* success);
bool tb_rank_root_by_dtz(Position* pos, RootLineTable* lines);
bool tb_rank_root_by_wdl(Position* pos, RootLineTable* lines);
bool tb_rank_root_by_dtm(Position* pos, RootLineTable* lines);
void tb_extend_mate_line(Position* pos, RootLine* line);

// The lead's book probe: first book, then second book; 0 when none.
Move probe_opening_books(Position* pos);

// Evaluation entry until the evaluation code is on main: material and
// piece-square sum for the side to move.
extern std::int32_t eval_mode;
int evaluate_position(Position* pos);

// The stop sequence of `stop` and `quit` (command loop).
void stop_running_search();
