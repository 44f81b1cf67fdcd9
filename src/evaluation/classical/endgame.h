// Specialised endgame knowledge: ten value functions that replace the whole
// hand-written evaluation and ten scaling functions for the endgame half.
#pragma once

#include <cstdint>

struct Position;

using EndgameFn = int (*)(const Position* pos, int strong_side);

constexpr int ENDGAME_CODE_COUNT = 15;
constexpr int ENDGAME_FN_COUNT = 21;
constexpr int SCALE_NONE = 255;

// Value functions 1..10, scaling functions 11..20; entry 0 is empty.
extern const EndgameFn endgame_table[ENDGAME_FN_COUNT];
// [code][0] white strong, [code][1] black strong. Codes in order:
// KPk KNNk KNNkp KBNk KRkp KRkb KRkn KQkp KQkr KRPkr KRPkb KBPkb KBPkn KBPPkb KRPPkrp.
extern std::uint64_t endgame_code_keys[ENDGAME_CODE_COUNT][2];
extern int king_edge_bonus[64];
extern int king_corner_bonus[64];

// Start-up, once, after init_kpk_bitset and before any evaluation.
void init_endgame_tables();

int eval_kpk(const Position* pos, int strong);
int eval_knnk(const Position* pos, int strong);
int eval_knnkp(const Position* pos, int strong);
int eval_kbnk(const Position* pos, int strong);
int eval_krkp(const Position* pos, int strong);
int eval_krkb(const Position* pos, int strong);
int eval_krkn(const Position* pos, int strong);
int eval_kqkp(const Position* pos, int strong);
int eval_kqkr(const Position* pos, int strong);
int eval_lone_king(const Position* pos, int strong);
int scale_krpkr(const Position* pos, int strong);
int scale_krpkb(const Position* pos, int strong);
int scale_kbpkb(const Position* pos, int strong);
int scale_kbpkn(const Position* pos, int strong);
int scale_kbppkb(const Position* pos, int strong);
int scale_krppkrp(const Position* pos, int strong);
int scale_bishop_and_pawns(const Position* pos, int strong);
int scale_queen_vs_rook_pawns(const Position* pos, int strong);
int scale_pawns_vs_king(const Position* pos, int strong);
int scale_pawn_vs_pawn(const Position* pos, int strong);
