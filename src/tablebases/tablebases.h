// Endgame tablebases: what the rest of the engine calls.
//
// Probes run on the thread that owns the position; they make and unmake
// moves on it and generate their move lists behind the previous record's
// list_end, so the caller's record stack and move buffer need room for a
// few plies of probing. Every probe writes a status through `success`:
// 0 failed (the value means nothing), 1 valid, 2 decided by a capture or en
// passant capture that the side to move should play.
#pragma once

#include "tablebases/tb_registry.h"

struct Position;

enum : int {
    WDL_LOSS = -2,
    WDL_BLESSED_LOSS = -1,
    WDL_DRAW = 0,
    WDL_CURSED_WIN = 1,
    WDL_WIN = 2,
};

enum : int {
    TB_STATUS_OTHER_SIDE = -1,
    TB_STATUS_FAILED = 0,
    TB_STATUS_TABLE = 1,
    TB_STATUS_ZEROING = 2,
};

extern const int TB_ZEROING_DTZ[5];
extern const int TB_DTZ_MAP_CLASS[5];
extern const std::uint8_t TB_DTZ_PLY_FLAG[5];

// One table, the position taken as it stands (no captures resolved).
int tb_table_probe_wdl(Position* position, int* success);
int tb_table_probe_dtz(Position* position, int wdl, int* success);
std::uint16_t tb_table_probe_dtm(Position* position, int* success);

// Values of the position with captures and en passant resolved.
int tb_wdl_probe(Position* position, int* success);
int tb_dtz_probe(Position* position, int* success);
int tb_dtm_probe(Position* position, int wdl, int* success);
int tb_capture_search(Position* position, int alpha, int beta, int* success);
int tb_dtm_when_winning(Position* position, int* success);
int tb_dtm_when_losing(Position* position, int* success);
