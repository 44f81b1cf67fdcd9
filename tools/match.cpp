// Plays two configurations of the engine against each other and reports the
// result: wins, draws and losses of side A, its score and Elo difference
// with a 95 % interval, time forfeits, illegal moves and missing replies.
//
//   match [options]
//
// Each side is an engine program and a list of UCI options:
//   --a-engine PATH, --b-engine PATH  the programs (default: korvel-avx2 of
//                        the build this tool belongs to, build/korvel-avx2)
//   --a-option NAME=VALUE, --b-option NAME=VALUE  a UCI option, repeatable;
//                        checked against the engine's own option list
//                        (NAME alone for a button)
//   --a-name TEXT, --b-name TEXT  names for the report and the PGN
//   --threads N, --hash MB  Threads and Hash of both sides (1 and 16), set
//                        where the engine has them; an --a-option or
//                        --b-option of the same name wins
// Engines run in the directory of their program, as a GUI starts them, so
// the default network beside the program is found; give other files
// (EvalFile, SyzygyPath, BookFile) as absolute paths.
//
// Limits of each move:
//   --tc [MOVES/]BASE[+INC]  clock in seconds, up to three decimals
//                        (10+0.1, 40/60, 0.5+0.005); default 10+0.1 when no
//                        limit is given. The tool keeps the clocks and sends
//                        go wtime btime winc binc [movestogo].
//   --nodes N, --depth N  a fixed budget per move (alone, or with --tc)
//   --time-margin MS     a clock may fall this far below zero before the side
//                        loses on time (0)
//   --reply-timeout MS   how long a move may take in games without a clock
//                        before it counts as no reply (60000); with a clock a
//                        move gets its remaining time, the margin and 5 s
//
// Openings: each opening is played twice, with colours swapped.
//   --openings FILE      FEN or EPD lines (board, side, castling, en passant
//                        and, for FEN, the two counters), used in order and
//                        again from the top when the match needs more
//   otherwise they are generated: from the start position, random legal
//   moves chosen by --seed N (1), --opening-plies N (8), then kept when a
//   search of side A's configuration (on one thread, after ucinewgame) to
//   --opening-depth N (8), or of --opening-nodes N, scores within
//   --opening-cp N (100) centipawns. The same seed and side A give the same
//   openings, whatever the concurrency; to play one set of openings in
//   several matches, write it once with --save-openings and give it with
//   --openings.
//   --save-openings FILE  writes the openings used as FEN lines
//   --games 0 --opening-count N --save-openings FILE  writes N openings, the
//                        ones of a match of 2N games, and plays none
//
// Games end by the rules (mate, stalemate, threefold repetition, fifty
// moves, insufficient material), by a time forfeit, an illegal move or a
// missing bestmove (the engine is then restarted), or by adjudication on
// the scores that both engines report:
//   --draw-move N (40) --draw-count N (8) --draw-score CP (10): a draw from
//                        move N on when the scores of both engines stayed
//                        within CP for N consecutive moves of each side, with
//                        no capture or pawn move between
//   --resign-count N (4) --resign-score CP (600): a win when both engines
//                        agreed for N moves each that one side is ahead by CP
//   --max-plies N (800): a draw after N plies played in the game
//   A count of 0 turns a rule off; --no-adjudication turns all three off.
//
// Running:
//   --games N            games to play (100), rounded up to an even number;
//                        0 with --save-openings: openings only (see above)
//   --concurrency N      games at once, each with its own two engines
//                        (number of processors minus one)
//   --pgn FILE           writes the games as PGN (SAN moves, with the score,
//                        depth and time of each move in a comment)
//
// Progress goes to standard output, one line a game as it ends, then the
// report. The Elo interval comes from the variance of the pair scores
// (pentanomial), which accounts for the two games of an opening being
// related. Exit code 0 after a match; 2 on bad arguments, an option the
// engine does not have or take included; 1 when an engine cannot be started
// or a file cannot be read or written.
//
//   build/tools/match --games 400 --tc 10+0.1 --concurrency 14
//         --a-name hybrid --b-name classical --b-option "Use NNUE=classical"
//   build/tools/match --games 2 --nodes 5000 --b-option "EvalFile=/tmp/x.nnue"
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "board/position.h"
#include "board/start_up.h"
#include "match/match_core.h"
#include "match/opening_file.h"
#include "process/engine_process.h"

using korvel_match::Adjudicator;
using korvel_match::AdjudicationRules;
using korvel_match::Ending;
using korvel_match::GameBoard;
using korvel_match::GameClock;
using korvel_match::MatchTally;
using korvel_match::SearchScore;
using korvel_match::TimeControl;
using korvel_common::EngineProcess;

namespace {

using Clock = std::chrono::steady_clock;
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr int SIDE_A = 0, SIDE_B = 1;
constexpr long long CLOCK_GRACE_MS = 5000;

// ---------------------------------------------------------------------------
// Settings from the command line.
// ---------------------------------------------------------------------------
struct Side {
    const char* label;  // "A" or "B"
    std::string name;
    std::string program;    // absolute path
    std::string directory;  // where it runs
    std::vector<std::pair<std::string, std::string>> options;  // as given
    std::vector<std::string> setoptions;  // checked commands, Threads and Hash first
    std::vector<std::string> notes;       // the engine's info strings at a first search
};

struct Settings {
    Side sides[2] = {{"A", "", "", "", {}, {}, {}}, {"B", "", "", "", {}, {}, {}}};
    int threads = 1;
    int hash = 16;
    int games = 100;
    bool timed = false;
    TimeControl tc;
    long long nodes = 0;
    int depth = 0;
    long long margin_ms = 0;
    long long reply_timeout_ms = 60000;
    std::string openings_file;
    std::uint64_t seed = 1;
    int opening_plies = 8;
    int opening_depth = 8;
    long long opening_nodes = 0;
    int opening_cp = 100;
    int opening_count = 0;  // with games 0
    std::string save_openings;
    AdjudicationRules rules;
    int concurrency = 1;
    std::string pgn_file;
};

void print_usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: match [options]\n"
                 "  --a-engine PATH  --b-engine PATH      engine programs (default korvel-avx2 of this build)\n"
                 "  --a-option N=V   --b-option N=V       UCI options, repeatable\n"
                 "  --a-name TEXT    --b-name TEXT        names in the report and PGN\n"
                 "  --threads N (1)  --hash MB (16)       for both sides\n"
                 "  --tc [MOVES/]BASE[+INC]  (10+0.1)     seconds; or --nodes N, --depth N\n"
                 "  --time-margin MS (0)  --reply-timeout MS (60000)\n"
                 "  --openings FILE | --seed N (1) --opening-plies N (8) --opening-depth N (8)\n"
                 "                    --opening-nodes N --opening-cp N (100)\n"
                 "  --save-openings FILE   (with --games 0 --opening-count N: openings only)\n"
                 "  --draw-move N (40) --draw-count N (8) --draw-score CP (10)\n"
                 "  --resign-count N (4) --resign-score CP (600) --max-plies N (800) --no-adjudication\n"
                 "  --games N (100)  --concurrency N (processors - 1)  --pgn FILE\n"
                 "See the header of tools/match.cpp for details.\n");
}

bool parse_integer(const std::string& text, long long low, long long high, long long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

// The absolute path of a program and its directory; false when it is not
// an executable file.
bool resolve_program(const std::string& path, Side* side) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer) || ::access(buffer, X_OK) != 0) return false;
    side->program = buffer;
    side->directory = side->program.substr(0, side->program.rfind('/'));
    if (side->directory.empty()) side->directory = "/";
    return true;
}

// korvel-avx2 in the build directory above this tool (build/tools/match).
std::string default_engine_path() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "build/korvel-avx2";
    std::string self(buffer, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/')) + "/../korvel-avx2";
}

// Parses the command line; returns 0 to go on, else the exit code.
int parse_arguments(int argc, char** argv, Settings* s) {
    // Flags with a whole number: where it goes and its range.
    struct NumberFlag {
        const char* flag;
        long long low, high;
        int* small;        // one of these two
        long long* large;
    };
    long long seed = 1;
    const NumberFlag numbers[] = {
        {"--threads", 1, 512, &s->threads, nullptr},
        {"--hash", 1, 33554432, &s->hash, nullptr},
        {"--games", 0, 10000000, &s->games, nullptr},
        {"--nodes", 1, LLONG_MAX, nullptr, &s->nodes},
        {"--depth", 1, 245, &s->depth, nullptr},
        {"--time-margin", 0, 3600000, nullptr, &s->margin_ms},
        {"--reply-timeout", 1, 86400000, nullptr, &s->reply_timeout_ms},
        {"--seed", 0, LLONG_MAX, nullptr, &seed},
        {"--opening-plies", 0, 40, &s->opening_plies, nullptr},
        {"--opening-depth", 1, 245, &s->opening_depth, nullptr},
        {"--opening-nodes", 1, LLONG_MAX, nullptr, &s->opening_nodes},
        {"--opening-cp", 0, 100000, &s->opening_cp, nullptr},
        {"--opening-count", 1, 5000000, &s->opening_count, nullptr},
        {"--draw-move", 0, 100000, &s->rules.draw_move, nullptr},
        {"--draw-count", 0, 100000, &s->rules.draw_count, nullptr},
        {"--draw-score", 0, 100000, &s->rules.draw_score, nullptr},
        {"--resign-count", 0, 100000, &s->rules.resign_count, nullptr},
        {"--resign-score", 1, 100000, &s->rules.resign_score, nullptr},
        {"--max-plies", 0, 100000, &s->rules.max_plies, nullptr},
        {"--concurrency", 1, 4096, &s->concurrency, nullptr},
    };
    // Flags with a text.
    std::string engine_path[2], tc_text;
    std::vector<std::string> options[2];
    struct TextFlag {
        const char* flag;
        std::string* text;
        std::vector<std::string>* list;
    };
    const TextFlag texts[] = {
        {"--a-engine", &engine_path[SIDE_A], nullptr}, {"--b-engine", &engine_path[SIDE_B], nullptr},
        {"--a-option", nullptr, &options[SIDE_A]},     {"--b-option", nullptr, &options[SIDE_B]},
        {"--a-name", &s->sides[SIDE_A].name, nullptr}, {"--b-name", &s->sides[SIDE_B].name, nullptr},
        {"--tc", &tc_text, nullptr},                   {"--openings", &s->openings_file, nullptr},
        {"--save-openings", &s->save_openings, nullptr}, {"--pgn", &s->pgn_file, nullptr},
    };
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            print_usage(stdout);
            return -1;
        }
        if (flag == "--no-adjudication") {
            s->rules.draw_count = 0;
            s->rules.resign_count = 0;
            s->rules.max_plies = 0;
            continue;
        }
        auto number = std::find_if(std::begin(numbers), std::end(numbers), [&](const NumberFlag& f) { return flag == f.flag; });
        auto text = std::find_if(std::begin(texts), std::end(texts), [&](const TextFlag& f) { return flag == f.flag; });
        if (number == std::end(numbers) && text == std::end(texts)) {
            std::fprintf(stderr, "match: unknown option %s\n", flag.c_str());
            print_usage(stderr);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "match: %s needs a value\n", flag.c_str());
            return 2;
        }
        std::string value = argv[++i];
        given.push_back(flag);
        if (text != std::end(texts)) {
            if (text->text) *text->text = value;
            else text->list->push_back(value);
            continue;
        }
        long long n = 0;
        if (!parse_integer(value, number->low, number->high, &n)) {
            std::fprintf(stderr, "match: %s wants a whole number from %lld to %lld, not \"%s\"\n", flag.c_str(),
                         number->low, number->high, value.c_str());
            return 2;
        }
        if (number->small) *number->small = static_cast<int>(n);
        else *number->large = n;
    }
    auto was_given = [&](const char* flag) { return std::find(given.begin(), given.end(), flag) != given.end(); };
    s->seed = static_cast<std::uint64_t>(seed);
    for (int side = 0; side < 2; ++side) {
        for (const std::string& option : options[side]) {
            std::size_t eq = option.find('=');
            std::string name = option.substr(0, eq), v = eq == std::string::npos ? "" : option.substr(eq + 1);
            if (name.empty()) {
                std::fprintf(stderr, "match: an option wants NAME=VALUE, not \"%s\"\n", option.c_str());
                return 2;
            }
            s->sides[side].options.emplace_back(name, v);
        }
    }
    if (was_given("--tc")) {
        auto tc = korvel_match::parse_time_control(tc_text);
        if (!tc) {
            std::fprintf(stderr, "match: --tc wants [MOVES/]BASE[+INC] in seconds (10+0.1, 40/60), not \"%s\"\n",
                         tc_text.c_str());
            return 2;
        }
        s->tc = *tc;
        s->timed = true;
    }
    bool explicit_limit = s->timed || was_given("--nodes") || was_given("--depth");
    bool concurrency_given = was_given("--concurrency");
    if (!explicit_limit) {
        s->tc = *korvel_match::parse_time_control("10+0.1");
        s->timed = true;
    }
    if (s->games % 2) ++s->games;
    if (s->games == 0 && (s->save_openings.empty() || !was_given("--opening-count"))) {
        std::fprintf(stderr, "match: --games 0 plays nothing: it writes openings only, with --save-openings FILE "
                             "and --opening-count N\n");
        return 2;
    }
    if (s->games > 0 && was_given("--opening-count")) {
        std::fprintf(stderr, "match: --opening-count goes with --games 0 (a match uses one opening per two games)\n");
        return 2;
    }
    if (!concurrency_given) {
        unsigned cores = std::thread::hardware_concurrency();
        s->concurrency = cores > 1 ? static_cast<int>(cores) - 1 : 1;
    }
    s->concurrency = std::min(s->concurrency, s->games > 0 ? s->games : s->opening_count);
    for (int side = 0; side < 2; ++side) {
        Side& d = s->sides[side];
        std::string path = engine_path[side].empty() ? default_engine_path() : engine_path[side];
        if (!resolve_program(path, &d)) {
            std::fprintf(stderr, "match: side %s: no program %s\n", d.label, path.c_str());
            return 2;
        }
        if (d.name.empty()) {
            d.name = d.program.substr(d.program.rfind('/') + 1);
            for (std::size_t k = 0; k < d.options.size(); ++k)
                d.name += (k ? ", " : " (") + d.options[k].first + "=" + d.options[k].second + (k + 1 == d.options.size() ? ")" : "");
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// UCI options: the engine's list, and checked setoption commands.
// ---------------------------------------------------------------------------
struct OptionSpec {
    std::string name, type;
    long long min = 0, max = 0;
    std::vector<std::string> vars;
};

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "option name <words> type <t> [default ..] [min n] [max n] [var <words>]*"
std::vector<OptionSpec> read_option_list(const std::vector<std::string>& lines) {
    std::vector<OptionSpec> specs;
    for (const std::string& line : lines) {
        std::vector<std::string> w = split_words(line);
        if (w.size() < 4 || w[0] != "option" || w[1] != "name") continue;
        OptionSpec spec;
        std::size_t i = 2;
        std::string* field = &spec.name;
        std::string scratch;
        for (; i < w.size(); ++i) {
            const std::string& word = w[i];
            if (word == "type" || word == "default" || word == "min" || word == "max" || word == "var") {
                if (word == "type") field = &spec.type;
                else if (word == "var") field = &spec.vars.emplace_back();
                else field = &scratch;
                if (word == "min" && i + 1 < w.size()) parse_integer(w[i + 1], LLONG_MIN, LLONG_MAX, &spec.min);
                if (word == "max" && i + 1 < w.size()) parse_integer(w[i + 1], LLONG_MIN, LLONG_MAX, &spec.max);
                if (field == &scratch) scratch.clear();
                continue;
            }
            if (!field->empty()) *field += ' ';
            *field += word;
        }
        specs.push_back(spec);
    }
    return specs;
}

// The setoption command for NAME=VALUE, with the engine's spelling of the
// name and of a combo value; empty with *error set when the engine would
// not take it as meant.
std::string setoption_command(const std::vector<OptionSpec>& specs, const std::string& name, const std::string& value,
                              std::string* error) {
    for (const OptionSpec& spec : specs) {
        if (lower(spec.name) != lower(name)) continue;
        std::string command = "setoption name " + spec.name;
        if (spec.type == "button") {
            if (!value.empty()) *error = "option " + spec.name + " is a button and takes no value";
            return error->empty() ? command : "";
        }
        std::string v = value;
        if (spec.type == "spin") {
            long long n;
            if (!parse_integer(value, spec.min, spec.max, &n)) {
                *error = "option " + spec.name + " wants a whole number from " + std::to_string(spec.min) + " to " +
                         std::to_string(spec.max) + ", not \"" + value + "\"";
                return "";
            }
        } else if (spec.type == "check") {
            v = lower(value);
            if (v != "true" && v != "false") {
                *error = "option " + spec.name + " wants true or false, not \"" + value + "\"";
                return "";
            }
        } else if (spec.type == "combo") {
            auto it = std::find_if(spec.vars.begin(), spec.vars.end(),
                                   [&](const std::string& var) { return lower(var) == lower(value); });
            if (it == spec.vars.end()) {
                *error = "option " + spec.name + " has no value \"" + value + "\" (";
                for (std::size_t k = 0; k < spec.vars.size(); ++k) *error += (k ? ", " : "") + spec.vars[k];
                *error += ")";
                return "";
            }
            v = *it;
        }
        return command + " value " + v;
    }
    *error = "the engine has no option \"" + name + "\"";
    return "";
}

// ---------------------------------------------------------------------------
// Engine processes.
// ---------------------------------------------------------------------------
std::string engine_failure(EngineProcess& e, const std::string& what) {
    std::string text = what;
    int code = e.wait_exit(200);
    if (code != -1) text += " (it ended with exit code " + std::to_string(code) + ")";
    const std::string& err = e.error_text();
    if (!err.empty()) text += "; its standard error:\n" + err;
    return text;
}

// Starts a side's engine with its checked options and waits until it is
// ready; null with *error set when that fails.
std::unique_ptr<EngineProcess> start_engine(const Side& side, const std::vector<std::string>& setoptions,
                                            std::string* error, std::vector<std::string>* uci_reply = nullptr) {
    auto e = std::make_unique<EngineProcess>(side.program, side.directory, std::vector<std::string>{});
    if (!e->started()) {
        *error = "could not start " + side.program;
        return nullptr;
    }
    e->send("uci");
    std::vector<std::string> lines = e->read_until("uciok", 30000);
    if (!e->found_last()) {
        *error = engine_failure(*e, side.program + " did not answer uci");
        return nullptr;
    }
    if (uci_reply) *uci_reply = lines;
    for (const std::string& command : setoptions) e->send(command);
    e->send("isready");
    e->read_until("readyok", 120000);
    if (!e->found_last()) {
        *error = engine_failure(*e, side.program + " did not answer isready");
        return nullptr;
    }
    return e;
}

void stop_engine(std::unique_ptr<EngineProcess>& e) {
    if (!e) return;
    e->send("quit");
    e->wait_exit(5000);
    e.reset();
}

// Checks a side's options against its engine, and runs one short search to
// show which evaluation it uses. Returns 0 when the side can play, else the
// exit code after a message: 2 for an option the engine does not take, 1
// when the engine fails.
int prepare_side(const Settings& s, Side* side) {
    std::string error;
    std::vector<std::string> uci_reply;
    auto probe = start_engine(*side, {}, &error, &uci_reply);
    if (!probe) {
        std::fprintf(stderr, "match: side %s: %s\n", side->label, error.c_str());
        return 1;
    }
    std::vector<OptionSpec> specs = read_option_list(uci_reply);
    side->setoptions.clear();
    // Threads and Hash are set only where the engine has them; the options
    // given on the command line must all be taken.
    std::vector<std::pair<std::string, std::string>> wanted = {{"Threads", std::to_string(s.threads)},
                                                                {"Hash", std::to_string(s.hash)}};
    for (const auto& [name, value] : wanted) {
        std::string command = setoption_command(specs, name, value, &error);
        if (!command.empty()) side->setoptions.push_back(command);
        error.clear();
    }
    for (const auto& [name, value] : side->options) {
        std::string command = setoption_command(specs, name, value, &error);
        if (command.empty()) {
            std::fprintf(stderr, "match: side %s: %s\n", side->label, error.c_str());
            return 2;
        }
        side->setoptions.push_back(command);
    }
    for (const std::string& command : side->setoptions) probe->send(command);
    probe->send("isready");
    probe->read_until("readyok", 120000);
    if (!probe->found_last()) {
        std::fprintf(stderr, "match: side %s: %s\n", side->label,
                     engine_failure(*probe, "the engine did not take its options").c_str());
        return 1;
    }
    probe->send("position startpos");
    probe->send("go depth 1");
    std::vector<std::string> lines = probe->read_until("bestmove", 60000);
    if (!probe->found_last()) {
        std::fprintf(stderr, "match: side %s: %s\n", side->label,
                     engine_failure(*probe, "the engine did not finish a search of depth 1").c_str());
        return 1;
    }
    for (const std::string& line : lines)
        if (line.compare(0, 12, "info string ") == 0) side->notes.push_back(line.substr(12));
    stop_engine(probe);
    return 0;
}

// The score of the last principal-line info among a search's lines.
SearchScore last_score(const std::vector<std::string>& lines) {
    SearchScore score;
    for (const std::string& line : lines) korvel_match::read_info_score(line, &score);
    return score;
}

// ---------------------------------------------------------------------------
// Openings.
// ---------------------------------------------------------------------------
std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Candidate k of a seed: random legal moves from the start position; empty
// when the game ended on the way.
std::string random_opening(std::uint64_t seed, std::uint64_t k, int plies) {
    std::uint64_t state = splitmix64(splitmix64(seed) ^ k);
    GameBoard board;
    board.set(START_FEN);
    for (int ply = 0; ply < plies; ++ply) {
        std::vector<Move> moves = board.legal_moves();
        if (moves.empty()) return "";
        state = splitmix64(state);
        board.play(moves[state % moves.size()]);
    }
    return board.rule_ending() == Ending::None ? board.fen() : "";
}

// Generates `count` openings; candidates are judged in parallel but kept in
// the order of their numbers, so the result depends only on the seed and on
// side A. Returns false with a message when it cannot.
bool generate_openings(const Settings& s, int count, std::vector<std::string>* out, int* tried) {
    Side probe_side = s.sides[SIDE_A];
    std::vector<std::string> setoptions = probe_side.setoptions;
    setoptions.push_back("setoption name Threads value 1");
    const std::string go = s.opening_nodes ? "go nodes " + std::to_string(s.opening_nodes)
                                           : "go depth " + std::to_string(s.opening_depth);
    const std::uint64_t limit = 1000 + 100ULL * static_cast<std::uint64_t>(count);

    std::mutex mutex;
    std::vector<std::string> fens;   // by candidate number
    std::vector<signed char> state;  // 0 pending, 1 kept, -1 rejected
    std::unordered_set<std::string> seen;
    std::size_t scanned = 0;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> done{false};
    std::string failure;

    auto worker = [&]() {
        std::string error;
        auto engine = start_engine(probe_side, setoptions, &error);
        if (!engine) {
            std::lock_guard<std::mutex> lock(mutex);
            failure = error;
            done = true;
            return;
        }
        while (!done) {
            std::uint64_t k = next++;
            if (k >= limit) break;
            std::string fen = random_opening(s.seed, k, s.opening_plies);
            bool keep = false;
            if (!fen.empty()) {
                engine->send("ucinewgame");
                engine->send("position fen " + fen);
                engine->send(go);
                std::vector<std::string> lines = engine->read_until("bestmove", static_cast<int>(s.reply_timeout_ms));
                if (!engine->found_last()) {
                    std::lock_guard<std::mutex> lock(mutex);
                    failure = engine_failure(*engine, "side A's engine did not finish a search of an opening");
                    done = true;
                    break;
                }
                SearchScore score = last_score(lines);
                keep = score.known && !score.mate && std::abs(score.value) <= s.opening_cp;
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (fens.size() <= k) {
                fens.resize(k + 1);
                state.resize(k + 1, 0);
            }
            fens[k] = fen;
            state[k] = keep ? 1 : -1;
            while (scanned < state.size() && state[scanned] != 0 && !done) {
                if (state[scanned] == 1 && seen.insert(fens[scanned]).second) {
                    out->push_back(fens[scanned]);
                    if (static_cast<int>(out->size()) == count) {
                        *tried = static_cast<int>(scanned + 1);
                        done = true;
                    }
                }
                ++scanned;
            }
        }
        stop_engine(engine);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < std::min(s.concurrency, count); ++i) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    if (!failure.empty()) {
        std::fprintf(stderr, "match: %s\n", failure.c_str());
        return false;
    }
    if (static_cast<int>(out->size()) < count) {
        std::fprintf(stderr,
                     "match: only %zu of %d openings scored within %d cp after %llu tries; "
                     "widen --opening-cp or give --openings\n",
                     out->size(), count, s.opening_cp, static_cast<unsigned long long>(limit));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Games.
// ---------------------------------------------------------------------------
struct PlayedMove {
    std::string san;
    std::string comment;
};

struct Game {
    int number = 0;  // 1-based
    int opening = 0;
    bool a_white = true;
    std::string fen;
    std::vector<PlayedMove> moves;
    Ending ending = Ending::None;
    int winner = -1;        // colour, -1 for a draw
    std::string detail;     // what went wrong, for forfeits
    int plies() const { return static_cast<int>(moves.size()); }
    int side_of(int colour) const { return (colour == WHITE) == a_white ? SIDE_A : SIDE_B; }
    const char* result() const { return winner < 0 ? "1/2-1/2" : winner == WHITE ? "1-0" : "0-1"; }
};

// Counters shared by all games.
struct Shared {
    std::mutex mutex;
    std::vector<Game> games;
    std::vector<bool> finished;
    int finished_count = 0;
    MatchTally tally;
    int forfeits[2] = {0, 0}, illegal[2] = {0, 0}, silent[2] = {0, 0}, restarts[2] = {0, 0};
    int endings[static_cast<int>(Ending::Count)] = {};
    long long plies = 0;
    std::FILE* pgn = nullptr;
    std::string date;
};

// One slot of the match: the engines of both sides that play its games.
struct Slot {
    std::unique_ptr<EngineProcess> engines[2];
    bool used[2] = {false, false};
};

std::string comment_text(const SearchScore& score, long long elapsed_us) {
    char buffer[64] = "";
    if (score.known && score.mate)
        std::snprintf(buffer, sizeof buffer, "%sM%d/%d ", score.value > 0 ? "+" : "-", std::abs(score.value),
                      score.depth);
    else if (score.known)
        std::snprintf(buffer, sizeof buffer, "%+.2f/%d ", score.value / 100.0, score.depth);
    char time[32];
    std::snprintf(time, sizeof time, "%.3fs", elapsed_us / 1e6);
    return std::string(buffer) + time;
}

// Makes sure a side's engine of the slot runs and has begun a new game;
// false with *error when it cannot.
bool ready_engine(const Settings& s, Shared& shared, Slot& slot, int side, std::string* error) {
    std::unique_ptr<EngineProcess>& e = slot.engines[side];
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (e && e->wait_exit(0) != -1) e.reset();  // it died since its last game
        if (!e) {
            if (slot.used[side]) {
                std::lock_guard<std::mutex> lock(shared.mutex);
                ++shared.restarts[side];
            }
            slot.used[side] = true;
            e = start_engine(s.sides[side], s.sides[side].setoptions, error);
            if (!e) continue;
        }
        e->send("ucinewgame");
        e->send("isready");
        e->read_until("readyok", 120000);
        if (e->found_last()) return true;
        *error = engine_failure(*e, "no readyok after ucinewgame");
        e.reset();
    }
    return false;
}

void play_game(const Settings& s, Shared& shared, Slot& slot, Game& g) {
    GameBoard board;
    board.set(g.fen);
    auto forfeit = [&](int colour, Ending ending, const std::string& detail) {
        g.ending = ending;
        g.winner = colour ^ 1;
        g.detail = detail;
    };
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        std::string error;
        if (!ready_engine(s, shared, slot, g.side_of(colour), &error)) {
            forfeit(colour, Ending::NoReply, error);
            return;
        }
    }
    GameClock clocks[2] = {GameClock(s.tc), GameClock(s.tc)};
    Adjudicator adjudicator(s.rules);
    std::string position = "position fen " + g.fen + " moves";
    for (;;) {
        int winner = -1;
        Ending ending = board.rule_ending();
        if (ending == Ending::None) ending = adjudicator.decide(board.fullmove_number(), &winner);
        if (ending != Ending::None) {
            g.ending = ending;
            if (ending == Ending::Checkmate) g.winner = board.side_to_move() ^ 1;
            if (ending == Ending::ResignAdjudication) g.winner = winner;
            return;
        }
        int us = board.side_to_move();
        std::unique_ptr<EngineProcess>& e = slot.engines[g.side_of(us)];
        std::string go = "go";
        if (s.timed) {
            go += " wtime " + std::to_string(clocks[WHITE].go_ms()) + " btime " + std::to_string(clocks[BLACK].go_ms());
            go += " winc " + std::to_string(s.tc.increment_ms) + " binc " + std::to_string(s.tc.increment_ms);
            if (s.tc.moves_to_go) go += " movestogo " + std::to_string(clocks[us].moves_left);
        }
        if (s.nodes) go += " nodes " + std::to_string(s.nodes);
        if (s.depth) go += " depth " + std::to_string(s.depth);
        long long wait_ms = s.timed ? std::max(0LL, clocks[us].remaining_us / 1000) + s.margin_ms + CLOCK_GRACE_MS
                                    : s.reply_timeout_ms;
        e->send(position);
        auto start = Clock::now();
        e->send(go);
        std::vector<std::string> lines = e->read_until("bestmove", static_cast<int>(std::min(wait_ms, 2000000000LL)));
        long long elapsed_us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        if (!e->found_last()) {
            forfeit(us, Ending::NoReply,
                    engine_failure(*e, "no bestmove within " + std::to_string(wait_ms) + " ms"));
            e.reset();  // closes its input and ends it; a new one starts for the next game
            return;
        }
        if (s.timed && !clocks[us].charge(s.tc, elapsed_us, s.margin_ms * 1000)) {
            char text[96];
            std::snprintf(text, sizeof text, "the move took %.3f s, %.3f s beyond the clock", elapsed_us / 1e6,
                          -clocks[us].remaining_us / 1e6);
            forfeit(us, Ending::TimeForfeit, text);
            return;
        }
        std::string word = korvel_common::bestmove_word(lines.back());
        Move m = board.parse(word);
        if (m == 0) {
            forfeit(us, Ending::IllegalMove, "bestmove " + word);
            return;
        }
        SearchScore score = last_score(lines);
        bool irreversible = board.irreversible(m);
        g.moves.push_back({board.play(m), comment_text(score, elapsed_us)});
        position += " " + word;
        adjudicator.record(score, us, irreversible);
    }
}

// ---------------------------------------------------------------------------
// PGN and report.
// ---------------------------------------------------------------------------
std::string ending_comment(const Game& g) {
    const char* colour_names[2] = {"White", "Black"};
    int loser = g.winner < 0 ? -1 : g.winner ^ 1;
    switch (g.ending) {
        case Ending::Checkmate: return std::string(colour_names[g.winner]) + " mates";
        case Ending::ResignAdjudication: return std::string(colour_names[g.winner]) + " wins by adjudication";
        case Ending::TimeForfeit: return std::string(colour_names[loser]) + " loses on time: " + g.detail;
        case Ending::IllegalMove: return std::string(colour_names[loser]) + " makes an illegal move: " + g.detail;
        case Ending::NoReply: return std::string(colour_names[loser]) + " gives no move: " + g.detail;
        case Ending::DrawAdjudication: return "Draw by adjudication";
        case Ending::PlyCap: return "Draw by the ply cap";
        default: return std::string("Draw by ") + korvel_match::ending_name(g.ending);
    }
}

std::string pgn_text(const Settings& s, const Shared& shared, const Game& g) {
    auto tag = [](const char* name, const std::string& value) {
        std::string escaped;
        for (char c : value) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        return std::string("[") + name + " \"" + escaped + "\"]\n";
    };
    const char* termination = "normal";
    if (g.ending == Ending::TimeForfeit) termination = "time forfeit";
    else if (g.ending == Ending::IllegalMove) termination = "rules infraction";
    else if (g.ending == Ending::NoReply) termination = "abandoned";
    else if (g.ending == Ending::DrawAdjudication || g.ending == Ending::ResignAdjudication || g.ending == Ending::PlyCap)
        termination = "adjudication";
    const std::string& white = s.sides[g.side_of(WHITE)].name;
    const std::string& black = s.sides[g.side_of(BLACK)].name;
    std::string text = tag("Event", s.sides[SIDE_A].name + " vs " + s.sides[SIDE_B].name) + tag("Site", "?") +
                       tag("Date", shared.date) + tag("Round", std::to_string(g.number)) + tag("White", white) +
                       tag("Black", black) + tag("Result", g.result());
    if (g.fen != START_FEN) text += tag("FEN", g.fen) + tag("SetUp", "1");
    text += tag("TimeControl", s.timed ? korvel_match::time_control_text(s.tc) : "-");
    text += tag("PlyCount", std::to_string(g.plies())) + tag("Termination", termination) + "\n";

    GameBoard board;
    board.set(g.fen);
    int ply = board.position().game_ply;
    std::string line;
    auto put = [&](const std::string& token) {
        if (!line.empty() && line.size() + 1 + token.size() > 79) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + token;
    };
    for (std::size_t i = 0; i < g.moves.size(); ++i, ++ply) {
        if (ply % 2 == 0) put(std::to_string(ply / 2 + 1) + ".");
        else if (i == 0) put(std::to_string(ply / 2 + 1) + "...");
        put(g.moves[i].san);
        put("{" + g.moves[i].comment + "}");
    }
    put("{" + ending_comment(g) + "}");
    put(g.result());
    return text + line + "\n\n";
}

std::string elo_summary(const MatchTally& t) {
    korvel_match::EloEstimate e = korvel_match::estimate_elo(t);
    char text[256];
    // A clean sweep leaves both ends of the interval infinite, and their
    // difference undefined: that margin reads "inf" as well.
    double half = (e.upper - e.lower) / 2;
    std::snprintf(text, sizeof text, "%s +/- %s (95%% interval %s .. %s; %s)", korvel_match::elo_text(e.elo).c_str(),
                  !std::isfinite(half) ? "inf" : korvel_match::elo_text(half).substr(1).c_str(),
                  korvel_match::elo_text(e.lower).c_str(), korvel_match::elo_text(e.upper).c_str(),
                  e.pentanomial ? ("pentanomial, variance of " + std::to_string(e.samples) + " pair scores").c_str()
                                : ("variance of " + std::to_string(e.samples) + " game scores").c_str());
    return text;
}

// Books a finished game: tallies, progress line and PGN.
void finish_game(const Settings& s, Shared& shared, Game& g) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    int index = g.number - 1;
    shared.finished[index] = true;
    ++shared.finished_count;
    int a_colour = g.a_white ? WHITE : BLACK;
    double a_points = g.winner < 0 ? 0.5 : g.winner == a_colour ? 1 : 0;
    if (a_points == 1) ++shared.tally.wins;
    else if (a_points == 0) ++shared.tally.losses;
    else ++shared.tally.draws;
    int partner = index ^ 1;
    if (partner < static_cast<int>(shared.games.size()) && shared.finished[partner]) {
        const Game& o = shared.games[partner];
        int o_a_colour = o.a_white ? WHITE : BLACK;
        int o_half_points = o.winner < 0 ? 1 : o.winner == o_a_colour ? 2 : 0;
        ++shared.tally.pairs[static_cast<int>(a_points * 2) + o_half_points];
    }
    int loser_side = g.winner < 0 ? -1 : g.side_of(g.winner ^ 1);
    if (g.ending == Ending::TimeForfeit) ++shared.forfeits[loser_side];
    if (g.ending == Ending::IllegalMove) ++shared.illegal[loser_side];
    if (g.ending == Ending::NoReply) ++shared.silent[loser_side];
    ++shared.endings[static_cast<int>(g.ending)];
    shared.plies += g.plies();

    const MatchTally& t = shared.tally;
    std::printf("game %d/%zu: %s (white) - %s (black) %s, %s, %d moves | A %.1f/%d +%d =%d -%d\n", g.number,
                shared.games.size(), s.sides[g.side_of(WHITE)].label, s.sides[g.side_of(BLACK)].label, g.result(),
                ending_comment(g).c_str(), (g.plies() + 1) / 2, t.points(), t.games(), t.wins, t.draws, t.losses);
    std::fflush(stdout);
    if (shared.pgn) {
        std::string text = pgn_text(s, shared, g);
        std::fwrite(text.data(), 1, text.size(), shared.pgn);
        std::fflush(shared.pgn);
    }
}

void print_report(const Settings& s, const Shared& shared, double seconds) {
    const MatchTally& t = shared.tally;
    const Side& a = s.sides[SIDE_A];
    const Side& b = s.sides[SIDE_B];
    int games = t.games();
    std::printf("\nresult of %d games in %.0f s: A = %s, B = %s\n", games, seconds, a.name.c_str(), b.name.c_str());
    std::printf("A: wins %d, draws %d, losses %d; score %.1f/%d = %.1f%%\n", t.wins, t.draws, t.losses, t.points(),
                games, games ? 100.0 * t.points() / games : 0.0);
    std::printf("Elo of A against B: %s\n", elo_summary(t).c_str());
    std::printf("pairs by A's points (0, 0.5, 1, 1.5, 2): %d %d %d %d %d\n", t.pairs[0], t.pairs[1], t.pairs[2],
                t.pairs[3], t.pairs[4]);
    std::printf("time forfeits: A %d, B %d; illegal moves: A %d, B %d; no replies: A %d, B %d; "
                "engine restarts: A %d, B %d\n",
                shared.forfeits[0], shared.forfeits[1], shared.illegal[0], shared.illegal[1], shared.silent[0],
                shared.silent[1], shared.restarts[0], shared.restarts[1]);
    auto count = [&](Ending e) { return shared.endings[static_cast<int>(e)]; };
    std::printf("adjudicated: %d (draw %d, resign %d, ply cap %d)\n",
                count(Ending::DrawAdjudication) + count(Ending::ResignAdjudication) + count(Ending::PlyCap),
                count(Ending::DrawAdjudication), count(Ending::ResignAdjudication), count(Ending::PlyCap));
    std::printf("by the rules: checkmate %d, stalemate %d, repetition %d, fifty moves %d, insufficient material %d\n",
                count(Ending::Checkmate), count(Ending::Stalemate), count(Ending::Repetition),
                count(Ending::FiftyMoves), count(Ending::InsufficientMaterial));
    std::printf("average game length: %.1f moves\n", games ? shared.plies / 2.0 / games : 0.0);
}

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y.%m.%d", &tm);
    return text;
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (const std::string& line : lines) std::fprintf(f, "%s\n", line.c_str());
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    int code = parse_arguments(argc, argv, &s);
    if (code) return code < 0 ? 0 : code;
    init_board_tables();
    auto started = Clock::now();

    for (Side& side : s.sides)
        if (int failed = prepare_side(s, &side)) return failed;

    std::vector<std::string> openings;
    const int pairs = s.games > 0 ? s.games / 2 : s.opening_count;
    std::string opening_text;
    if (!s.openings_file.empty()) {
        if (!korvel_match::read_opening_file(s.openings_file, "match", &openings)) return 1;
        opening_text = std::to_string(openings.size()) + " from " + s.openings_file;
    } else if (s.opening_plies == 0) {
        openings.push_back(START_FEN);
        opening_text = "the start position";
    } else {
        int tried = 0;
        if (!generate_openings(s, pairs, &openings, &tried)) return 1;
        opening_text = std::to_string(openings.size()) + " generated from seed " + std::to_string(s.seed) + " (" +
                       std::to_string(s.opening_plies) + " random plies, kept " + std::to_string(openings.size()) +
                       " of " + std::to_string(tried) + " within " + std::to_string(s.opening_cp) + " cp at " +
                       (s.opening_nodes ? std::to_string(s.opening_nodes) + " nodes" : "depth " + std::to_string(s.opening_depth)) +
                       " by A)";
    }
    if (!s.save_openings.empty()) {
        std::vector<std::string> used;
        for (int p = 0; p < pairs; ++p) used.push_back(openings[p % openings.size()]);
        if (!write_lines(s.save_openings, used)) {
            std::fprintf(stderr, "match: cannot write %s\n", s.save_openings.c_str());
            return 1;
        }
    }
    if (s.games == 0) {
        std::printf("wrote %d openings to %s; openings: %s\n", pairs, s.save_openings.c_str(), opening_text.c_str());
        return 0;
    }

    Shared shared;
    shared.date = today();
    if (!s.pgn_file.empty()) {
        shared.pgn = std::fopen(s.pgn_file.c_str(), "w");
        if (!shared.pgn) {
            std::fprintf(stderr, "match: cannot write %s\n", s.pgn_file.c_str());
            return 1;
        }
    }
    for (const Side& side : s.sides) {
        std::printf("%s: %s = %s", side.label, side.name.c_str(), side.program.c_str());
        for (const std::string& c : side.setoptions) std::printf(" | %s", c.c_str() + 15);
        for (const std::string& note : side.notes) std::printf(" | %s", note.c_str());
        std::printf("\n");
    }
    std::string limits = s.timed ? "tc " + korvel_match::time_control_text(s.tc) : "";
    if (s.nodes) limits += (limits.empty() ? "" : ", ") + std::to_string(s.nodes) + " nodes";
    if (s.depth) limits += (limits.empty() ? "" : ", ") + std::string("depth ") + std::to_string(s.depth);
    std::printf("%d games, %s, time margin %lld ms, concurrency %d; openings: %s\n", s.games, limits.c_str(),
                s.margin_ms, s.concurrency, opening_text.c_str());
    std::printf("adjudication: draw from move %d after %d moves within %d cp, resign after %d moves beyond %d cp, "
                "ply cap %d (0 = off)\n",
                s.rules.draw_move, s.rules.draw_count, s.rules.draw_score, s.rules.resign_count, s.rules.resign_score,
                s.rules.max_plies);
    std::fflush(stdout);

    shared.games.resize(static_cast<std::size_t>(s.games));
    shared.finished.assign(static_cast<std::size_t>(s.games), false);
    for (int i = 0; i < s.games; ++i) {
        Game& g = shared.games[static_cast<std::size_t>(i)];
        g.number = i + 1;
        g.opening = (i / 2) % static_cast<int>(openings.size());
        g.a_white = i % 2 == 0;
        g.fen = openings[static_cast<std::size_t>(g.opening)];
    }
    std::atomic<int> next{0};
    auto runner = [&]() {
        Slot slot;
        for (int i; (i = next++) < s.games;) {
            Game& g = shared.games[static_cast<std::size_t>(i)];
            play_game(s, shared, slot, g);
            finish_game(s, shared, g);
        }
        for (auto& e : slot.engines) stop_engine(e);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < s.concurrency; ++i) threads.emplace_back(runner);
    for (std::thread& t : threads) t.join();
    if (shared.pgn) std::fclose(shared.pgn);

    print_report(s, shared, std::chrono::duration<double>(Clock::now() - started).count());
    return 0;
}
