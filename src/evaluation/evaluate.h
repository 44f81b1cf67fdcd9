// The evaluation in use and the Chess960 correction shared by both
// evaluators. evaluation/evaluate_entry.h picks, for each position, the
// network, the hand-written evaluation or a mix of both; the search scores a
// worker's position with it through evaluate_position (search/worker.h).
#pragma once

#include <cstdint>

struct Position;

constexpr int EVAL_MODE_HYBRID = 0;
constexpr int EVAL_MODE_NETWORK = 1;
constexpr int EVAL_MODE_CLASSICAL = 2;  // also any other value

// Set by the pending settings from the `Use NNUE` option and by bench; changes
// only between searches.
extern std::int32_t eval_mode;

// Chess960 penalty for a bishop shut in a corner behind its own pawn, for
// the side to move; arguments are the piece codes on the twelve squares.
int chess960_corner_bishop_correction(int side_to_move, int a1, int h1, int b2, int g2, int b3, int g3, int b6,
                                      int g6, int b7, int g7, int a8, int h8);
