/*
 * Ranks and scores the root moves from endgame table probes, and lengthens a mate line with them.
 * Each ranking plays a line's first move, probes the position after it, takes the move back and
 * turns the opponent's value into the root side's. The ranking by distance to mate reads the
 * scores already in the lines, so one of the other two rankings must have run first.
 */
#include "search/tb_root.h"

#include <algorithm>

#include "board/position.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_moves.h"

// With the rule off the bound is 1, so every nonzero rank is a full win or loss. With it on, rank
// 890 scores (890 - 800) * pawn / 200, while rank 700 would turn negative and is raised to 3 *
// pawn / 200.
int tb_score_of_dtz_rank(int rank, bool rule50) {
    const int bound = rule50 ? TB_RANK_RULE50_BOUND : 1;
    const int spoiled = rank > 0 ? rank - TB_SPOILED_RANK_OFFSET : rank + TB_SPOILED_RANK_OFFSET;
    if (rank >= bound) return TB_WIN_SCORE;
    if (rank > 0) return std::max(spoiled, TB_SPOILED_SCORE_MIN) * PAWN_SCORE_UNIT / TB_SPOILED_SCORE_DIVISOR;
    if (rank == 0) return 0;
    if (rank > -bound) return std::min(spoiled, -TB_SPOILED_SCORE_MIN) * PAWN_SCORE_UNIT / TB_SPOILED_SCORE_DIVISOR;
    return -TB_WIN_SCORE;
}

int tb_root_rank_of_dtz(int v, int cnt50, bool repeated) {
    if (v > 0) {
        // Counter 30 and v = 80 sum to 110, giving rank 890, a spoiled win. After a repetition a
        // short win loses its plies too: 10 + 20 gives 970, still a full win but behind quicker
        // ones.
        int rank = cnt50 + v <= 99 && !repeated ? TB_RANK_WIN : TB_RANK_WIN - (cnt50 + v);
        return rank < 1 ? 1 : rank;  // a very long win is still a win
    }
    if (v < 0) {
        // The test counts the distance twice, the rank once: counter 10 and v = -50 give 110,
        // hence -1000 + 60 = -940, and a longer defence ranks higher.
        int rank = cnt50 - 2 * v <= 99 ? -TB_RANK_WIN : -TB_RANK_WIN + (cnt50 - v);
        return rank > -1 ? -1 : rank;  // and a very long loss still a loss
    }
    return 0;
}

// A cursed win ranks just below the wins the rule leaves alone.
const int TB_ROOT_WDL_RANK[5] = {-TB_RANK_WIN, -(TB_RANK_RULE50_BOUND - 1), 0, TB_RANK_RULE50_BOUND - 1, TB_RANK_WIN};
const int TB_ROOT_WDL_SCORE[5] = {-TB_WIN_SCORE, -2, 0, 2, TB_WIN_SCORE};

bool tb_rank_root_by_dtz(Position* pos, RootLineTable* lines) {
    tb_start_lists(pos);
    int cnt50 = pos->current_record->fifty_move_counter;
    bool repeated = pos->history_has_repetition != 0;
    const bool rule50 = tb_use_rule50 != 0;
    for (int i = 0; i < lines->count; ++i) {
        RootLine* line = &lines->lines[i];
        Move m = line->pv[0];
        tb_play(pos, m);
        int success = TB_STATUS_TABLE, v;
        if (pos->current_record->fifty_move_counter != 0) {
            int d = tb_dtz_probe(pos, &success);
            v = d > 0 ? -d - 1 : d < 0 ? 1 - d : 0;
        } else {
            // The move reset the counter, so win, draw or loss is enough; 2 - w also flips the
            // side, w = -2 reading entry 4.
            int w = tb_wdl_probe(pos, &success);
            v = success != TB_STATUS_FAILED ? TB_ZEROING_DTZ[2 - w] : 0;
        }
        // A child value of -1 became 2 above, but a move that mates ends the game after one ply.
        if (v == 2 && tb_is_mated(pos)) v = 1;
        unmake_move(pos, m);
        // Lines ranked before the failure keep their new values, so after false the table is a
        // mixture.
        if (success == TB_STATUS_FAILED) return false;
        int rank = tb_root_rank_of_dtz(v, cnt50, repeated);
        line->tb_rank = rank;
        line->tb_score = tb_score_of_dtz_rank(rank, rule50);
    }
    return true;
}

bool tb_rank_root_by_wdl(Position* pos, RootLineTable* lines) {
    tb_start_lists(pos);
    const bool rule50 = tb_use_rule50 != 0;
    for (int i = 0; i < lines->count; ++i) {
        RootLine* line = &lines->lines[i];
        Move m = line->pv[0];
        tb_play(pos, m);
        int success;
        int w = tb_wdl_probe(pos, &success);
        unmake_move(pos, m);
        if (success == TB_STATUS_FAILED) return false;
        int u = -w;
        if (rule50) {
            line->tb_rank = TB_ROOT_WDL_RANK[u + 2];
            line->tb_score = TB_ROOT_WDL_SCORE[u + 2];
        } else {
            line->tb_rank = u > 0 ? TB_RANK_WIN : u < 0 ? -TB_RANK_WIN : 0;
            line->tb_score = u > 0 ? TB_WIN_SCORE : u < 0 ? -TB_WIN_SCORE : 0;
        }
    }
    return true;
}

bool tb_rank_root_by_dtm(Position* pos, RootLineTable* lines) {
    tb_start_lists(pos);
    int values[MAX_ROOT_LINES];
    int count = lines->count < MAX_ROOT_LINES ? lines->count : MAX_ROOT_LINES;
    for (int i = 0; i < count; ++i) {
        const RootLine* line = &lines->lines[i];
        int s = line->tb_score;
        values[i] = 0;
        // Draws and the spoiled results of the DTZ ranking, at most 99/200 of a pawn, stay at 0
        // without a probe.
        if (s >= -PAWN_SCORE_UNIT && s <= PAWN_SCORE_UNIT) continue;
        Move m = line->pv[0];
        tb_play(pos, m);
        int success = TB_STATUS_TABLE;
        values[i] = s > 0 ? -tb_dtm_when_losing(pos, &success) - 1 : 1 - tb_dtm_when_winning(pos, &success);
        unmake_move(pos, m);
        if (success == TB_STATUS_FAILED) return false;
    }
    // Nothing is written until the probes are through, so a failure leaves the earlier ranking
    // whole.
    for (int i = 0; i < count; ++i) {
        RootLine* line = &lines->lines[i];
        line->tb_rank = line->tb_rank == TB_RANK_RULE50_BOUND ? TB_RANK_AT_RULE50_LIMIT : values[i];
        line->tb_score = values[i];
    }
    return true;
}

void tb_extend_mate_line(Position* pos, RootLine* line) {
    if (line->pv_size >= PLY_LIMIT || line->pv_size < 1) return;
    tb_start_lists(pos);
    int v = line->score;
    int sign = v > 0 ? 1 : -1;
    for (int j = 0; j < line->pv_size; ++j) {
        tb_play(pos, line->pv[j]);
        // The score now belongs to the other side, one ply nearer mate: SCORE_MATE - 5 becomes
        // -SCORE_MATE + 4.
        v = v > 0 ? -v - 1 : 1 - v;
        sign = -sign;
    }
    // Counted after the line is played, so captures in it can bring the position within the limit.
    if (popcount(pos->by_type[0]) <= tb_dtm_limit) {
        while (v != -SCORE_MATE && line->pv_size <= PLY_LIMIT - 1) {
            ScoredMove* start = (pos->current_record - 1)->list_end;
            ScoredMove* end = generate_legal_moves(pos, start);
            // The next ply's list starts here, which keeps it from overwriting this one.
            pos->current_record->list_end = end;
            int target = v > 0 ? -v - 1 : 1 - v;
            Move taken = MOVE_NONE;
            bool failed = false;
            for (ScoredMove* m = start; m < end && !taken && !failed; ++m) {
                Move mv = m->move;
                tb_play(pos, mv);
                int success = TB_STATUS_TABLE;
                // A winning side must first be shown to leave the opponent lost, as
                // tb_dtm_when_losing expects; a losing side has no such choice to check.
                if (sign > 0) {
                    int w = tb_wdl_probe(pos, &success);
                    if (success == TB_STATUS_FAILED) failed = true;
                    if (failed || w >= 0) {
                        unmake_move(pos, mv);
                        continue;
                    }
                }
                success = TB_STATUS_TABLE;
                int x = sign > 0 ? tb_dtm_when_losing(pos, &success) : tb_dtm_when_winning(pos, &success);
                unmake_move(pos, mv);
                if (success == TB_STATUS_FAILED) failed = true;
                else if (x == target) taken = mv;
            }
            // A failed probe or no move at the exact distance ends the extension; moves already
            // appended stay.
            if (!taken) break;
            line->pv[line->pv_size++] = taken;
            tb_play(pos, taken);
            v = target;
            sign = -sign;
        }
    }
    for (int j = line->pv_size - 1; j >= 0; --j) unmake_move(pos, line->pv[j]);
}
