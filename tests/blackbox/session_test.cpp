// The command loop of the real programs, driven through pipes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox/support.h"

namespace {

using korvel_test::EngineProcess;
using korvel_test::run_session;

// These tests check the text and exit codes with which the engine programs answer commands, given
// on standard input or as command-line arguments. Tests on EveryBuild repeat for each row of
// BUILDS, while the others run the avx2 program alone. Some hold a live EngineProcess and read
// replies while its input is still open; others go through run_session or replies, which write the
// whole input, close it and then collect the output. An identification line precedes the replies,
// so a test reads it, drops it or counts it before looking at them.
struct BuildTexts {
    const char* build;
    const char* id_name;   // behind "id name "
    const char* settings;  // behind "Compilation settings include: "
};

// The first column picks the program to start, decides the skip and names the test. The id_name
// text is matched both as the start of the identification line and as the whole rest of the "id
// name " line, so a change to it affects two tests.
const BuildTexts BUILDS[] = {
    {"vnni", "Talvik 12.5 Korvel 64 BMI2-VNNI NUMA", "64bit VNNI BMI2 AVX2 SSE41 SSSE3 SSE2 POPCNT"},
    {"avx512", "Talvik 12.5 Korvel 64 AVX512 NUMA", "64bit AVX512 BMI2 AVX2 SSE41 SSSE3 SSE2 POPCNT"},
    {"sse41", "Talvik 12.5 Korvel 64 NUMA", "64bit SSE41 SSSE3 SSE2 sparse"},
    {"avx2", "Talvik 12.5 Korvel 64 AVX2 NUMA", "64bit AVX2 SSE41 SSSE3 SSE2 POPCNT"},
};

class EveryBuild : public ::testing::TestWithParam<BuildTexts> {
protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies need no check of
    // their own.
    void SetUp() override { SKIP_WITHOUT_ENGINE(GetParam().build); }
};

// GoogleTest appends the returned text to the test name, so build values must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, EveryBuild, ::testing::ValuesIn(BUILDS),
                         [](const auto& info) { return std::string(info.param.build); });

TEST_P(EveryBuild, IdentificationLineComesFirstAndFlushedBeforeAnyInput) {
    EngineProcess engine(GetParam().build);
    // If the program kept this line in a buffer while waiting for input, it would not arrive
    // within the 5 seconds.
    auto line = engine.read_line(5000);  // nothing sent yet
    ASSERT_TRUE(line.has_value()) << "no identification line without input";
    std::string head = GetParam().id_name;
    ASSERT_TRUE(line->starts_with(head)) << *line;
    std::string credit = line->substr(head.size());
    // When nothing follows the head, credit is empty and credit[0] is the null character, so the
    // comparison fails without reading out of range.
    EXPECT_EQ(credit[0], ' ') << "the credit phrase begins with a blank";
    EXPECT_NE(credit.find("Selvarin"), std::string::npos) << *line;
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST_P(EveryBuild, UciReplyHeaderAndEnd) {
    EngineProcess engine(GetParam().build);
    // Takes the identification line away so that lines[0] below is the first line of the uci
    // reply.
    engine.read_line();
    engine.send("uci");
    auto lines = engine.read_until("uciok");
    ASSERT_TRUE(engine.found_last());
    // The smallest reply is name, author, empty line and uciok. This keeps the fixed indexes in
    // range; with exactly four lines the option loop does not run.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string("id name ") + GetParam().id_name);
    EXPECT_EQ(lines[1], "id author The Selvarin developers");
    EXPECT_EQ(lines[2], "");
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("option name ")) << lines[i];
    EXPECT_EQ(lines.back(), "uciok");
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST_P(EveryBuild, CompilerBlock) {
    auto result = run_session(GetParam().build, "compiler\n");
    // The identification line at index 0 plus five lines of the block, whose first and last are
    // empty.
    ASSERT_EQ(result.lines.size(), 6u);
    EXPECT_EQ(result.lines[1], "");
    EXPECT_TRUE(result.lines[2].starts_with("Compiled by g++ ")) << result.lines[2];
    EXPECT_NE(result.lines[2].find(" on "), std::string::npos);
    EXPECT_EQ(result.lines[3], std::string("Compilation settings include: ") + GetParam().settings);
    // __VERSION__ is expanded by the compiler of this test, so equality needs the program to be
    // built by the same compiler version.
    EXPECT_EQ(result.lines[4], std::string("__VERSION__ macro expands to: ") + __VERSION__);
    EXPECT_EQ(result.lines[5], "");
    EXPECT_EQ(result.exit_code, 0);
}

// Everything after the identification line of a whole session.
std::vector<std::string> replies(const std::string& input, const std::vector<std::string>& args = {}) {
    auto result = run_session("avx2", input, args);
    // A function that returns a value cannot use the ASSERT macros, so a failure here is recorded
    // and the code goes on; that is why the erase below checks for an empty result again.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(result.lines.empty());
    if (!result.lines.empty()) result.lines.erase(result.lines.begin());
    return result.lines;
}

TEST(CommandLoop, IsreadyAnswersReadyok) {
    SKIP_WITHOUT_ENGINE("avx2");
    EngineProcess engine("avx2");
    engine.read_line();
    for (int i = 0; i < 3; ++i) {
        engine.send("isready");
        EXPECT_EQ(engine.read_line(), "readyok");
    }
}

TEST(CommandLoop, UnknownCommandsEchoTokenAndArguments) {
    SKIP_WITHOUT_ENGINE("avx2");
    struct Case {
        const char* line;
        const char* reply;
    };
    // A reply is the first token, one blank, then the rest of the line. Blanks before the token
    // and before the rest are dropped, but trailing ones stay: "foo \t bar  " gives "foo bar  ".
    // An empty token still gets its blank, hence the two blanks after the colon for an empty line.
    const Case cases[] = {
        {"foo bar baz", "Unknown command: foo bar baz"},
        {"", "Unknown command:  "},
        {"   \t ", "Unknown command:  "},
        {"\t  foo \t bar  ", "Unknown command: foo bar  "},
        {"Quit", "Unknown command: Quit "},
        {"QUIT now", "Unknown command: QUIT now"},
        {"goo", "Unknown command: goo "},
        {"dd", "Unknown command: dd "},
        {"isready?", "Unknown command: isready? "},
        {"uci\x0bx", "Unknown command: uci\x0bx "},  // only space and tab are blanks
    };
    std::string input;
    for (const Case& c : cases) input += std::string(c.line) + "\n";
    auto lines = replies(input);
    // One reply per input line; the loop below relies on this to pair them by index.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].reply) << "input: " << cases[i].line;
}

TEST(CommandLoop, ExportNetAnswersAtOnce) {
    SKIP_WITHOUT_ENGINE("avx2");
    EngineProcess engine("avx2");
    engine.read_line();
    engine.send("export_net");
    EXPECT_EQ(engine.read_line(), "No embedded network fie.");
    engine.send("export_net some words");
    EXPECT_EQ(engine.read_line(), "No embedded network fie.");
}

TEST(CommandLoop, SearchControlWithoutASearchPrintsNothing) {
    SKIP_WITHOUT_ENGINE("avx2");
    auto lines = replies("stop\nponderhit\nstop\nsetoption name Hash value 1\nisready\n");
    // The single readyok also shows that setoption is silent and that the loop survives the stray
    // commands.
    EXPECT_EQ(lines, std::vector<std::string>{"readyok"});
}

TEST(CommandLoop, PositionThenDisplayShowsTheLoopsPosition) {
    SKIP_WITHOUT_ENGINE("avx2");
    auto lines = replies("position startpos moves g1f3 g8f6\nd\nposition fen 8/8/8/8/8/8/8/K6k w - - 0 1\nd\n");
    std::vector<std::string> fens;
    // Keeps only the Fen lines, so the rest of what d prints does not matter here.
    for (const std::string& l : lines)
        if (l.starts_with("Fen: ")) fens.push_back(l);
    EXPECT_EQ(fens, (std::vector<std::string>{"Fen: rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2",
                                              "Fen: 8/8/8/8/8/8/8/K6k w - - 0 1"}));
}

TEST(CommandLoop, PerftCountsTheLoopsPosition) {
    SKIP_WITHOUT_ENGINE("avx2");
    // Uses run_session directly because the node total is on standard error, which replies does
    // not return.
    auto result = run_session("avx2", "position startpos moves e2e4 e7e5\nperft 1\n");
    EXPECT_EQ(result.exit_code, 0);
    int move_lines = 0;
    // A move line such as "g1f3: 1" has four characters of move and three of count. A promotion
    // would have five characters of move and not match, but none is possible here.
    for (const std::string& l : result.lines)
        if (l.size() == 7 && l.substr(4) == ": 1") ++move_lines;
    EXPECT_EQ(move_lines, 29);  // white's replies after 1. e4 e5
    EXPECT_NE(result.error_text.find("Nodes searched  : 29"), std::string::npos) << result.error_text;
}

TEST(CommandLoop, CommentLinesProduceNothing) {
    SKIP_WITHOUT_ENGINE("avx2");
    auto lines = replies("# a comment\n#\n   #indented uci\n#uci\nisready\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "readyok");
}

TEST(CommandLoop, QuitEndsAtOnceWithExitCodeZero) {
    SKIP_WITHOUT_ENGINE("avx2");
    // The commands after quit are already in the input, so an answer to either would add a line.
    auto lines = replies("isready\nquit\nisready\nuci\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "readyok");
}

TEST(CommandLoop, EndOfInputActsAsQuit) {
    SKIP_WITHOUT_ENGINE("avx2");
    EXPECT_EQ(replies("isready\n"), std::vector<std::string>{"readyok"});
    EXPECT_TRUE(replies("").empty());
    // A last line without a line end still runs.
    EXPECT_EQ(replies("isready"), std::vector<std::string>{"readyok"});
}

TEST(CommandLoop, CarriageReturnLineEndsAreAccepted) {
    SKIP_WITHOUT_ENGINE("avx2");
    auto lines = replies("isready\r\nfoo bar\r\n\r\n# note\r\nuci\r\nquit\r\n");
    // readyok, two unknown commands, the id name line and uciok make at least five; the comment
    // line adds none.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "readyok");
    EXPECT_EQ(lines[1], "Unknown command: foo bar");
    EXPECT_EQ(lines[2], "Unknown command:  ");
    EXPECT_TRUE(lines[3].starts_with("id name Talvik")) << lines[3];
    EXPECT_EQ(lines.back(), "uciok");
    for (const std::string& l : lines) EXPECT_EQ(l.find('\r'), std::string::npos);
}

TEST(CommandLoop, LinesOfAnyLengthArriveWhole) {
    SKIP_WITHOUT_ENGINE("avx2");
    std::string token(300000, 'x');
    auto lines = replies(token + " tail\nisready\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unknown command: " + token + " tail");
    EXPECT_EQ(lines[1], "readyok");
}

TEST(CommandLineMode, JoinedArgumentsRunOnceThenExit) {
    SKIP_WITHOUT_ENGINE("avx2");
    // Standard input stays open: the program must not read it.
    EngineProcess engine("avx2", {"foo", "bar", "baz"});
    // Returns the complete output only once the program ends it, although nothing closed its
    // input.
    auto lines = engine.read_all(10000);
    ASSERT_EQ(lines.size(), 2u);
    // The blank after baz comes from the joining, which puts one behind each argument, and is kept
    // like any trailing blank.
    EXPECT_EQ(lines[1], "Unknown command: foo bar baz ");
    EXPECT_TRUE(korvel_test::exits_cleanly(engine));
}

TEST(CommandLineMode, CompilerAndIsready) {
    SKIP_WITHOUT_ENGINE("avx2");
    for (const char* command : {"compiler", "isready"}) {
        EngineProcess engine("avx2", {command});
        auto lines = engine.read_all(10000);
        EXPECT_TRUE(korvel_test::exits_cleanly(engine)) << command;
        ASSERT_GE(lines.size(), 2u);
        // Wrapping in std::string compares the characters; two const char pointers would compare
        // addresses.
        if (std::string(command) == "isready") {
            EXPECT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1], "readyok");
        } else {
            EXPECT_EQ(lines[3], "Compilation settings include: 64bit AVX2 SSE41 SSSE3 SSE2 POPCNT");
        }
    }
}

TEST(CommandLineMode, SearchOrPerftRunsToItsEndThenTheProgramExits) {
    SKIP_WITHOUT_ENGINE("avx2");
    {
        EngineProcess engine("avx2", {"go", "depth", "4"});
        auto lines = engine.read_until("bestmove ", 20000);
        EXPECT_TRUE(engine.found_last());
        // read_until stopped at the bestmove line, so an empty rest proves that it was the last
        // output.
        EXPECT_TRUE(engine.read_all(5000).empty());
        EXPECT_TRUE(korvel_test::exits_cleanly(engine));
    }
    {
        EngineProcess engine("avx2", {"perft", "1"});
        auto lines = engine.read_all(10000);
        EXPECT_TRUE(korvel_test::exits_cleanly(engine));
        int move_lines = 0;
        for (const std::string& l : lines) move_lines += l.size() == 7 && l.substr(4) == ": 1";
        // The starting position has 16 pawn moves and 4 knight moves.
        EXPECT_EQ(move_lines, 20);
    }
}

TEST(CommandLineMode, QuitAndACommentDoNothing) {
    SKIP_WITHOUT_ENGINE("avx2");
    for (const char* command : {"quit", "#", "#uci"}) {
        EngineProcess engine("avx2", {command});
        // The one line is the identification line, so the command itself printed nothing.
        EXPECT_EQ(engine.read_all(10000).size(), 1u) << command;
        EXPECT_TRUE(korvel_test::exits_cleanly(engine)) << command;
    }
}

}  // namespace
