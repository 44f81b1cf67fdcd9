// The evaluation entry: every search scores positions through
// evaluate_position, which picks the network, the hand-written evaluation or
// a per-position mix of both.
#pragma once

#include <cstdint>

struct Position;

constexpr int EVAL_MODE_HYBRID = 0;
constexpr int EVAL_MODE_NETWORK = 1;
constexpr int EVAL_MODE_CLASSICAL = 2;  // also any other value

// Set by the pending settings from the `Use NNUE` option and by bench; changes
// only between searches.
extern std::int32_t eval_mode;

// Score of the position of a search worker (or any record laid out like one)
// for the side to move, in [-31507, 31507].
int evaluate_position(Position* pos);

// Chess960 penalty for a bishop shut in a corner behind its own pawn, for
// the side to move; arguments are the piece codes on the twelve squares.
int chess960_corner_bishop_correction(int side_to_move, int a1, int h1, int b2, int g2, int b3, int g3, int b6,
                                      int g6, int b7, int g7, int a8, int h8);
