// The UCI text of the search's reports: `info` lines, `currmove`, `bestmove`,
// the announcement of the evaluation in use, and the workers' NUMA binding
// and start-up failures.
#include "search/report.h"

#include <cstdio>

#include "board/move_text.h"
#include "evaluation/evaluate.h"
#include "frontend/options.h"
#include "search/limits.h"
#include "system/output.h"

// The lock keeps the line whole among the output of other threads. A mode outside the three cases
// prints nothing.
void report_search_start() {
    lock_output();
    switch (eval_mode) {
    case EVAL_MODE_HYBRID:
        std::printf("info string Hybrid NNUE evaluation using %s enabled.\n", option_text(OPT_EVAL_FILE));
        break;
    case EVAL_MODE_NETWORK:
        std::printf("info string Pure NNUE evaluation using %s enabled.\n", option_text(OPT_EVAL_FILE));
        break;
    case EVAL_MODE_CLASSICAL:
        std::printf("info string Classical evaluation enabled.\n");
        break;
    default:
        break;
    }
    unlock_output();
}

// Composes and writes the lines of one report under a single hold of the lock, so no other locked
// output falls between them, and flushes once at the end. Within a line n is the length so far:
// each piece is printed at line + n into the room that is left.
void report_lines(const SearchCounters& counters, const PrincipalLineReport* lines, int count, bool chess960) {
    // A line of the report holds at most PLY_LIMIT moves of up to 5 letters.
    char line[256 + ROOT_PV_CAPACITY * 6];
    char score_text[16];
    char move_text[8];
    // The time is in milliseconds, hence the 1000; multiplying first keeps the fraction: 500 nodes
    // in 2 ms give 250000. time_ms must not be 0, which report_principal_lines ensures by adding 1
    // to the elapsed time.
    const std::uint64_t nps = counters.nodes * 1000 / static_cast<std::uint64_t>(counters.time_ms);

    lock_output();
    for (int i = 0; i < count; ++i) {
        const PrincipalLineReport& r = lines[i];
        int n = std::snprintf(line, sizeof line, "info depth %d seldepth %d multipv %d score %s", r.depth,
                              r.sel_depth, r.multipv, format_score(score_text, r.score));
        if (r.bound == REPORT_LOWER_BOUND)
            n += std::snprintf(line + n, sizeof line - n, " lowerbound");
        else if (r.bound == REPORT_UPPER_BOUND)
            n += std::snprintf(line + n, sizeof line - n, " upperbound");
        n += std::snprintf(line + n, sizeof line - n, " nodes %llu nps %llu",
                           static_cast<unsigned long long>(counters.nodes), static_cast<unsigned long long>(nps));
        // A negative fill means it is not to be shown; report_principal_lines passes -1 while the
        // search is young.
        if (counters.hashfull >= 0) n += std::snprintf(line + n, sizeof line - n, " hashfull %d", counters.hashfull);
        n += std::snprintf(line + n, sizeof line - n, " tbhits %llu time %lli pv",
                           static_cast<unsigned long long>(counters.tb_hits), static_cast<long long>(counters.time_ms));
        const int moves = r.pv_size < ROOT_PV_CAPACITY ? r.pv_size : ROOT_PV_CAPACITY;
        for (int k = 0; k < moves; ++k)
            n += std::snprintf(line + n, sizeof line - n, " %s", format_move(move_text, r.pv[k], chess960));
        // The newline replaces the terminating zero, so from here the text has a length but no end
        // mark and goes out through fwrite.
        line[n++] = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(n), stdout);
    }
    std::fflush(stdout);
    unlock_output();
}

// The text is formed before the lock is taken, which keeps the hold down to the write and the
// flush.
void report_current_move(int depth, Move m, int number, bool chess960) {
    char text[8];
    char line[96];
    int n = std::snprintf(line, sizeof line, "info depth %d currmove %s currmovenumber %d\n", depth,
                          format_move(text, m, chess960), number);
    lock_output();
    std::fwrite(line, 1, static_cast<std::size_t>(n), stdout);
    std::fflush(stdout);
    unlock_output();
}

void report_no_legal_move(int score) {
    char score_text[16];
    lock_output();
    std::printf("info depth 0 score %s\n", format_score(score_text, score));
    std::fflush(stdout);
    unlock_output();
}

// line[0] is read even when length is 0, so the caller must supply a first move there. The two
// moves need separate buffers because both texts must exist when snprintf reads them.
void report_best_move(const Move* line, int length, bool chess960) {
    char a[8], b[8];
    char text[64];
    int n;
    if (length > 1)
        n = std::snprintf(text, sizeof text, "bestmove %s ponder %s\n", format_move(a, line[0], chess960),
                          format_move(b, line[1], chess960));
    else
        n = std::snprintf(text, sizeof text, "bestmove %s\n", format_move(a, line[0], chess960));
    lock_output();
    std::fwrite(text, 1, static_cast<std::size_t>(n), stdout);
    std::fflush(stdout);
    unlock_output();
}

void report_thread_binding(int index, int node, int error_code) {
    lock_output();
    std::printf("info string Binding thread %d to node %d.\n", index, node);
    if (error_code != 0) std::printf("info string error code = %d\n", error_code);
    std::fflush(stdout);
    unlock_output();
}

// Goes to stderr without the output lock, so it stays out of the protocol text on stdout. A value
// other than WORKER_FAILURE_THREAD is reported as a memory failure.
void report_worker_failure(int index, WorkerFailure failure) {
    if (failure == WORKER_FAILURE_THREAD)
        std::fprintf(stderr, "Failed to start worker thread %d.\n", index);
    else
        std::fprintf(stderr, "Failed to allocate memory for worker %d.\n", index);
}
