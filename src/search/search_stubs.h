// TEMPORARY: stand-ins for the tablebase probes and the evaluation entry
// until their code is on main; each part switches itself off as soon as the
// owner's header exists. The probes answer "nothing found".
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/limits.h"

#if __has_include("tablebases/tablebases.h")
#include "tablebases/tablebases.h"
#else
#define KORVEL_TABLEBASE_STANDIN 1
extern int tb_max_pieces;
extern int tb_max_pieces_dtm;
int tb_wdl_probe(Position* pos, int* success);
int tb_dtm_probe(Position* pos, int wdl, int* success);
bool tb_rank_root_by_dtz(Position* pos, RootLineTable* lines);
bool tb_rank_root_by_wdl(Position* pos, RootLineTable* lines);
bool tb_rank_root_by_dtm(Position* pos, RootLineTable* lines);
void tb_extend_mate_line(Position* pos, RootLine* line);
#endif

#if __has_include("evaluation/evaluate.h")
#include "evaluation/evaluate.h"
#else
#define KORVEL_EVALUATION_STANDIN 1
// Material and piece-square sum for the side to move.
extern std::int32_t eval_mode;
int evaluate_position(Position* pos);
#endif
