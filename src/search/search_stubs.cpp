/*
 * Answers each tablebase probe with failure and scores a position from its running piece-square
 * sum, each half compiled only when its macro is defined.
 */
#include "search/search_stubs.h"

#ifdef KORVEL_TABLEBASE_STANDIN
int tb_max_pieces = 0;
int tb_max_pieces_dtm = 0;
int tb_wdl_probe(Position*, int* success) {
    *success = 0;
    return 0;
}
int tb_dtm_probe(Position*, int, int* success) {
    *success = 0;
    return 0;
}
bool tb_rank_root_by_dtz(Position*, RootLineTable*) { return false; }
bool tb_rank_root_by_wdl(Position*, RootLineTable*) { return false; }
bool tb_rank_root_by_dtm(Position*, RootLineTable*) { return false; }
void tb_extend_mate_line(Position*, RootLine*) {}
#endif

#ifdef KORVEL_EVALUATION_STANDIN
int evaluate_position(Position* pos) {
    // The sum is White's view, so Black to move gets it negated.
    int v = packed_mg(pos->current_record->psq_score);
    return pos->side_to_move == WHITE ? v : -v;
}
#endif
