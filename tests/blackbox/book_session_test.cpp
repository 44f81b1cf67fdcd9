// Opening books seen through the real program: the option messages, book
// moves played without a search, and the searches that never take one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "blackbox/support.h"
#include "support/scratch_dir.h"

namespace {

using korvel_test::bestmove_word;
using korvel_test::count_prefix;
using korvel_test::EngineProcess;
using korvel_test::has_line;

// Published keys of the format.
constexpr std::uint64_t START_KEY = 0x463b96181691fc9cULL;
// This key is greater than START_KEY (0x82... against 0x46...), so a book holding both positions
// lists the START_KEY entry first.
constexpr std::uint64_t AFTER_E2E4_KEY = 0x823c9b50fd114196ULL;

// Counts a1 as 0 up to h8 as 63, file first: "e2" gives 4 + 8 * 1 = 12 and "e4" gives 4 + 8 * 3 =
// 28. Only two characters are read, so a pointer into the middle of a move text works.
int square_of(const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

// The move is four characters, from-square then to-square; write_book reads no fifth one. Only the
// low 16 bits of the weight reach the file.
struct Entry {
    std::uint64_t key;
    const char* move;
    unsigned weight;
};

// TearDown calls this again with the same names to find the files to delete, so a test that writes
// a book under a new name must add that name there.
std::string book_path(const std::string& name) {
    return korvel_test::scratch_file("book_" + name + ".bin");
}

// Entries must be given in key order.
std::string write_book(const std::string& name, const std::vector<Entry>& entries) {
    std::string path = book_path(name);
    std::ofstream out(path, std::ios::binary);
    for (const Entry& e : entries) {
        // Destination in the low six bits, origin in the six above: e2e4 is 28 | (12 << 6) = 796,
        // or 0x031C, stored below as 0x03 then 0x1C.
        unsigned move = unsigned(square_of(e.move + 2)) | (unsigned(square_of(e.move)) << 6);
        unsigned char bytes[16] = {};
        // Shifts put the highest byte first whatever the byte order of the machine: START_KEY
        // begins with 0x46. Bytes 12 to 15 of the record stay zero.
        for (int i = 0; i < 8; ++i) bytes[i] = (unsigned char)(e.key >> (56 - 8 * i));
        bytes[8] = (unsigned char)(move >> 8);
        bytes[9] = (unsigned char)move;
        bytes[10] = (unsigned char)(e.weight >> 8);
        bytes[11] = (unsigned char)e.weight;
        out.write(reinterpret_cast<const char*>(bytes), 16);
    }
    // The stream is closed as the function returns, so the whole book is on disk before a test
    // names it to the engine.
    return path;
}

class BookSession : public testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_ENGINE("avx2"); }
    void TearDown() override {
        // Removing a book that this test did not write merely fails, and the result is ignored.
        for (const char* name : {"main", "second", "other"}) std::remove(book_path(name).c_str());
    }

    // Sets the options, then waits for readyok; returns the lines up to it.
    std::vector<std::string> configure(EngineProcess& engine, const std::vector<std::string>& commands) {
        // All commands go out before any reply is read; the messages they cause are then collected
        // in one read up to readyok.
        for (const std::string& c : commands) engine.send(c);
        engine.send("isready");
        auto lines = engine.read_until("readyok");
        // EXPECT rather than ASSERT, because the fatal form cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(engine.found_last());
        return lines;
    }

    // Runs a go and returns its lines up to bestmove.
    std::vector<std::string> go(EngineProcess& engine, const std::string& position, const std::string& go) {
        engine.send("position " + position);
        engine.send(go);
        auto lines = engine.read_until("bestmove", 20000);
        EXPECT_TRUE(engine.found_last()) << go;
        return lines;
    }
};

TEST_F(BookSession, OptionMessages) {
    std::string path = write_book("main", {{START_KEY, "e2e4", 1}});
    std::string missing = book_path("missing");
    EngineProcess engine("avx2");
    auto lines = configure(engine, {"setoption name BookFile value " + path,
                                    "setoption name BookFile2 value " + missing,
                                    "setoption name BookFile value <empty>"});
    EXPECT_TRUE(has_line(lines, "info string Book loaded: " + path));
    EXPECT_TRUE(has_line(lines, "info string Could not open " + missing));
    // One message for the loaded book and one for the missing file make the two.
    EXPECT_EQ(count_prefix(lines, "info string"), 2);  // "<empty>" says nothing
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST_F(BookSession, ClockSearchPlaysTheBookMoveWithoutSearching) {
    std::string path = write_book("main", {{START_KEY, "g1h3", 1}, {AFTER_E2E4_KEY, "a7a6", 1}});
    EngineProcess engine("avx2");
    configure(engine, {"setoption name BookFile value " + path});
    auto lines = go(engine, "startpos", "go wtime 10000 btime 10000");
    EXPECT_EQ(bestmove_word(lines.back()), "g1h3");
    EXPECT_EQ(count_prefix(lines, "info depth"), 0);
    lines = go(engine, "startpos moves e2e4", "go wtime 10000 btime 10000 winc 100 binc 100");
    EXPECT_EQ(bestmove_word(lines.back()), "a7a6");
    EXPECT_EQ(count_prefix(lines, "info depth"), 0);
    // Out of the book: a normal search.
    lines = go(engine, "startpos moves d2d4", "go depth 3");
    EXPECT_GT(count_prefix(lines, "info depth"), 0);
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST_F(BookSession, InfiniteAndMateSearchesNeverTakeABookMove) {
    std::string path = write_book("main", {{START_KEY, "g1h3", 1}});
    EngineProcess engine("avx2");
    configure(engine, {"setoption name BookFile value " + path});

    engine.send("position startpos");
    engine.send("go infinite");
    EXPECT_TRUE(engine.read_until("info depth 2", 20000).size() > 0);
    EXPECT_TRUE(engine.found_last()) << "an infinite search searches";
    engine.send("stop");
    // The bestmove of the stopped search must be read here, or the next go() would stop at it and
    // take it for its own.
    auto lines = engine.read_until("bestmove", 20000);
    ASSERT_TRUE(engine.found_last());

    lines = go(engine, "startpos", "go mate 1 depth 4");
    EXPECT_GT(count_prefix(lines, "info depth"), 0) << "a mate search searches";

    // The clock search still takes the book move afterwards.
    lines = go(engine, "startpos", "go wtime 10000 btime 10000");
    EXPECT_EQ(bestmove_word(lines.back()), "g1h3");
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST_F(BookSession, SecondBookOnlyWhenTheFirstGivesNothing) {
    // The first book lacks the start position, so b1c3 must come from the second. Both know the
    // position after e2e4, with different replies, so c7c5 shows that the first one has
    // precedence.
    std::string first = write_book("main", {{AFTER_E2E4_KEY, "c7c5", 1}});
    std::string second = write_book("second", {{START_KEY, "b1c3", 1}, {AFTER_E2E4_KEY, "e7e5", 1}});
    EngineProcess engine("avx2");
    configure(engine, {"setoption name BookFile value " + first, "setoption name BookFile2 value " + second});
    auto lines = go(engine, "startpos", "go wtime 10000 btime 10000");
    EXPECT_EQ(bestmove_word(lines.back()), "b1c3");
    lines = go(engine, "startpos moves e2e4", "go wtime 10000 btime 10000");
    EXPECT_EQ(bestmove_word(lines.back()), "c7c5");
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

TEST_F(BookSession, BookMoveExcludedBySearchmovesIsNotPlayed) {
    std::string path = write_book("main", {{START_KEY, "g1h3", 1}});
    EngineProcess engine("avx2");
    configure(engine, {"setoption name BookFile value " + path});
    // The only book move, g1h3, is not among the searchmoves, so the engine has to search.
    auto lines = go(engine, "startpos", "go depth 2 searchmoves e2e4 d2d4");
    EXPECT_GT(count_prefix(lines, "info depth"), 0);
    std::string move = bestmove_word(lines.back());
    EXPECT_TRUE(move == "e2e4" || move == "d2d4") << lines.back();
    EXPECT_TRUE(korvel_test::quits_cleanly(engine));
}

}  // namespace
