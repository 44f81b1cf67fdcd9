// Plays self-play games with the engine's own search and records positions
// for network training (common/training/position_record.h).
//
//   generate_positions [options] OUT
//     --games N          games to play (default 1000)
//     --seconds S        stop starting new games after S seconds (default: none)
//     --threads N        worker processes (default: all cores)
//     --depth D          search depth per move (default 8)
//     --nodes N          node budget per move instead of a depth
//     --seed S           seed of the openings (default 1)
//     --random-plies A-B random legal moves before the game proper (default 8-8)
//     --best-plies A-B   then moves chosen among the best few of a shallow search
//                        (default 0-0)
//     --best-width N     how many of the best moves (default 4)
//     --best-margin CP   only moves within CP centipawns of the best (default 40)
//     --best-depth D     depth of that search (default 6)
//     --balance CP       keep an opening only when a depth-6 search scores it
//                        within +-CP centipawns (default 150)
//     --openings FILE    start positions (FEN or EPD, one a line, as the match
//                        tool reads them); game g uses line g mod count,
//                        before its random plies
//     --eval MODE        classical, hybrid or pure (default classical; classical
//                        reads no network file)
//     --eval-file F      network file for hybrid and pure
//     --syzygy PATH      tablebases for adjudication and the search
//     --hash MB          hash table of each process (default 16)
//     --score-bound CP   record no position whose score is beyond +-CP (default 1500)
//     --resign CP        adjudicate a win when both sides agree on +-CP (default 1500)
//                        for 4 plies in a row
//     --draw CP          adjudicate a draw after ply 80 when |score| <= CP (default 5)
//                        for 12 plies in a row
//     --append           append to OUT instead of replacing it
//     --log FILE         every move of every game as text, in game order:
//                        "game N", then "move FEN MOVE SCORE KEPT" per move
//                        (score for the side to move, KEPT 1 when recorded),
//                        then "result R" (R for white)
//
//   generate_positions --expand FILE [--walks N] [--walk-plies N] [--threads N] [--seed S] OUT
//     Positions near those of FILE (records of this format): from each
//     record, N walks (default 4) of 1 to --walk-plies (default 4) random
//     legal moves; every position on a walk where the side to move is not in
//     check is recorded with the hand-written evaluation's static score as
//     the engine returns it (a depth-0 score, damped by the fifty-move
//     count), marked as having no game result. Used to teach a network the
//     evaluation of the unbalanced positions that a search meets but games
//     rarely keep. The output is the same whatever the thread count.
//
// Every game is a function of the seed and its number alone (each game starts
// with cleared tables), and games are written in order, so a seed and a game
// count give the same file whatever the thread count. With --seconds the file
// holds the games finished in time, in game order. Progress goes to standard error.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/exchange.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/psq.h"
#include "board/zobrist.h"
#include "evaluation/classical/classical.h"
#include "evaluation/classical/eval_records.h"
#include "evaluation/evaluate_entry.h"
#include "evaluation/start_up.h"
#include "frontend/options.h"
#include "frontend/uci_text.h"
#include "search/limits.h"
#include "search/worker.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_moves.h"
#include "match/opening_file.h"
#include "rules/game_rules.h"
#include "training/position_record.h"
#include "training/record_of_position.h"
#include "training/self_play_search.h"

namespace {

struct Settings {
    long long games = 1000;
    double seconds = 0;
    int threads = 0;
    int depth = 8;
    long long nodes = 0;
    unsigned long long seed = 1;
    int random_min = 8, random_max = 8;
    int best_min = 0, best_max = 0;
    int best_width = 4;
    int best_margin_cp = 40;
    int best_depth = 6;
    std::string log_file;
    int balance_cp = 150;
    std::string openings_file;
    std::string eval = "classical";
    std::string eval_file;
    std::string syzygy;
    int hash_mb = 16;
    int score_bound_cp = 1500;
    int resign_cp = 1500;
    int draw_cp = 5;
    bool append = false;
    std::string out;
    std::string expand_file;
    int walks = 4;
    int walk_plies = 4;
};

constexpr int RESIGN_PLIES = 4;
constexpr int DRAW_PLIES = 12;
constexpr int DRAW_FROM_PLY = 80;
constexpr int MAX_GAME_PLIES = 400;
constexpr int HISTORY_BASE = 100;  // records before the root that the search may read

int cp_to_internal(int cp) { return cp * PAWN_SCORE_UNIT / 100; }

// The engine's own generator, seeded from the run's seed and a number (a
// game or a record), so that each game or walk depends on those alone.
struct Random {
    std::uint64_t state;
    Random(std::uint64_t seed, std::uint64_t number, std::uint64_t stream) {
        prng_seed(&state, (seed * 0x2545F4914F6CDD1DULL + number * 0x9E3779B97F4A7C15ULL + stream) | 1);
        for (int i = 0; i < 4; ++i) prng_next(&state);  // mix nearby seeds apart
    }
    int below(int n) { return static_cast<int>(prng_next(&state) % static_cast<std::uint64_t>(n)); }
};

training::EngineSetup engine_setup(const Settings& s) {
    training::EngineSetup e;
    e.hash_mb = s.hash_mb;
    e.eval = s.eval;
    e.eval_file = s.eval_file;
    e.syzygy = s.syzygy;
    return e;
}

// One game's board with its history of records.
struct Game {
    std::vector<PlyRecord> records = std::vector<PlyRecord>(HISTORY_BASE + MAX_GAME_PLIES + 64);
    Position pos{};

    void set(const char* fen) {
        for (auto& r : records) std::memset(static_cast<void*>(&r), 0, sizeof r);
        pos.current_record = &records[HISTORY_BASE];
        set_position(&pos, fen, 0);
    }
    void play(Move m) {
        make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
        pos.game_ply++;
    }
    int plies_played() const { return static_cast<int>(pos.current_record - &records[HISTORY_BASE]); }
    // The ending by the rules in the current position, or None.
    korvel_rules::RuleEnding rule_ending() const { return korvel_rules::rule_ending(&pos, plies_played()); }
};

using training::SearchResult;

SearchResult search(Game& g, int depth, long long nodes, int lines = 1) {
    return training::search_position(&g.pos, depth, nodes, lines);
}

// After a search of `width` lines: a move chosen among the best that score
// within `margin` of the best.
Move choose_among_best(int width, int margin, Random& rng) {
    const RootLineTable& table = training::searched_root_lines();
    return table.lines[rng.below(training::best_line_candidates(table, width, margin))].pv[0];
}

// Result for white (+1, 0, -1) from the tables, or 2 when they do not know.
int tablebase_result(Game& g) {
    if (tb_max_pieces == 0 || popcount(g.pos.by_type[0]) > tb_max_pieces || g.pos.current_record->castling_rights)
        return 2;
    tb_start_lists(&g.pos);
    int success = 0;
    int wdl = tb_wdl_probe(&g.pos, &success);
    if (success == TB_STATUS_FAILED) return 2;
    // Cursed wins and blessed losses are draws under the fifty-move rule.
    int stm = wdl == WDL_WIN ? 1 : (wdl == WDL_LOSS ? -1 : 0);
    return g.pos.side_to_move == WHITE ? stm : -stm;
}

// Plays game `number`; appends its records to `out` and, when `log` is
// given, its moves to `log`.
void play_game(const Settings& s, const std::vector<std::string>& openings, long long number,
               std::vector<PositionRecord>& out, std::string* log) {
    Random rng(s.seed, static_cast<std::uint64_t>(number), 1);
    Game g;
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    std::string fen = openings.empty() ? start : openings[static_cast<std::size_t>(number) % openings.size()];
    training::new_game_tables();

    // Opening: random legal moves, then moves among the best few of a
    // shallow search, kept when a search finds the result roughly balanced.
    for (int attempt = 0;; ++attempt) {
        g.set(fen.c_str());
        int plies = s.random_min + rng.below(s.random_max - s.random_min + 1);
        int best_plies = s.best_min + rng.below(s.best_max - s.best_min + 1);
        bool ok = true;
        for (int i = 0; i < plies + best_plies && ok; ++i) {
            ScoredMove list[MAX_MOVES];
            ScoredMove* end = generate_legal_moves(&g.pos, list);
            if (end == list) {
                ok = false;
            } else if (i < plies) {
                g.play(list[rng.below(static_cast<int>(end - list))].move);
            } else {
                search(g, s.best_depth, 0, s.best_width);
                g.play(choose_among_best(s.best_width, cp_to_internal(s.best_margin_cp), rng));
            }
        }
        if (!ok) continue;
        ScoredMove list[MAX_MOVES];
        if (generate_legal_moves(&g.pos, list) == list) continue;
        SearchResult r = search(g, 6, 0);
        if (std::abs(r.score) <= cp_to_internal(s.balance_cp) || attempt >= 50) break;
    }
    training::new_game_tables();

    const std::size_t first = out.size();
    const int bound = cp_to_internal(s.score_bound_cp);
    const int resign = cp_to_internal(s.resign_cp);
    const int draw = cp_to_internal(s.draw_cp);
    int white_result = 0;
    int resign_run = 0, resign_sign = 0, draw_run = 0;
    std::vector<int> record_sides;
    if (log) *log += "game " + std::to_string(number) + "\n";
    for (;;) {
        const PlyRecord* rec = g.pos.current_record;
        const korvel_rules::RuleEnding ending = g.rule_ending();
        if (ending == korvel_rules::RuleEnding::Checkmate) {
            white_result = g.pos.side_to_move == WHITE ? -1 : 1;
            break;
        }
        if (ending != korvel_rules::RuleEnding::None || g.plies_played() >= MAX_GAME_PLIES) {
            white_result = 0;
            break;
        }
        int tb = tablebase_result(g);
        if (tb != 2) {
            white_result = tb;
            break;
        }
        SearchResult r = search(g, s.depth, s.nodes);
        if (r.move == 0) break;
        int white_score = g.pos.side_to_move == WHITE ? r.score : -r.score;

        // Adjudication on the search score.
        if (std::abs(r.score) >= resign) {
            int sign = white_score > 0 ? 1 : -1;
            resign_run = sign == resign_sign ? resign_run + 1 : 1;
            resign_sign = sign;
            if (resign_run >= RESIGN_PLIES) {
                white_result = sign;
                break;
            }
        } else {
            resign_run = 0;
        }
        draw_run = std::abs(r.score) <= draw ? draw_run + 1 : 0;
        if (g.pos.game_ply >= DRAW_FROM_PLY && draw_run >= DRAW_PLIES) {
            white_result = 0;
            break;
        }

        // Quiet positions with a quiet best move and a modest score.
        int kind = move_kind(r.move);
        bool noisy = kind == MOVE_KIND_PROMOTION || kind == MOVE_KIND_EN_PASSANT ||
                     (kind == MOVE_KIND_PLAIN && g.pos.board[move_to(r.move)] != 0);
        const bool kept = !rec->checkers && !noisy && std::abs(r.score) <= bound;
        if (kept) {
            PositionRecord p = record_of_position(g.pos);
            p.score = static_cast<std::int16_t>(r.score);
            p.game_ply = g.pos.game_ply;
            out.push_back(p);
            record_sides.push_back(g.pos.side_to_move);
        }
        if (log) {
            char fen[128], move[8];
            position_to_fen(&g.pos, fen);
            *log += std::string("move ") + fen + " " + format_move(move, r.move, false) + " " +
                    std::to_string(r.score) + (kept ? " 1\n" : " 0\n");
        }
        g.play(r.move);
    }
    if (log) *log += "result " + std::to_string(white_result) + "\n";
    for (std::size_t i = first; i < out.size(); ++i)
        out[i].result = static_cast<std::int8_t>(record_sides[i - first] == WHITE ? white_result : -white_result);
}

// Worker process: plays games k, k + n, k + 2n, ... and sends each to the
// parent as (game number, record count, log length, records, log).
[[noreturn]] void run_worker(const Settings& s, const std::vector<std::string>& openings, int k, int n, int fd,
                             double deadline) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(1);
    training::start_engine(engine_setup(s));
    std::vector<PositionRecord> records;
    std::string log;
    for (long long game = k; game < s.games; game += n) {
        if (deadline > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() >
                                deadline)
            break;
        records.clear();
        log.clear();
        play_game(s, openings, game, records, s.log_file.empty() ? nullptr : &log);
        std::int64_t head[3] = {game, static_cast<std::int64_t>(records.size()), static_cast<std::int64_t>(log.size())};
        const std::size_t record_bytes = records.size() * sizeof(PositionRecord);
        std::vector<char> message(sizeof head + record_bytes + log.size());
        std::memcpy(message.data(), head, sizeof head);
        if (!records.empty()) std::memcpy(message.data() + sizeof head, records.data(), record_bytes);
        if (!log.empty()) std::memcpy(message.data() + sizeof head + record_bytes, log.data(), log.size());
        std::size_t done = 0;
        while (done < message.size()) {
            ssize_t w = write(fd, message.data() + done, message.size() - done);
            if (w <= 0) _exit(1);
            done += static_cast<std::size_t>(w);
        }
    }
    close(fd);
    std::fflush(nullptr);
    _exit(0);
}

// Expansion worker: records [begin, end) of `source`, written to `path`.
[[noreturn]] void run_expand_worker(const Settings& s, const std::vector<PositionRecord>& source, std::size_t begin,
                                    std::size_t end, const std::string& path) {
    std::vector<MaterialRecord> material(MATERIAL_TABLE_SIZE);
    std::vector<PawnRecord> pawns(PAWN_TABLE_SIZE);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) _exit(1);
    std::vector<PlyRecord> records(s.walk_plies + 8);
    std::vector<PositionRecord> chunk;
    Position pos{};
    for (std::size_t i = begin; i < end; ++i) {
        Random rng(s.seed, i, 7);
        char fen[128];
        position_record_fen(source[i], fen);
        for (int w = 0; w < s.walks; ++w) {
            for (auto& r : records) std::memset(static_cast<void*>(&r), 0, sizeof r);
            pos.current_record = &records[1];
            set_position(&pos, fen, 0);
            int plies = 1 + rng.below(s.walk_plies);
            for (int p = 0; p < plies; ++p) {
                ScoredMove list[MAX_MOVES];
                ScoredMove* end = generate_legal_moves(&pos, list);
                if (end == list) break;
                Move m = list[rng.below(static_cast<int>(end - list))].move;
                make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
                const PlyRecord* rec = pos.current_record;
                if (rec->checkers || generate_legal_moves(&pos, list) == list) continue;
                // The static score as the engine's evaluation returns it in
                // classical mode, fifty-move damping included.
                int v = evaluation_entry::evaluate_position_using(
                    &pos, EVAL_MODE_CLASSICAL, 0,
                    [&] { return classical_score_with_tables(&pos, material.data(), pawns.data(), 0); },
                    [] { return 0; });
                if (std::abs(v) > cp_to_internal(s.score_bound_cp)) continue;
                PositionRecord r = record_of_position(pos);
                r.score = static_cast<std::int16_t>(v);
                r.flags |= RECORD_NO_RESULT;
                r.game_ply = source[i].game_ply;
                chunk.push_back(r);
            }
        }
        if (chunk.size() >= 65536) {
            std::fwrite(chunk.data(), sizeof(PositionRecord), chunk.size(), out);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), sizeof(PositionRecord), chunk.size(), out);
    _exit(std::fclose(out) == 0 ? 0 : 1);
}

// Expansion: one worker process per consecutive part of the source, parts
// joined in order, so the output does not depend on the thread count.
int expand(const Settings& s) {
    std::vector<PositionRecord> source;
    if (!read_position_records(s.expand_file.c_str(), source)) {
        std::fprintf(stderr, "generate_positions: cannot read %s\n", s.expand_file.c_str());
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    std::vector<std::string> parts;
    for (int k = 0; k < s.threads; ++k) {
        parts.push_back(s.out + ".part" + std::to_string(k));
        const std::size_t begin = source.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(s.threads);
        const std::size_t end = source.size() * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(s.threads);
        pid_t pid = fork();
        if (pid == 0) run_expand_worker(s, source, begin, end, parts.back());
        pids.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    std::FILE* out = std::fopen(s.out.c_str(), s.append ? "ab" : "wb");
    if (!out) {
        std::perror(s.out.c_str());
        return 1;
    }
    long long total = 0;
    for (const auto& part : parts) {
        std::FILE* f = std::fopen(part.c_str(), "rb");
        if (!f) {
            ++failed;
            continue;
        }
        PositionRecord buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, sizeof(PositionRecord), 4096, f)) > 0) {
            std::fwrite(buffer, sizeof(PositionRecord), got, out);
            total += static_cast<long long>(got);
        }
        std::fclose(f);
        std::remove(part.c_str());
    }
    std::fclose(out);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "expanded %zu positions into %lld in %.1f s (%.0f positions/s)\n", source.size(), total,
                 elapsed, total / std::max(elapsed, 1e-9));
    return failed ? 1 : 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: generate_positions [--games N] [--seconds S] [--threads N] [--depth D | --nodes N] "
                 "[--seed S] [--random-plies A-B] [--best-plies A-B] [--best-width N] [--best-margin CP] "
                 "[--best-depth D] [--balance CP] [--openings FILE] [--eval classical|hybrid|pure] "
                 "[--eval-file F] [--syzygy PATH] [--hash MB] [--score-bound CP] [--resign CP] [--draw CP] "
                 "[--append] [--log FILE] OUT\n       generate_positions --expand FILE [--walks N] [--walk-plies N] [--threads N] [--seed S] OUT\n");
    return 2;
}

bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](void) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--append") {
            s.append = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            if (!s.out.empty()) return false;
            s.out = a;
            continue;
        }
        if (!(v = value())) return false;
        if (a == "--games") s.games = std::atoll(v);
        else if (a == "--seconds") s.seconds = std::atof(v);
        else if (a == "--threads") s.threads = std::atoi(v);
        else if (a == "--depth") s.depth = std::atoi(v);
        else if (a == "--nodes") s.nodes = std::atoll(v);
        else if (a == "--seed") s.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--random-plies") {
            if (std::sscanf(v, "%d-%d", &s.random_min, &s.random_max) == 1) s.random_max = s.random_min;
        } else if (a == "--best-plies") {
            if (std::sscanf(v, "%d-%d", &s.best_min, &s.best_max) == 1) s.best_max = s.best_min;
        } else if (a == "--best-width") s.best_width = std::atoi(v);
        else if (a == "--best-margin") s.best_margin_cp = std::atoi(v);
        else if (a == "--best-depth") s.best_depth = std::atoi(v);
        else if (a == "--log") s.log_file = v;
        else if (a == "--balance") s.balance_cp = std::atoi(v);
        else if (a == "--openings") s.openings_file = v;
        else if (a == "--eval") s.eval = v;
        else if (a == "--eval-file") s.eval_file = v;
        else if (a == "--syzygy") s.syzygy = v;
        else if (a == "--hash") s.hash_mb = std::atoi(v);
        else if (a == "--score-bound") s.score_bound_cp = std::atoi(v);
        else if (a == "--resign") s.resign_cp = std::atoi(v);
        else if (a == "--draw") s.draw_cp = std::atoi(v);
        else if (a == "--expand") s.expand_file = v;
        else if (a == "--walks") s.walks = std::atoi(v);
        else if (a == "--walk-plies") s.walk_plies = std::atoi(v);
        else return false;
    }
    if (s.threads <= 0) s.threads = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (s.walks < 1 || s.walk_plies < 1 || s.walk_plies > 40) return false;
    return !s.out.empty() && s.games > 0 && s.depth >= 1 && s.depth < 64 && s.random_min >= 0 &&
           s.random_max >= s.random_min && s.random_max < 200 && s.best_min >= 0 && s.best_max >= s.best_min &&
           s.best_max < 200 && s.best_width >= 1 && s.best_width <= MAX_ROOT_LINES && s.best_depth >= 1 &&
           s.best_depth < 64 && s.hash_mb >= 1 &&
           (s.eval == "classical" || s.eval == "hybrid" || s.eval == "pure");
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!parse(argc, argv, s)) return usage();
    // The tables come first: reading the openings checks their positions.
    init_engine_tables();
    if (!s.expand_file.empty()) return expand(s);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> openings;
    if (!s.openings_file.empty() && !korvel_match::read_opening_file(s.openings_file, "generate_positions", &openings))
        return 1;
    // Without --eval-file the engine's default network is used: the one in
    // the working directory, else the one the build wrote beside the programs
    // (this tool lives in build/tools/).
    const std::string default_network = option_default_text(OPT_EVAL_FILE);
    if (s.eval_file.empty() && access(default_network.c_str(), R_OK) != 0) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            std::string dir(self);
            dir = dir.substr(0, dir.rfind('/'));
            std::string candidate = dir.substr(0, dir.rfind('/')) + "/" + default_network;
            if (access(candidate.c_str(), R_OK) == 0) s.eval_file = candidate;
        }
    }
    if (!s.eval_file.empty() && access(s.eval_file.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "generate_positions: cannot read %s\n", s.eval_file.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(s.out.c_str(), s.append ? "ab" : "wb");
    if (!out) {
        std::perror(s.out.c_str());
        return 1;
    }
    std::FILE* log = nullptr;
    if (!s.log_file.empty() && !(log = std::fopen(s.log_file.c_str(), s.append ? "a" : "w"))) {
        std::perror(s.log_file.c_str());
        return 1;
    }

    const auto t0 = std::chrono::steady_clock::now();
    const double now0 = std::chrono::duration<double>(t0.time_since_epoch()).count();
    const double deadline = s.seconds > 0 ? now0 + s.seconds : 0;
    int n = s.threads;
    if (n > s.games) n = static_cast<int>(s.games);
    std::vector<int> fds(n);
    std::vector<pid_t> pids(n);
    for (int k = 0; k < n; ++k) {
        int p[2];
        if (pipe(p) != 0) {
            std::perror("pipe");
            return 1;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(p[0]);
            for (int j = 0; j < k; ++j) close(fds[j]);
            std::fclose(out);
            if (log) std::fclose(log);
            run_worker(s, openings, k, n, p[1], deadline);
        }
        close(p[1]);
        fds[k] = p[0];
        pids[k] = pid;
    }

    // Collect games; write them in game order.
    struct FinishedGame {
        std::vector<PositionRecord> records;
        std::string log;
    };
    std::map<long long, FinishedGame> waiting;
    std::vector<std::vector<char>> partial(n);
    std::vector<bool> open(n, true);
    long long next_game = 0, games_done = 0, positions = 0;
    auto write_game = [&](const FinishedGame& game) {
        if (!game.records.empty()) std::fwrite(game.records.data(), sizeof(PositionRecord), game.records.size(), out);
        if (log) std::fputs(game.log.c_str(), log);
        positions += static_cast<long long>(game.records.size());
    };
    int open_count = n;
    double last_report = 0;
    while (open_count > 0) {
        std::vector<pollfd> polls;
        std::vector<int> index;
        for (int k = 0; k < n; ++k)
            if (open[k]) {
                polls.push_back({fds[k], POLLIN, 0});
                index.push_back(k);
            }
        if (poll(polls.data(), polls.size(), 1000) < 0) continue;
        for (std::size_t i = 0; i < polls.size(); ++i) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int k = index[i];
            char buffer[1 << 16];
            ssize_t r = read(fds[k], buffer, sizeof buffer);
            if (r <= 0) {
                open[k] = false;
                --open_count;
                close(fds[k]);
                continue;
            }
            auto& buf = partial[k];
            buf.insert(buf.end(), buffer, buffer + r);
            for (;;) {
                std::int64_t head[3];
                if (buf.size() < sizeof head) break;
                std::memcpy(head, buf.data(), sizeof head);
                const std::size_t record_bytes = static_cast<std::size_t>(head[1]) * sizeof(PositionRecord);
                const std::size_t need = sizeof head + record_bytes + static_cast<std::size_t>(head[2]);
                if (buf.size() < need) break;
                FinishedGame game;
                game.records.resize(static_cast<std::size_t>(head[1]));
                if (head[1]) std::memcpy(game.records.data(), buf.data() + sizeof head, record_bytes);
                game.log.assign(buf.data() + sizeof head + record_bytes, static_cast<std::size_t>(head[2]));
                buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(need));
                waiting[head[0]] = std::move(game);
                ++games_done;
            }
        }
        while (!waiting.empty() && waiting.begin()->first == next_game) {
            write_game(waiting.begin()->second);
            waiting.erase(waiting.begin());
            ++next_game;
        }
        std::fflush(out);
        if (log) std::fflush(log);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (elapsed - last_report >= 10 || open_count == 0) {
            last_report = elapsed;
            double rate = games_done > 0 ? games_done / elapsed : 0;
            double left = s.seconds > 0 ? std::max(0.0, s.seconds - elapsed)
                                        : (rate > 0 ? (s.games - games_done) / rate : 0);
            std::fprintf(stderr, "games %lld/%lld, positions written %lld, %.0f positions/s, %.0f s left\n",
                         games_done, s.games, positions, positions / std::max(elapsed, 1e-9), left);
        }
    }
    int failed = 0;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    if (failed)
        std::fprintf(stderr, "generate_positions: %d worker processes failed (is the network file readable?)\n", failed);
    // With a deadline the workers stop at different games: the games that
    // finished after a gap are written too, still in game order.
    for (auto& [number, game] : waiting) {
        write_game(game);
        ++next_game;
    }
    std::fclose(out);
    if (log) std::fclose(log);
    std::fprintf(stderr, "done: %lld games written, %lld positions\n", next_game, positions);
    return failed ? 1 : 0;
}
