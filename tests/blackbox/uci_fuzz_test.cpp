// Mutated UCI sessions against the real program: random edits of a small
// corpus of valid sessions (fixed seed, bounded count). After every session
// the engine must still answer isready, play a legal move from the position
// it was given last and exit cleanly on quit. Run under the address and
// undefined-behaviour sanitizers (build dir with -DKORVEL_SANITIZE=address)
// this catches memory faults that bad GUI input reaches.
//
// More sessions, another seed: KORVEL_FUZZ_SESSIONS=500 KORVEL_FUZZ_SEED=7.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "blackbox/board_replay.h"
#include "blackbox/support.h"
#include "support/shared_data.h"

using korvel_test::EngineProcess;

namespace {

const char* const BUILD = "avx2";

// Sessions a GUI or a match runner could send.
std::vector<std::vector<std::string>> corpus() {
    // The directory depends on the machine, so it is put into the one session that loads
    // tablebases.
    const std::string syzygy = korvel_test::shared_syzygy_dir();
    return {
        {"uci", "isready", "setoption name Hash value 8", "ucinewgame", "position startpos moves e2e4 e7e5 g1f3",
         "go depth 4", "isready"},
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves e1g1 a6e2",
         "go nodes 3000", "d"},
        {"setoption name UCI_Chess960 value true",
         "position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9 moves g1h1", "go depth 3",
         "setoption name UCI_Chess960 value false"},
        {"setoption name MultiPV value 3", "position startpos", "go movetime 30", "isready", "go infinite", "isready",
         "stop"},
        {"position startpos moves e2e4", "go ponder wtime 1000 btime 1000", "ponderhit",
         "setoption name Threads value 2", "isready", "go wtime 300 btime 300 winc 10 binc 10 movestogo 5"},
        {"setoption name SyzygyPath value " + syzygy, "position fen 8/8/8/8/8/4k3/4P3/4K3 w - - 0 1",
         "go depth 5 searchmoves e1d1 e1f1", "perft 2"},
        {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3", "go mate 2", "setoption name Contempt value -50",
         "setoption name Clear Hash", "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8Q", "go depth 2"},
    };
}

const std::vector<std::string>& dictionary() {
    // Valid words are mixed with values just past a limit (2147483648 is one above the largest
    // signed 32-bit number), bytes that are not UTF-8, boards with missing or touching kings and a
    // rank of nine squares. No word may hold a newline, which would split one command into two.
    static const std::vector<std::string> words = {
        "", "moves", "fen", "startpos", "go", "stop", "infinite", "depth", "nodes", "movetime", "searchmoves",
        "wtime", "btime", "movestogo", "ponder", "name", "value", "isready", "position", "setoption", "e2e4",
        "e1g1", "e1h1", "a7a8q", "0000", "(none)", "-1", "0", "1", "2147483648", "99999999999999999999",
        "-9223372036854775809", "\xff\xfe", "\xc3\xa9", "\r", "\t", "KQkq", "HAha", "-", "e3", "z9",
        "8/8/8/8/8/8/8/8", "k7/8/8/8/8/8/8/K7", "kK6/8/8/8/8/8/8/8", "P3k3/8/8/8/8/8/8/4K3",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR", "Hash",
        "Threads", "MultiPV", "Move Overhead", "UCI_Chess960", "SyzygyPath", "BookFile", "/dev/null", "true",
        "false", "#", "ucinewgame", "ponderhit",
    };
    return words;
}

// xorshift64*: the same sessions on every run for a given seed.
struct Rng {
    // Must not be zero: the shifts and xors map zero to itself, and every later number would be
    // zero.
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 2685821657736338717ULL;
    }
    // Gives 0 to n - 1. n must be positive, as zero would divide by zero, so callers check for
    // empty containers or pass size + 1.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

std::vector<std::string> tokens_of(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // Trailing blanks leave j equal to i, so no empty token is stored: "go  depth 4 " gives
        // three tokens.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string joined(const std::vector<std::string>& tokens) {
    std::string out;
    // Tokens are joined by single blanks, so token edits also even out the spacing, though an
    // empty dictionary word leaves two blanks in a row.
    for (std::size_t i = 0; i < tokens.size(); ++i) out += (i ? " " : "") + tokens[i];
    return out;
}

std::string mutate_line(std::string line, Rng& rng) {
    const auto& dict = dictionary();
    std::vector<std::string> t = tokens_of(line);
    switch (rng.below(9)) {
        case 0:  // replace a token
            if (!t.empty()) t[rng.below(static_cast<int>(t.size()))] = dict[rng.below(static_cast<int>(dict.size()))];
            return joined(t);
        case 1:  // insert a token
            // The + 1 lets the word go after the last token and keeps the range positive for a
            // line without tokens.
            t.insert(t.begin() + rng.below(static_cast<int>(t.size()) + 1), dict[rng.below(static_cast<int>(dict.size()))]);
            return joined(t);
        case 2:  // drop a token
            if (!t.empty()) t.erase(t.begin() + rng.below(static_cast<int>(t.size())));
            return joined(t);
        case 3:  // swap two tokens
            // Both draws may pick the same token, which leaves the order as it was.
            if (t.size() > 1) std::swap(t[rng.below(static_cast<int>(t.size()))], t[rng.below(static_cast<int>(t.size()))]);
            return joined(t);
        case 4:  // cut the line short
            // The length runs from 0 to the full size, so the result can be an empty line or the
            // whole one.
            return line.substr(0, rng.below(static_cast<int>(line.size()) + 1));
        case 5:  // overwrite one byte
            if (!line.empty()) {
                // Draws 1 to 255, so no zero byte gets in; a newline becomes a vertical tab to
                // keep the line a single command.
                char byte = static_cast<char>(1 + rng.below(255));
                line[rng.below(static_cast<int>(line.size()))] = byte == '\n' ? '\v' : byte;
            }
            return line;
        case 6:  // a very long run of one token
        {
            std::string word = t.empty() ? "x" : t[rng.below(static_cast<int>(t.size()))];
            std::string out = line;
            // Adds 200 to 2199 copies behind the original text, to go past any fixed line or move
            // list size.
            for (int i = 0, n = 200 + rng.below(2000); i < n; ++i) out += " " + word;
            return out;
        }
        case 7:  // carriage return or tabs for the blanks
            for (char& c : line)
                if (c == ' ' && rng.below(3) == 0) c = '\t';
            return line + (rng.below(2) ? "\r" : "");
        default:  // unchanged
            return line;
    }
}

std::vector<std::string> mutate_session(const std::vector<std::string>& session, Rng& rng) {
    std::vector<std::string> out;
    for (const std::string& line : session) {
        // Of ten values, 0 drops the line, 1 to 5 mutate it, 6 to 8 keep it, and 9 keeps it and
        // adds a mutated copy.
        int what = rng.below(10);
        if (what == 0) continue;  // drop the line
        out.push_back(what < 6 ? mutate_line(line, rng) : line);
        if (what == 9) out.push_back(mutate_line(line, rng));  // and a mutated copy
    }
    // The empty check comes first because every line may have been dropped, and below(0) is not
    // allowed.
    if (!out.empty() && rng.below(3) == 0)  // move one line elsewhere
        std::swap(out[rng.below(static_cast<int>(out.size()))], out[rng.below(static_cast<int>(out.size()))]);
    return out;
}

// Splits as the mutations do, so "go" behind a tab still counts while "gox" does not.
bool first_token_is(const std::string& line, const char* word) {
    std::vector<std::string> t = tokens_of(line);
    return !t.empty() && t[0] == word;
}

// An unset or empty variable gives the fallback; text that is not a number gives 0 through atoi.
int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(UciFuzz, MutatedSessionsLeaveASaneEngine) {
    SKIP_WITHOUT_ENGINE(BUILD);

    const int sessions = env_int("KORVEL_FUZZ_SESSIONS", 12);
    // The multiplication spreads small seeds over all 64 bits, and the final | 1 keeps the state
    // nonzero even for seed 0.
    Rng rng{static_cast<std::uint64_t>(env_int("KORVEL_FUZZ_SEED", 20261221)) * 0x9E3779B97F4A7C15ULL | 1};
    const auto base = corpus();
    // This position and the moves below must match the position command sent after each session,
    // since the engine's answer is replayed on them.
    const char* const check_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::vector<std::string> check_moves = {"e2e4", "d7d5", "e4d5", "d8d5", "b1c3"};

    for (int n = 0; n < sessions; ++n) {
        std::vector<std::string> session = mutate_session(base[rng.below(static_cast<int>(base.size()))], rng);
        std::string transcript;
        // Lines are cut to 200 bytes here only, as a repeated token can make them thousands long;
        // the engine gets them whole.
        for (const std::string& line : session) transcript += "  > " + line.substr(0, 200) + "\n";
        SCOPED_TRACE("session " + std::to_string(n) + ":\n" + transcript);

        // Each session has its own process, so a failure belongs to the transcript shown with it.
        EngineProcess engine(BUILD);
        ASSERT_TRUE(engine.started());
        for (const std::string& line : session) {
            // A second go waits for the first search, which may have no
            // limit: stop it first as a GUI would.
            if (first_token_is(line, "go")) engine.send("stop");
            engine.send(line);
            // Takes the output waiting so far, with a short random wait that varies how far a
            // search has got when the next command arrives.
            while (engine.read_line(rng.below(8))) {
            }
        }
        // The session may have left an endless or pondering search running, so it is stopped
        // before the engine is asked for readyok.
        engine.send("stop");
        engine.send("isready");
        auto lines = engine.read_until("readyok", 30000);
        ASSERT_TRUE(engine.found_last()) << "no readyok; stderr: " << engine.error_text();
        // Reads until the engine has been quiet for a while. A bestmove left over from the session
        // would otherwise be taken for the answer to the search below.
        while (!engine.silent_for(300))
            while (engine.read_line(0)) {
            }

        // The session may have left this option on, and the check is played as ordinary chess.
        engine.send("setoption name UCI_Chess960 value false");
        engine.send("position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3");
        engine.send("go depth 4");
        lines = engine.read_until("bestmove", 30000);
        ASSERT_TRUE(engine.found_last()) << "no bestmove; stderr: " << engine.error_text();
        std::vector<std::string> line = check_moves;
        // found_last has held, so the last line read is the bestmove line; its move is Black's
        // reply to b1c3.
        line.push_back(korvel_test::bestmove_word(lines.back()));
        EXPECT_TRUE(korvel_test::legal_line(check_fen, line)) << lines.back();
        engine.send("isready");
        engine.read_until("readyok", 30000);
        EXPECT_TRUE(engine.found_last());
        EXPECT_TRUE(korvel_test::quits_cleanly(engine, 20000));
    }
}

}  // namespace
