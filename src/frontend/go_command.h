// The `go` command: limits from its keywords, then a search on the pool.
#pragma once

#include "board/position.h"

struct GoLimits;
struct CommandContext;

// `context` is the command loop's record (its position is searched);
// `args` is the argument text after "go".
void go_command(CommandContext* context, char* args);

// Starts a search of `position` under go_limits on the pool (pondering if
// `ponder`): the books are asked first, unless the search is infinite, looks
// for a mate or has no move, and a move they give is played unsearched.
void start_search(Position* position, bool ponder);

// True when the limits can end a search by themselves: a clock, a depth, a
// node count or a move time, and not `infinite`. A search without one (a
// mate distance alone ends it only when a mate is found) runs until a stop.
bool search_has_a_limit(const GoLimits& limits);
