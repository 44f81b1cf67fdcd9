// The tables at the root of a search: ranking of the root lines and the
// extension of a mate line by distance-to-mate tables.
#pragma once

#include "search/limits.h"

// Root ranks by the tables. A win ranks TB_RANK_WIN when the fifty-move rule
// cannot spoil it, less the plies it needs otherwise; with the rule on, a
// rank below TB_RANK_RULE50_BOUND is a win the rule spoils, scored
// (rank - TB_SPOILED_RANK_OFFSET) * pawn / TB_SPOILED_SCORE_DIVISOR, at least
// TB_SPOILED_SCORE_MIN. Losses mirror wins. After the ranking by distance to
// mate, a win right at the rule's limit ranks TB_RANK_AT_RULE50_LIMIT, above
// the draws and below every mate score.
constexpr int TB_RANK_WIN = 1000;
constexpr int TB_RANK_RULE50_BOUND = 900;
constexpr int TB_SPOILED_RANK_OFFSET = 800;
constexpr int TB_SPOILED_SCORE_DIVISOR = 200;
constexpr int TB_SPOILED_SCORE_MIN = 3;
constexpr int TB_RANK_AT_RULE50_LIMIT = TB_RANK_WIN + 1;

extern const int TB_ROOT_WDL_RANK[5];
extern const int TB_ROOT_WDL_SCORE[5];

// Rank of a root move whose DTZ value (plies to the zeroing move, one more
// than the child's) is v, with the root's fifty-move counter and whether the
// game history holds a repetition; and the score of such a rank.
int tb_root_rank_of_dtz(int v, int cnt50, bool repeated);
int tb_score_of_dtz_rank(int rank, bool rule50);

// Rank every root line by the tables (the fifty-move rule as tb_use_rule50
// says); false when a probe fails.
bool tb_rank_root_by_dtz(Position* position, RootLineTable* lines);
bool tb_rank_root_by_wdl(Position* position, RootLineTable* lines);
bool tb_rank_root_by_dtm(Position* position, RootLineTable* lines);
// Extends a mate line move by move while the position is within tb_dtm_limit.
void tb_extend_mate_line(Position* position, RootLine* line);
