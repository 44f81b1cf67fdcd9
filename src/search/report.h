// What the search tells the GUI. The search decides what is said and when;
// the frontend writes the text (frontend/search_report.cpp). These are plain
// functions, called a few times per iteration at the root or when a worker
// starts, and never inside the tree.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int REPORT_EXACT = 0;
constexpr int REPORT_LOWER_BOUND = 1;  // the score failed high on its window
constexpr int REPORT_UPPER_BOUND = 2;  // the score failed low

// One principal line of a report.
struct PrincipalLineReport {
    int depth;
    int sel_depth;
    int multipv;  // 1 for the best line
    int score;
    int bound;    // REPORT_EXACT, REPORT_LOWER_BOUND or REPORT_UPPER_BOUND
    const Move* pv;
    int pv_size;
};

// What every line of one report shares.
struct SearchCounters {
    std::uint64_t nodes;
    std::uint64_t tb_hits;
    std::int64_t time_ms;  // at least 1
    int hashfull;          // permille, or -1 when not measured
};

// The lead's first word on a search, before anything else it reports.
void report_search_start();
// The lines of one report, written as one block.
void report_lines(const SearchCounters& counters, const PrincipalLineReport* lines, int count, bool chess960);
// The root move the lead starts on, the number-th of the iteration.
void report_current_move(int depth, Move m, int number, bool chess960);
// A root without a legal move: its score, mated or stalemated.
void report_no_legal_move(int score);
// The move played, line[0], and the reply to ponder on, line[1], when the
// line has one.
void report_best_move(const Move* line, int length, bool chess960);
// A worker thread bound to NUMA node `node`; error_code is the system's
// refusal of the binding, 0 when the thread was bound. Called on the
// worker's own thread while the pool waits for it to start.
void report_thread_binding(int index, int node, int error_code);

enum WorkerFailure { WORKER_FAILURE_MEMORY, WORKER_FAILURE_THREAD };
// Worker `index` could not get its memory or its thread; the pool ends the
// engine right after.
void report_worker_failure(int index, WorkerFailure failure);
