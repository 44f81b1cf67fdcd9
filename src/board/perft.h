// Perft: the leaf count of the legal-move tree.
#pragma once

#include <cstdint>

#include "board/position.h"

// Deepest perft the engine runs (bounded by the record array and the move
// buffer of a command context).
constexpr int PERFT_MAX_DEPTH = 16;

// Leaf count below the current position, depth >= 2 (root list at the
// previous record's list_end).
std::uint64_t perft_count(Position* pos, int depth);
