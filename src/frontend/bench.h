// The bench command: a fixed search or perft workload over a list of
// positions, with a timing report on standard error.
#pragma once

struct CommandContext;

// `context` is the command loop's record (read only for the "current"
// source); `args` holds up to six words: hash, threads, limit, source,
// limit type, evaluation.
void bench_command(CommandContext* context, const char* args);

// The built-in list: option lines and 47 positions.
extern const char* const BENCH_DEFAULT_LINES[];
extern const int BENCH_DEFAULT_LINE_COUNT;

// The six words of a bench command with their defaults applied.
struct BenchArguments {
    long long hash_mb;
    long long threads;
    long long limit;
    char source[4096];
    char limit_type[32];
    char evaluation[32];
};

void parse_bench_arguments(const char* args, BenchArguments* out);
