/*
 * Runs a list of positions, built in, read from a text file or taken from the command loop,
 * through searches or perft, and reports the total nodes and speed. The command checks its numbers
 * before it stops a running search and touches shared state. go_limits, requested_settings and
 * eval_mode are shared with the rest of the engine, while the positions are set up on a context of
 * their own. Option lines take effect in list order, so each one governs the positions after it.
 */
#include "frontend/bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "frontend/board_reports.h"
#include "frontend/command_context.h"
#include "frontend/control_commands.h"
#include "frontend/go_command.h"
#include "evaluation/evaluate.h"
#include "tablebases/tablebases.h"
#include "frontend/options.h"
#include "frontend/pending_settings.h"
#include "frontend/uci_text.h"
#include "search/limits.h"
#include "search/worker.h"
#include "system/clock.h"
#include "system/decimal.h"
#include "system/files.h"
#include "system/output.h"

// An entry is either a whole setoption line or the text that follows "position fen", so it may end
// in a list of moves. The last entry turns UCI_Chess960 off again; without it the engine would
// stay in that mode after the default bench.
const char* const BENCH_DEFAULT_LINES[] = {
    "setoption name UCI_Chess960 value false",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14 moves d4e6",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14 moves g2g4",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1 moves g5g6 f3e3 g6g5 e3f3",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
    "8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1",
    "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
    "8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1",
    "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1",
    "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
    "1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
    "8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1",
    "5rk1/q6p/2p3bR/1pPp1rP1/1P1Pp3/P3B1Q1/1K3P2/R7 w - - 93 90",
    "4rrk1/1p1nq3/p7/2p1P1pp/3P2bp/3Q1Bn1/PPPB4/1K2R1NR w - - 40 21",
    "r3k2r/3nnpbp/q2pp1p1/p7/Pp1PPPP1/4BNN1/1P5P/R2Q1RK1 w kq - 0 16",
    "3Qb1k1/1r2ppb1/pN1n2q1/Pp1Pp1Pr/4P2p/4BP2/4B1R1/1R5K b - - 11 40",
    "4k3/3q1r2/1N2r1b1/3ppN2/2nPP3/1B1R2n1/2R1Q3/3K4 w - - 5 1",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "8/8/8/5N2/8/p7/8/2NK3k w - - 0 1",
    "8/3k4/8/8/8/4B3/4KB2/2B5 w - - 0 1",
    "8/8/1P6/5pr1/8/4R3/7k/2K5 w - - 0 1",
    "8/2p4P/8/kr6/6R1/8/8/1K6 w - - 0 1",
    "8/8/3P3k/8/1p6/8/1P6/1K3n2 b - - 0 1",
    "8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124",
    "6k1/3b3r/1p1p4/p1n2p2/1PPNpP1q/P3Q1p1/1R1RB1P1/5K2 b - - 0 1",
    "r2r1n2/pp2bk2/2p1p2p/3q4/3PN1QP/2P3R1/P4PP1/5RK1 w - - 0 1",
    "8/8/8/8/8/6k1/6p1/6K1 w - -",
    "7k/7P/6K1/8/3B4/8/8/8 b - -",
    "setoption name UCI_Chess960 value true",
    "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1 moves g2g3 d7d5 d2d4 c8h3 c1g5 e8d6 g5e7 f7f6",
    "setoption name UCI_Chess960 value false",
};
const int BENCH_DEFAULT_LINE_COUNT = sizeof(BENCH_DEFAULT_LINES) / sizeof(BENCH_DEFAULT_LINES[0]);

namespace {

constexpr long long BENCH_MAX_HASH_MB = 33554432;
constexpr long long BENCH_MAX_THREADS = 512;

enum LimitType { LIMIT_DEPTH, LIMIT_TIME, LIMIT_NODES, LIMIT_MATE, LIMIT_PERFT };

// Words are separated by spaces only.
const char* next_word(const char* p, char* out, std::size_t capacity) {
    while (*p == ' ') ++p;
    std::size_t n = 0;
    while (*p && *p != ' ') {
        // A word longer than the buffer is cut to capacity - 1 characters, but p still runs to its
        // end, so the next call starts at the next word and not in the middle of this one.
        if (n + 1 < capacity) out[n++] = *p;
        ++p;
    }
    // At the end of the text the word comes out empty, which the argument parser takes as "not
    // given".
    out[n] = '\0';
    return p;
}

// Compares just the first nine characters, in lower case and from the start of the line; with a
// blank in front the line counts as a position.
bool is_option_line(const char* line) { return std::strncmp(line, "setoption", 9) == 0; }

bool is_blank_line(const char* line) {
    for (; *line; ++line)
        if (*line != ' ' && *line != '\t' && *line != '\r') return false;
    return true;
}

// The list of lines to run; owns the texts of file and "current" lists.
struct BenchList {
    char** lines = nullptr;
    int count = 0;
    int capacity = 0;
    // Tells release to free the texts as well as the array. Every source sets it, because add
    // stores copies.
    bool owned = false;

    // Stores a copy, so the caller may reuse its buffer, as the file reader does for each line.
    // The array starts at 64 entries and doubles when full; the 50 built-in lines fit without
    // growing it.
    void add(const char* text) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            lines = static_cast<char**>(std::realloc(lines, sizeof(char*) * capacity));
        }
        lines[count++] = strdup(text);
    }
    void release() {
        if (owned)
            for (int i = 0; i < count; ++i) std::free(lines[i]);
        std::free(lines);
    }
};

// Returns false only when the file cannot be opened, and the list is then still empty. A file
// without any positions returns true and leads to a run that searches nothing.
bool load_file_list(const char* path, BenchList* list) {
    // Only a regular file: a directory, a pipe or a device could block the
    // command loop or never end.
    std::FILE* file = file_open_text(path);
    if (!file) {
        std::fprintf(stderr, "Unable to open file %s\n", path);
        return false;
    }
    list->owned = true;
    char* buffer = nullptr;
    std::uint64_t capacity = 0;
    int line_number = 0;
    while (read_line(&buffer, &capacity, file) > 0) {
        // Counts option lines and empty lines too, so the number in the message is the line's
        // place in the file.
        ++line_number;
        // All trailing line feeds and carriage returns go, so a file gives the same texts with
        // either kind of line end.
        std::size_t len = std::strlen(buffer);
        while (len > 0 && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r')) buffer[--len] = '\0';
        if (is_option_line(buffer)) {
            list->add(buffer);
            continue;
        }
        if (is_blank_line(buffer)) {
            std::fprintf(stderr, "Skipping line %d of %s: empty line\n", line_number, path);
            continue;
        }
        list->add(buffer);
    }
    std::free(buffer);
    std::fclose(file);
    return true;
}

// Indexed by LimitType, so both must keep the same order.
const char* const LIMIT_NAMES[] = {"depth", "time", "nodes", "mate", "perft"};

// A mate search stops early only when it finds a mate; without one it would
// go on to the deepest iteration. A mate in n moves lies 2n - 1 plies ahead,
// and reductions can hide it from an iteration of that depth, so the search
// gives up after twice as many.
constexpr std::int64_t MATE_DEPTH_PER_MOVE = 4;

// Limits as the search sees them: 32-bit fields saturate, like every number
// the engine reads.
bool bench_limit_ends_search(LimitType type, std::int64_t limit) {
    switch (type) {
    case LIMIT_TIME:
    case LIMIT_DEPTH:
        // Tests the saturated value because that is what gets stored: a limit of 2^32 becomes 2^31
        // - 1 and is accepted, where plain truncation would turn it into 0.
        return saturate_int32(limit) != 0;  // 0 means no limit; below 0 stops at once
    case LIMIT_NODES:
        return limit > 0;  // a negative count would wrap to 2^64 - n nodes
    case LIMIT_MATE:
        return limit > 0;  // no mate is ever found within 0 or fewer moves
    default:
        return true;  // perft ends at any depth
    }
}

// Writes only the fields of the chosen kind and relies on go_limits having been zeroed before, so
// that no other limit is in force.
void store_bench_limit(LimitType type, std::int64_t limit) {
    switch (type) {
    case LIMIT_TIME:
        go_limits.movetime = saturate_int32(limit);
        break;
    case LIMIT_NODES:
        go_limits.nodes = static_cast<std::uint64_t>(limit);
        break;
    case LIMIT_MATE:
        go_limits.mate = saturate_int32(limit);
        // The product is taken in 64 bits, since MATE_DEPTH_PER_MOVE is a 64-bit constant, so even
        // a saturated mate count cannot overflow. Mate in 3 gives depth 12; large counts end at
        // PLY_LIMIT - 1.
        go_limits.depth =
            static_cast<std::int32_t>(std::min<std::int64_t>(go_limits.mate * MATE_DEPTH_PER_MOVE, PLY_LIMIT - 1));
        break;
    default:
        // Depth and perft share this field; the command reads it back as the perft depth.
        go_limits.depth = saturate_int32(limit);
        break;
    }
}

// Any word that is not recognised means depth. "time", "nodes" and "mate" must be in lower case,
// while "perft" is accepted in any case.
LimitType limit_type_of(const char* word) {
    if (std::strcmp(word, "time") == 0) return LIMIT_TIME;
    if (std::strcmp(word, "nodes") == 0) return LIMIT_NODES;
    if (std::strcmp(word, "mate") == 0) return LIMIT_MATE;
    if (strcasecmp(word, "perft") == 0) return LIMIT_PERFT;
    return LIMIT_DEPTH;
}

// eval_mode for position number `n` (1-based); -1 leaves it alone.
int eval_mode_for(const char* word, int n) {
    if (strcasecmp(word, "classical") == 0) return 2;
    if (strcasecmp(word, "nnue") == 0) return 0;
    if (strcasecmp(word, "pure") == 0) return 1;
    // Odd positions get mode 2 and even ones mode 0, so position 1 runs like "classical" and
    // position 2 like "nnue".
    if (strcasecmp(word, "mixed") == 0) return (n & 1) ? 2 : 0;
    return -1;
}

}  // namespace

// The words are positional, so a later one can be given only together with all those before it:
// "16 1 5" runs depth 5 on the default list, and changing the limit type takes five words. Null
// arguments count as an empty text and give every default.
void parse_bench_arguments(const char* args, BenchArguments* out) {
    char word[4096];
    const char* p = args ? args : "";
    p = next_word(p, word, sizeof word);
    out->hash_mb = word[0] ? parse_int32(word) : 16;
    p = next_word(p, word, sizeof word);
    out->threads = word[0] ? parse_int32(word) : 1;
    p = next_word(p, word, sizeof word);
    // Read as 64 bits because a node limit may exceed the 32-bit range; the other kinds are
    // saturated when stored.
    out->limit = word[0] ? parse_int64(word) : 13;
    p = next_word(p, out->source, sizeof out->source);
    if (!out->source[0]) std::strcpy(out->source, "default");
    p = next_word(p, out->limit_type, sizeof out->limit_type);
    if (!out->limit_type[0]) std::strcpy(out->limit_type, "depth");
    next_word(p, out->evaluation, sizeof out->evaluation);
    if (!out->evaluation[0]) std::strcpy(out->evaluation, "mixed");
}

void bench_command(CommandContext* context, const char* args) {
    BenchArguments a;
    parse_bench_arguments(args, &a);
    // Only the "current" source reads the command loop's position, so a refused position stops
    // that source alone.
    if (strcasecmp(a.source, "current") == 0 && report_refused_position(context)) return;

    // These checks come before the running search is stopped, so a command refused here leaves
    // that search and the settings as they were.
    if (a.hash_mb < 1 || a.hash_mb > BENCH_MAX_HASH_MB) {
        std::fprintf(stderr, "Invalid hash size %lld: bench needs 1 to %lld MB\n", a.hash_mb, BENCH_MAX_HASH_MB);
        return;
    }
    if (a.threads < 1 || a.threads > BENCH_MAX_THREADS) {
        std::fprintf(stderr, "Invalid thread count %lld: bench needs 1 to %lld threads\n", a.threads,
                     BENCH_MAX_THREADS);
        return;
    }
    // Bench holds the command loop, so no stop can reach its searches: each
    // one has to end by itself.
    const LimitType type = limit_type_of(a.limit_type);
    if (!bench_limit_ends_search(type, a.limit)) {
        std::fprintf(stderr, "Invalid bench limit %lld for limit type %s: the search would never end\n", a.limit,
                     LIMIT_NAMES[type]);
        return;
    }
    // A search still running (bench given during a search) is stopped and
    // collected before anything it reads changes.
    stop_running_search();
    collect_running_search();
    // Clears what an earlier go command left behind, which would otherwise limit the bench
    // searches along with the one limit stored below.
    std::memset(&go_limits, 0, sizeof go_limits);

    requested_settings.hash_mb = static_cast<std::uint64_t>(a.hash_mb);
    requested_settings.threads = static_cast<std::uint64_t>(a.threads);
    apply_pending_settings();
    request_new_game_reset();
    store_bench_limit(type, a.limit);

    BenchList list;
    if (strcasecmp(a.source, "default") == 0) {
        for (int i = 0; i < BENCH_DEFAULT_LINE_COUNT; ++i) list.add(BENCH_DEFAULT_LINES[i]);
        list.owned = true;
    } else if (strcasecmp(a.source, "current") == 0) {
        char fen[128];
        // The position travels as a FEN, so the game moves that led to it do not reach the bench
        // context.
        position_to_fen(&context->position, fen);
        list.add(fen);
        list.owned = true;
    } else if (!load_file_list(a.source, &list)) {
        list.release();
        return;
    }

    // With a context of its own, bench leaves the command loop's position unchanged for the
    // commands that follow.
    CommandContext* bench_context = create_command_context(217, 10000);
    std::int64_t start = current_time_ms();
    int option_lines = 0;
    for (int i = 0; i < list.count; ++i)
        if (is_option_line(list.lines[i])) ++option_lines;
    // Option lines are left out of the total, to match the position numbers printed below.
    const int positions = list.count - option_lines;

    std::uint64_t total = 0;
    int number = 0;
    for (int i = 0; i < list.count; ++i) {
        const char* line = list.lines[i];
        if (is_option_line(line)) {
            char text[118];
            std::size_t len = std::strlen(line);
            // Skips "setoption" and the blank after it, ten characters: "setoption name X" passes
            // on "name X", and a bare "setoption" passes an empty text.
            const char* rest = len > 10 ? line + 10 : "";
            std::snprintf(text, sizeof text, "%s", rest);
            setoption_command(text);
            continue;
        }
        // Counted before the line is tried, so a refused line keeps its number and the alternation
        // of "mixed" does not shift for the positions after it.
        ++number;
        char command[128];
        std::snprintf(command, sizeof command, "fen %s", line);
        // A refused line has printed why and is passed over.
        if (!position_command(bench_context, command)) continue;
        std::fprintf(stderr, "\nPosition: %d/%d\n", number, positions);
        lock_output();
        std::printf("position fen %s\n", line);
        std::fflush(stdout);
        unlock_output();
        if (type == LIMIT_PERFT) {
            // Perft runs on this thread and has finished when the call returns, so there is no
            // worker to wait for. A refused depth adds 0.
            total += perft_root_report(&bench_context->position, go_limits.depth);
        } else {
            int mode = eval_mode_for(a.evaluation, number);
            if (mode >= 0) eval_mode = mode;
            // Set anew for each position, so that a time limit covers one search and not the whole
            // run.
            go_limits.start_time = current_time_ms();
            start_search(&bench_context->position, false);
            // Keeps the searches one at a time: the next pass changes the bench position,
            // eval_mode and the start time, and the node count is read only once this worker is
            // done.
            await_worker_done(worker_pool.workers[0]);
            total += total_nodes();
        }
    }
    // The added 1 keeps the division below from dividing by zero: 500 nodes within the same
    // millisecond count as 1 ms and print 500000 nodes per second.
    std::uint64_t elapsed = static_cast<std::uint64_t>(current_time_ms() - start + 1);
    std::fprintf(stderr,
                 "\n===========================\nTotal time (ms) : %llu\nNodes searched  : %llu\nNodes/second    : "
                 "%llu\n",
                 static_cast<unsigned long long>(elapsed), static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(total * 1000 / elapsed));
    free_command_context(bench_context);
    list.release();
}
