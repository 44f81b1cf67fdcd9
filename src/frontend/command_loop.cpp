#include "frontend/command_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "evaluation/network/network.h"
#include "frontend/bench.h"
#include "frontend/board_reports.h"
#include "frontend/command_context.h"
#include "frontend/control_commands.h"
#include "frontend/identification.h"
#include "frontend/options.h"
#include "frontend/uci_text.h"
#include "frontend/go_command.h"
#include "search/limits.h"
#include "search/worker.h"
#include "system/decimal.h"
#include "system/fatal.h"
#include "system/files.h"
#include "system/output.h"

namespace {

constexpr std::uint64_t LINE_BUFFER_START = 1024;
// The loop's own position: records 0-99 hold the history window below the
// root record 100; a `position` command plays at most 100 moves per wrap.
constexpr int CONTEXT_RECORDS = 215;
constexpr int CONTEXT_MOVES = 1000;
constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char* skip_blanks(char* text) {
    while (is_blank(*text)) ++text;
    return text;
}

void uci_command(CommandContext*, char*) {
    lock_output();
    std::printf("id name ");
    print_identification(true);
    std::printf("\n");
    list_options();
    std::printf("uciok\n");
    std::fflush(stdout);
    unlock_output();
}

void stop_command(CommandContext*, char*) { stop_running_search(); }
void ponderhit_command(CommandContext*, char*) { uci_ponderhit(); }
void isready_command(CommandContext*, char*) { uci_isready(); }
void ucinewgame_command(CommandContext*, char*) { uci_ucinewgame(); }
void position_command_entry(CommandContext* context, char* args) { position_command(context, args); }
void go_command_entry(CommandContext* context, char* args) { go_command(context, args); }
void bench_command_entry(CommandContext* context, char* args) { bench_command(context, args); }
void setoption_command_entry(CommandContext*, char* args) { setoption_command(args); }
void display_command(CommandContext* context, char*) {
    if (!report_refused_position(context)) print_position(&context->position);
}

// perft runs as a bench of the current position with the present settings.
void perft_command_entry(CommandContext* context, char* args) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d current perft", option_int(OPT_HASH), option_int(OPT_THREADS),
                  parse_int32(args));
    bench_command(context, text);
}

void compiler_command(CommandContext*, char*) {
    print_compiler_block();
    std::fflush(stdout);
}

void export_net_command(CommandContext*, char*) {
    std::printf("No embedded network fie.\n");
    std::fflush(stdout);
}

// Commands by their whole, case-sensitive first token. `quit` and comment
// lines are handled by the loop itself.
struct CommandEntry {
    const char* token;
    void (*handler)(CommandContext* context, char* args);
};

const CommandEntry COMMANDS[] = {
    {"stop", stop_command},
    {"ponderhit", ponderhit_command},
    {"uci", uci_command},
    {"ucinewgame", ucinewgame_command},
    {"isready", isready_command},
    {"go", go_command_entry},
    {"position", position_command_entry},
    {"setoption", setoption_command_entry},
    {"bench", bench_command_entry},
    {"d", display_command},
    {"perft", perft_command_entry},
    {"compiler", compiler_command},
    {"export_net", export_net_command},
};

// Splits a line into its token and argument text (both point into line).
void split_command(char* line, char** token, char** args) {
    char* start = skip_blanks(line);
    char* end = start;
    while (*end != '\0' && !is_blank(*end)) ++end;
    *token = start;
    if (*end == '\0') {
        *args = end;
        return;
    }
    *end = '\0';
    *args = skip_blanks(end + 1);
}

// Removes the line end: one line feed, then one carriage return, if present.
void strip_line_end(char* line) {
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
}

// Joins the program's arguments, each followed by one blank.
char* join_arguments(int argc, char** argv, std::uint64_t* capacity) {
    std::uint64_t length = 0;
    for (int i = 1; i < argc; ++i) length += std::strlen(argv[i]) + 1;
    *capacity = length + 1 > LINE_BUFFER_START ? length + 1 : LINE_BUFFER_START;
    char* text = static_cast<char*>(std::malloc(*capacity));
    if (text == nullptr) return nullptr;
    char* out = text;
    for (int i = 1; i < argc; ++i) {
        std::size_t n = std::strlen(argv[i]);
        std::memcpy(out, argv[i], n);
        out += n;
        *out++ = ' ';
    }
    *out = '\0';
    return text;
}

// The loop's position starts as the standard start position.
void set_start_position(CommandContext* context) {
    Position* pos = &context->position;
    pos->current_record = context->stack_base + POSITION_ROOT_RECORD;
    context->stack_base[POSITION_ROOT_RECORD - 1].list_end = context->move_buffer;
    set_position(pos, START_FEN, 0);
    mark_root_repetitions(pos);
}

}  // namespace

void run_command_loop(int argc, char** argv) {
    const bool command_line_mode = argc > 1;
    worker_pool.searching.store(0, std::memory_order_relaxed);
    worker_pool.sleeping.store(0, std::memory_order_relaxed);

    CommandContext* context = create_command_context(CONTEXT_RECORDS, CONTEXT_MOVES);
    std::uint64_t capacity = 0;
    char* line = nullptr;
    if (command_line_mode) {
        line = join_arguments(argc, argv, &capacity);
    } else {
        capacity = LINE_BUFFER_START;
        line = static_cast<char*>(std::malloc(capacity));
        if (line != nullptr) line[0] = '\0';
    }
    if (context == nullptr || line == nullptr) {
        std::fprintf(stderr, "Not enough memory for the command loop\n");
        fatal_exit();
    }
    set_start_position(context);

    for (;;) {
        if (!command_line_mode && read_line(&line, &capacity, stdin) == 0) std::strcpy(line, "quit");
        strip_line_end(line);
        char* token;
        char* args;
        split_command(line, &token, &args);

        const bool quit = std::strcmp(token, "quit") == 0;
        if (quit) {
            stop_running_search();
        } else if (token[0] != '#') {
            const CommandEntry* found = nullptr;
            for (const CommandEntry& entry : COMMANDS)
                if (std::strcmp(token, entry.token) == 0) found = &entry;
            if (found != nullptr) {
                found->handler(context, args);
            } else {
                std::printf("Unknown command: %s %s\n", token, args);
                std::fflush(stdout);
            }
        }
        if (command_line_mode || quit) break;
    }

    // No stop or ponderhit can follow a command given on the command line:
    // an infinite or pondering search started there, or one without any
    // limit, ends like end of input.
    if (command_line_mode && (!search_has_a_limit(go_limits) || worker_pool.pondering.load(std::memory_order_relaxed)))
        stop_running_search();
    collect_running_search();
    std::free(line);
    free_command_context(context);
}
