// The `go` command: limits from its keywords, then a search on the pool.
#pragma once

struct SearchWorker;

// `context` is the command loop's record (its position is searched);
// `args` is the argument text after "go".
void go_command(SearchWorker* context, char* args);

// Conversions of decimal values as the standard library's string-to-integer
// functions do (leading blanks, a sign, digits; 0 when there are none).
int parse_int32(const char* text);
unsigned long long parse_uint64(const char* text);
