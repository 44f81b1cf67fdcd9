/*
 * Carries out a `position` command by cutting its argument text apart in place, setting up the FEN
 * and playing the move list on the record stack. The refusal text doubles as state: a refused
 * command fills it, a successful one empties it, and report_refused_position tests it later. Long
 * games are folded back to the root record, so the stack does not grow with the list.
 */
#include "frontend/uci_text.h"

#include "frontend/options.h"
#include "system/output.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void print_refusal(const char* refusal) {
    lock_output();
    std::printf("info string %s\n", refusal);
    std::fflush(stdout);
    unlock_output();
}

}  // namespace

bool position_command_on(Position* pos, PlyRecord* stack_base, ScoredMove* move_buffer, char* args, int chess960,
                         char* refusal) {
    char* moves = std::strstr(args, "moves");
    if (moves) {
        // Ends the FEN part before the list: "startpos moves e2e4" becomes "startpos" and " e2e4".
        if (moves != args) moves[-1] = 0;
        moves += 5;
    }

    char fen[128];
    if (std::strncmp(args, "fen", 3) == 0) {
        fen[0] = 0;
        if (args[3] && args[4]) {
            std::strncpy(fen, args + 4, 127);
            fen[127] = 0;
        }
    } else if (std::strncmp(args, "startpos", 8) == 0) {
        std::strcpy(fen, START_FEN);
    } else {
        // An earlier refusal stays in force here, as the position was not touched.
        return refusal[0] == 0;
    }

    const char* reason = nullptr;
    if (!fen_is_valid(fen, chess960, &reason)) {
        std::snprintf(refusal, POSITION_REFUSAL_BYTES, "No valid position: invalid FEN (%s): %s", reason, fen);
        print_refusal(refusal);
        return false;
    }

    PlyRecord* root = stack_base + POSITION_ROOT_RECORD;
    pos->current_record = root;
    set_position(pos, fen, chess960);

    if (moves) {
        int count = 0, played = 0;
        bool wrapped = false;
        char* p = moves;
        for (;;) {
            while (is_blank(*p)) ++p;
            if (!*p) break;
            char* token = p;
            while (*p && !is_blank(*p)) ++p;
            // The word is ended for parse_move and the refusal text; the saved character is put
            // back so that the scan can go on.
            char saved = *p;
            *p = 0;
            Move m = parse_move(pos, token);
            if (m == MOVE_NONE) {
                std::snprintf(refusal, POSITION_REFUSAL_BYTES,
                              "No valid position: move %d of the list (%.40s) is not a legal move", played + 1, token);
                print_refusal(refusal);
                return false;
            }
            *p = saved;
            ++played;
            make_move(pos, m, move_gives_check_quick(pos, pos->current_record, m));
            pos->game_ply++;
            // The hundredth move stands on record 200. Its head is copied to the root and play
            // goes on from there; the accumulators are marked for refresh rather than carried
            // over.
            if (++count == 100) {
                copy_record_head(root, pos->current_record);
                root->accumulator_state[0] = root->accumulator_state[1] = ACCUMULATOR_REFRESH;
                pos->current_record = root;
                refresh_check_info(pos);
                count = 0;
                wrapped = true;
            }
        }

        PlyRecord* cur = pos->current_record;
        // With at most 99 plies to look back, the copy below reaches no lower than record 1.
        if (cur->reversible_plies > 99) cur->reversible_plies = 99;
        int e = cur->reversible_plies;
        int w = e > 7 ? e : 7;
        int k = int(cur - root);
        // After a fold the records below the root are not the true predecessors, which still lie
        // below record 200. After 103 moves k is 3, and d = 4 copies record 199 (move 99) to
        // record 99.
        if (wrapped && k < w)
            for (int d = k + 1; d <= w; ++d)
                copy_record_head(stack_base + POSITION_ROOT_RECORD + k - d, stack_base + 2 * POSITION_ROOT_RECORD + k - d);
    }

    (pos->current_record - 1)->list_end = move_buffer;
    mark_root_repetitions(pos);
    refusal[0] = 0;
    return true;
}

bool position_command(CommandContext* context, char* args) {
    return position_command_on(&context->position, context->stack_base, context->move_buffer, args,
                               option_int(OPT_UCI_CHESS960), context->position_refusal);
}

bool report_refused_position(const CommandContext* context) {
    if (!context->position_refusal[0]) return false;
    print_refusal(context->position_refusal);
    return true;
}
