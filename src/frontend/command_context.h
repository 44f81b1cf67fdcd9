// The position the command loop keeps between commands, and the one bench
// runs its lines on. No search thread runs it: a search copies the position
// and the history below its root into the lead worker.
#pragma once

#include "board/position.h"
#include "board/types.h"

// Room for the text that says why a `position` command was refused.
constexpr int POSITION_REFUSAL_BYTES = 256;

struct CommandContext {
    Position position;
    PlyRecord* stack_base;  // the record array, aligned to 64 bytes
    ScoredMove* move_buffer;
    void* stack_allocation;
    // Why the last `position` command was refused, empty while the position
    // may be used.
    char position_refusal[POSITION_REFUSAL_BYTES];
};

// A zeroed context with `records` ply records and `moves` move-list entries;
// null when there is no memory for it.
CommandContext* create_command_context(int records, int moves);
void free_command_context(CommandContext* context);
