#include "frontend/go_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/bench.h"
#include "frontend/book.h"
#include "frontend/command_context.h"
#include "frontend/control_commands.h"
#include "frontend/options.h"
#include "frontend/pending_settings.h"
#include "frontend/uci_text.h"
#include "search/launch.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/worker.h"
#include "system/clock.h"
#include "system/decimal.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Next blank-separated token of *cursor, NUL-terminated in place; null at
// the end of the text.
char* next_token(char** cursor) {
    char* p = *cursor;
    while (*p && is_blank(*p)) ++p;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char* start = p;
    while (*p && !is_blank(*p)) ++p;
    if (*p) *p++ = '\0';
    *cursor = p;
    return start;
}

// A new `go` acts as a `stop` for a search still running: waiting for it to
// end by itself could take hours (or for ever without a limit), and the
// command loop would read nothing meanwhile. Its bestmove comes first.
void collect_previous_search() {
    stop_running_search();
    collect_running_search();
}

// A keyword at the end of the line takes the value 0.
int value_of(const char* token) { return parse_int32(token ? token : ""); }

// The value of a clock or increment word; naming one makes the search
// timed, whatever the value (0 is a clock that has run out).
int clock_value(char** cursor) {
    go_limits.clock_named = 1;
    return value_of(next_token(cursor));
}

// `nodes` converts like the standard unsigned conversion: a minus sign
// negates modulo 2^64.
std::uint64_t unsigned_value_of(const char* token) { return std::strtoull(token ? token : "", nullptr, 10); }

}  // namespace

void start_search(Position* position, bool ponder) {
    // The words after searchmoves are kept only when they name legal moves,
    // so the search has a move exactly when the position has one.
    ScoredMove list[MAX_MOVES];
    Move book_move = MOVE_NONE;
    if (!go_limits.infinite && go_limits.mate == 0 && generate_legal_moves(position, list) != list) {
        book_move = book_probe(&first_book, position);
        if (book_move == MOVE_NONE) book_move = book_probe(&second_book, position);
    }
    launch_search(position, ponder, book_move);
}

bool search_has_a_limit(const GoLimits& limits) {
    return !limits.infinite && (search_is_timed(limits) || limits.depth != 0 || limits.nodes != 0 || limits.movetime != 0);
}

void go_command(CommandContext* context, char* args) {
    collect_previous_search();
    apply_pending_settings();
    std::memset(&go_limits, 0, sizeof go_limits);
    go_limits.start_time = current_time_ms();

    bool ponder = false;
    char* cursor = args;
    char* token;
    while ((token = next_token(&cursor)) != nullptr) {
        if (std::strcmp(token, "wtime") == 0)
            go_limits.time[0] = clock_value(&cursor);
        else if (std::strcmp(token, "btime") == 0)
            go_limits.time[1] = clock_value(&cursor);
        else if (std::strcmp(token, "winc") == 0)
            go_limits.inc[0] = clock_value(&cursor);
        else if (std::strcmp(token, "binc") == 0)
            go_limits.inc[1] = clock_value(&cursor);
        else if (std::strcmp(token, "movestogo") == 0)
            go_limits.movestogo = value_of(next_token(&cursor));
        else if (std::strcmp(token, "depth") == 0)
            go_limits.depth = value_of(next_token(&cursor));
        else if (std::strcmp(token, "nodes") == 0)
            go_limits.nodes = unsigned_value_of(next_token(&cursor));
        else if (std::strcmp(token, "movetime") == 0)
            go_limits.movetime = value_of(next_token(&cursor));
        else if (std::strcmp(token, "mate") == 0)
            go_limits.mate = value_of(next_token(&cursor));
        else if (std::strcmp(token, "infinite") == 0)
            go_limits.infinite = 1;
        else if (std::strcmp(token, "ponder") == 0)
            ponder = true;
        else if (std::strcmp(token, "searchmoves") == 0) {
            char* move_text;
            // Words that name no legal move are passed over; when none is
            // left, every move is searched.
            while ((move_text = next_token(&cursor)) != nullptr) {
                Move m = parse_move(&context->position, move_text);
                if (m != MOVE_NONE && go_limits.searchmove_count < MAX_ROOT_LINES)
                    go_limits.searchmoves[go_limits.searchmove_count++] = m;
            }
        } else if (std::strcmp(token, "perft") == 0) {
            int depth = value_of(next_token(&cursor));
            char text[64];
            std::snprintf(text, sizeof text, "%d %d %d current perft", option_int(OPT_HASH), option_int(OPT_THREADS),
                          depth);
            bench_command(context, text);
            return;
        }
    }
    if (report_refused_position(context)) {
        // No search: the reply is that of a position without a move.
        const Move none = MOVE_NONE;
        report_best_move(&none, 1, false);
        return;
    }
    start_search(&context->position, ponder);
}
