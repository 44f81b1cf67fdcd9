// The `go` command: limits from its keywords, then a search on the pool.
#pragma once

struct SearchWorker;

// `context` is the command loop's record (its position is searched);
// `args` is the argument text after "go".
void go_command(SearchWorker* context, char* args);
