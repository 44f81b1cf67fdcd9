#include "frontend/command_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/control_commands.h"
#include "frontend/identification.h"
#include "frontend/options.h"
#include "system/files.h"
#include "system/output.h"

namespace {

constexpr std::uint64_t LINE_BUFFER_START = 1024;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char* skip_blanks(char* text) {
    while (is_blank(*text)) ++text;
    return text;
}

void uci_command(char*) {
    lock_output();
    std::printf("id name ");
    print_identification(true);
    std::printf("\n");
    list_options();
    std::printf("uciok\n");
    std::fflush(stdout);
    unlock_output();
}

void isready_command(char*) { uci_isready(); }
void ucinewgame_command(char*) { uci_ucinewgame(); }
void setoption_handler(char* args) { setoption_command(args); }
void stop_command(char*) { stop_running_search(); }
void ponderhit_command(char*) { uci_ponderhit(); }

void compiler_command(char*) {
    print_compiler_block();
    std::fflush(stdout);
}

// Commands by their whole, case-sensitive first token.
struct CommandEntry {
    const char* token;
    void (*handler)(char* args);
};

const CommandEntry COMMANDS[] = {
    {"uci", uci_command},
    {"isready", isready_command},
    {"ucinewgame", ucinewgame_command},
    {"setoption", setoption_handler},
    {"stop", stop_command},
    {"ponderhit", ponderhit_command},
    {"compiler", compiler_command},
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

}  // namespace

void run_command_loop(int argc, char** argv) {
    const bool command_line_mode = argc > 1;
    std::uint64_t capacity = 0;
    char* line = nullptr;
    if (command_line_mode) {
        line = join_arguments(argc, argv, &capacity);
    } else {
        capacity = LINE_BUFFER_START;
        line = static_cast<char*>(std::malloc(capacity));
        if (line != nullptr) line[0] = '\0';
    }
    if (line == nullptr) return;

    for (;;) {
        if (!command_line_mode && read_line(&line, &capacity, stdin) == 0) std::strcpy(line, "quit");
        strip_line_end(line);
        char* token;
        char* args;
        split_command(line, &token, &args);

        bool quit = std::strcmp(token, "quit") == 0;
        if (quit) {
            stop_running_search();
        } else if (token[0] == '#') {
        } else {
            const CommandEntry* found = nullptr;
            for (const CommandEntry& entry : COMMANDS)
                if (std::strcmp(token, entry.token) == 0) found = &entry;
            if (found != nullptr) {
                found->handler(args);
            } else {
                std::printf("Unknown command: %s %s\n", token, args);
                std::fflush(stdout);
            }
        }
        if (command_line_mode || quit) break;
    }
    collect_running_search();
    std::free(line);
}
