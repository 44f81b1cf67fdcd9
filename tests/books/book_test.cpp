// Opening books: Polyglot keys, the probe's choices and its game tracking,
// file handling, and books built by an independent book maker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "board/board_fixture.h"
#include "board/position.h"
#include "frontend/uci_text.h"
#include "frontend/book.h"
#include "support/scratch_dir.h"

namespace {

using board_test::move_text;

// A position set by the `position` command, as the lead's copy of the root
// is: the game's records lie before the current one.
struct TestBoard : board_test::Board {
    explicit TestBoard(const std::string& command_text = "startpos") { set(command_text); }
    void set(const std::string& command_text) { command(command_text); }
    Move move(const char* text) const {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        return parse_move(&pos, buffer);
    }
    std::uint64_t key() const { return polyglot_key(&pos); }
};

int square_of(const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

// Move field of a book entry: "e2e4" and a promotion value 0..7.
unsigned book_field(const char* text, unsigned promotion = 0) {
    return unsigned(square_of(text + 2)) | (unsigned(square_of(text)) << 6) | (promotion << 12);
}

struct Entry {
    std::uint64_t key;
    unsigned move;
    unsigned weight;
};

// Writes the entries, sorted by key (entries with one key keep their
// order), and then extra_bytes bytes of a cut-off entry.
std::string write_book(const std::string& name, std::vector<Entry> entries, int extra_bytes = 0) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::string path = korvel_test::scratch_file(name);
    std::ofstream out(path, std::ios::binary);
    for (const Entry& e : entries) {
        unsigned char bytes[16] = {};
        for (int i = 0; i < 8; ++i) bytes[i] = (unsigned char)(e.key >> (56 - 8 * i));
        bytes[8] = (unsigned char)(e.move >> 8);
        bytes[9] = (unsigned char)e.move;
        bytes[10] = (unsigned char)(e.weight >> 8);
        bytes[11] = (unsigned char)e.weight;
        out.write(reinterpret_cast<const char*>(bytes), 16);
    }
    for (int i = 0; i < extra_bytes; ++i) out.put(char(0x5A));
    return path;
}

std::string open_book(BookState* book, const std::string& path) {
    testing::internal::CaptureStdout();
    book_open(book, path.c_str());
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

class BookTest : public testing::Test {
protected:
    void SetUp() override {
        korvel_test::init_board_tables_once();
        books_release();
        first_book = BookState{};
        second_book = BookState{};
        set_book_depth(255);
        set_best_book_move(true);
    }
    void TearDown() override { books_release(); }

    // Opens a book with these entries as the first book.
    void load(const std::vector<Entry>& entries, const std::string& name = "test.bin") {
        std::string path = write_book(name, entries);
        ASSERT_EQ(open_book(&first_book, path), "info string Book loaded: " + path + "\n");
    }
};

// A seed of book_rng whose next draw r gives r % modulus == residue.
std::uint64_t seed_for_residue(std::uint64_t modulus, std::uint64_t residue) {
    for (std::uint64_t seed = 1;; ++seed) {
        std::uint64_t state = seed;
        if (prng_next(&state) % modulus == residue) return seed;
    }
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

TEST(PolyglotKey, PublishedExamplePositions) {
    struct Case {
        const char* moves;
        std::uint64_t key;
    } cases[] = {
        {"", 0x463b96181691fc9cULL},
        {"e2e4", 0x823c9b50fd114196ULL},
        {"e2e4 d7d5", 0x0756b94461c50fb0ULL},
        {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ULL},
        {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ULL},
    };
    for (const Case& c : cases) {
        TestBoard board(std::string("startpos moves ") + c.moves);
        EXPECT_EQ(board.key(), c.key) << "after: " << c.moves;
    }
}

TEST(PolyglotKey, EnPassantCountsOnlyWhenATakerStands) {
    // After e2e4 no black pawn can take on e3: no en passant term. After
    // e4e5 f7f5 the pawn on e5 can take on f6: the f-file term is in.
    TestBoard quiet("startpos moves e2e4");
    TestBoard same_without_ep("fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(quiet.key(), same_without_ep.key());
    TestBoard taker("startpos moves e2e4 d7d5 e4e5 f7f5");
    TestBoard taker_without_ep("fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3");
    EXPECT_EQ(taker.key() ^ taker_without_ep.key(), polyglot_random64[772 + FILE_F]);
}

// ---------------------------------------------------------------------------
// Choice among the entries of a position
// ---------------------------------------------------------------------------

TEST_F(BookTest, HeaviestEntryFirstInFileWins) {
    TestBoard board;
    std::uint64_t k = board.key();
    load({{k, book_field("e2e4"), 10}, {k, book_field("d2d4"), 30}, {k, book_field("g1f3"), 30}});
    EXPECT_EQ(book_probe(&first_book, &board.pos), board.move("d2d4"));
    EXPECT_EQ(first_book.match_count, 3);
    EXPECT_EQ(first_book.weight_sum, 70u);
}

TEST_F(BookTest, WeightedChoiceCoversEachWeightAndSkipsZeroWeights) {
    TestBoard board;
    std::uint64_t k = board.key();
    load({{k, book_field("e2e4"), 1}, {k, book_field("c2c4"), 0}, {k, book_field("d2d4"), 3}});
    set_best_book_move(false);
    const char* expected[4] = {"e2e4", "d2d4", "d2d4", "d2d4"};
    for (std::uint64_t t = 0; t < 4; ++t) {
        book_rng = seed_for_residue(4, t);
        EXPECT_EQ(move_text(book_probe(&first_book, &board.pos)), expected[t]) << "r % 4 = " << t;
    }
}

TEST_F(BookTest, AllZeroWeightsGiveTheFirstEntryInBothModes) {
    TestBoard board;
    std::uint64_t k = board.key();
    load({{k, book_field("g1f3"), 0}, {k, book_field("e2e4"), 0}});
    for (bool best : {true, false}) {
        set_best_book_move(best);
        for (std::uint64_t seed : {1ULL, 2ULL, 3ULL, 12345ULL}) {
            book_rng = seed;
            EXPECT_EQ(book_probe(&first_book, &board.pos), board.move("g1f3")) << "best " << best;
        }
    }
}

TEST_F(BookTest, WeightSumOfALongRunDoesNotOverflow) {
    // 40000 entries of weight 65535: the sum passes 2^31.
    TestBoard board;
    std::uint64_t k = board.key();
    const int run = 40000;
    std::vector<Entry> entries(run, Entry{k, book_field("e2e4"), 65535});
    entries.back().move = book_field("d2d4");
    load(entries, "long_run.bin");
    set_best_book_move(false);
    std::uint64_t sum = std::uint64_t(run) * 65535;
    std::uint64_t seed = 1;
    for (;; ++seed) {
        std::uint64_t state = seed;
        if (prng_next(&state) % sum >= sum - 65535) break;
    }
    book_rng = seed;
    EXPECT_EQ(book_probe(&first_book, &board.pos), board.move("d2d4"));
    EXPECT_EQ(first_book.weight_sum, sum);
    EXPECT_EQ(first_book.picked_index, run - 1);
}

TEST_F(BookTest, FindsRunsAtTheEdgesAndLongerThanTheSearchWindow) {
    TestBoard board;
    std::uint64_t k = board.key();
    std::mt19937_64 rng(7);
    struct Layout {
        const char* name;
        int below, above;
    } layouts[] = {{"first", 0, 500}, {"last", 500, 0}, {"middle", 321, 678}, {"alone", 0, 0}};
    int n = 0;
    for (const Layout& layout : layouts) {
        std::vector<Entry> entries;
        for (int i = 0; i < layout.below; ++i) entries.push_back({rng() % k, book_field("a2a3"), 1});
        for (int i = 0; i < layout.above; ++i) entries.push_back({k + 1 + rng() % (~0ULL - k), book_field("a2a3"), 1});
        // A run of 20 equal keys whose heaviest entry is its first one.
        entries.push_back({k, book_field("b1c3"), 100});
        for (int i = 0; i < 19; ++i) entries.push_back({k, book_field("h2h3"), 1});
        SetUp();
        load(entries, "layout" + std::to_string(n++) + ".bin");
        EXPECT_EQ(book_probe(&first_book, &board.pos), board.move("b1c3")) << layout.name;
        EXPECT_EQ(first_book.first_match, layout.below) << layout.name;
        EXPECT_EQ(first_book.match_count, 20) << layout.name;
    }
}

// ---------------------------------------------------------------------------
// Decoding the move field
// ---------------------------------------------------------------------------

TEST_F(BookTest, CastlingEntriesAreTheKingOntoItsRook) {
    TestBoard board("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Move king_side = board.move("e1g1"), queen_side = board.move("e1c1");
    ASSERT_EQ(move_kind(king_side), MOVE_KIND_CASTLING);
    EXPECT_EQ(decode_book_move(&board.pos, book_field("e1h1")), king_side);
    EXPECT_EQ(decode_book_move(&board.pos, book_field("e1a1")), queen_side);
    // The king's two-square step is not how the format writes castling.
    EXPECT_EQ(decode_book_move(&board.pos, book_field("e1g1")), MOVE_NONE);

    TestBoard black("fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    load({{black.key(), book_field("e8a8"), 5}});
    EXPECT_EQ(book_probe(&first_book, &black.pos), black.move("e8c8"));
}

TEST_F(BookTest, PromotionEntriesMustNameALegalPromotion) {
    TestBoard board("fen 2r1k3/1P6/8/8/8/8/4P3/4K3 w - - 0 1");
    struct Case {
        const char* squares;
        unsigned promotion;
        const char* expected;  // move text, or "(none)"
    } cases[] = {
        {"b7b8", 4, "b7b8q"}, {"b7b8", 1, "b7b8n"}, {"b7c8", 2, "b7c8b"}, {"b7c8", 3, "b7c8r"},
        {"b7b8", 0, "(none)"},   // a pawn reaching the last rank must say what it becomes
        {"b7b8", 5, "(none)"}, {"b7b8", 6, "(none)"}, {"b7b8", 7, "(none)"},
        {"b7a8", 4, "(none)"},   // not a pawn capture: a8 is empty
        {"a7a8", 4, "(none)"},   // no pawn there
        {"e2e4", 4, "(none)"},   // not a promotion square
        {"e2e4", 0, "e2e4"},
        {"e1e2", 0, "(none)"},   // own pawn there
    };
    for (const Case& c : cases)
        EXPECT_EQ(move_text(decode_book_move(&board.pos, book_field(c.squares, c.promotion))), c.expected)
            << c.squares << " promotion " << c.promotion;

    // A pinned pawn may take its pinner but not leave the line.
    TestBoard pinned("fen b3k3/1P6/8/8/8/8/8/7K w - - 0 1");
    EXPECT_EQ(decode_book_move(&pinned.pos, book_field("b7b8", 4)), MOVE_NONE);
    EXPECT_EQ(move_text(decode_book_move(&pinned.pos, book_field("b7a8", 4))), "b7a8q");
}

TEST_F(BookTest, EntryWithoutALegalMoveGivesNothingAndCounts) {
    TestBoard board;
    load({{board.key(), book_field("e2e5"), 10}});
    EXPECT_EQ(book_probe(&first_book, &board.pos), MOVE_NONE);
    EXPECT_EQ(first_book.moves_played, 1);
    EXPECT_EQ(first_book.miss_count, 0);
}

// ---------------------------------------------------------------------------
// Draw avoidance
// ---------------------------------------------------------------------------

// The position command keeps a history key only for a position that
// occurred twice in the window, so the root counts as a draw by rule when it
// occurs for the third time, and a move repeats when it reaches a position
// seen twice before.
const std::string ONE_SHUFFLE = "startpos moves g1f3 g8f6 f3g1 f6g8";
const std::string TWO_SHUFFLES = ONE_SHUFFLE + " g1f3 g8f6 f3g1 f6g8";
const std::string FOUR_SHUFFLES = ONE_SHUFFLE + " b1c3 b8c6 c3b1 c6b8 g1f3 g8f6 f3g1 f6g8 b1c3 b8c6 c3b1 c6b8";

TEST_F(BookTest, AvoidsARepeatingBookMoveWhenTheRootIsADraw) {
    struct Case {
        std::string position;
        std::vector<std::pair<const char*, unsigned>> entries;
        const char* expected;
    } cases[] = {
        // The heaviest entry repeats: the one after it is played.
        {TWO_SHUFFLES, {{"g1f3", 10}, {"e2e4", 5}}, "e2e4"},
        // The heaviest is not the first entry: the first one is played.
        {TWO_SHUFFLES, {{"e2e4", 5}, {"g1f3", 10}}, "e2e4"},
        // Only one entry: played although it repeats.
        {TWO_SHUFFLES, {{"g1f3", 10}}, "g1f3"},
        // Both candidates repeat: nothing.
        {FOUR_SHUFFLES, {{"g1f3", 10}, {"b1c3", 5}}, "(none)"},
        // The root has occurred only twice: no draw yet, the heaviest is played.
        {ONE_SHUFFLE, {{"g1f3", 10}, {"e2e4", 5}}, "g1f3"},
        {"startpos", {{"g1f3", 10}, {"e2e4", 5}}, "g1f3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        TestBoard board(c.position);
        std::vector<Entry> entries;
        for (auto& e : c.entries) entries.push_back({board.key(), book_field(e.first), e.second});
        load(entries, "draw" + std::to_string(n++) + ".bin");
        EXPECT_EQ(move_text(book_probe(&first_book, &board.pos)), c.expected) << c.position;
        // The probe leaves the position as it was.
        TestBoard fresh(c.position);
        EXPECT_EQ(board.key(), fresh.key());
        EXPECT_EQ(board.pos.current_record->position_key, fresh.pos.current_record->position_key);
    }
}

TEST_F(BookTest, DrawTestLeavesPositionUnchanged) {
    TestBoard board(TWO_SHUFFLES);
    PlyRecord* before = board.pos.current_record;
    std::uint64_t key = before->position_key;
    EXPECT_TRUE(move_leads_to_draw(&board.pos, board.move("g1f3")));
    EXPECT_FALSE(move_leads_to_draw(&board.pos, board.move("e2e4")));
    EXPECT_EQ(board.pos.current_record, before);
    EXPECT_EQ(board.pos.current_record->position_key, key);
    EXPECT_EQ(board.pos.side_to_move, WHITE);
}

// ---------------------------------------------------------------------------
// Game tracking: depth, new games, misses
// ---------------------------------------------------------------------------

// Positions every two plies along one game.
const char* const GAME[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "d2d3", "d7d6", "c1g5", "c8g4", "b1c3", "g8f6", "h2h3", "h7h6"};

std::string game_position(int plies) {
    std::string command = "startpos";
    if (plies > 0) command += " moves";
    for (int i = 0; i < plies; ++i) command += std::string(" ") + GAME[i];
    return command;
}

// Book entries for the positions after the given ply counts, each with the
// game's next move.
std::vector<Entry> game_entries(std::initializer_list<int> plies) {
    std::vector<Entry> entries;
    for (int p : plies) entries.push_back({TestBoard(game_position(p)).key(), book_field(GAME[p]), 1});
    return entries;
}

TEST_F(BookTest, BookDepthLimitsMovesPerGame) {
    for (int depth : {1, 2, 255}) {
        SetUp();
        load(game_entries({0, 2, 4}), "depth.bin");
        set_book_depth(depth);
        int given = 0;
        for (int p : {0, 2, 4}) {
            TestBoard board(game_position(p));
            Move m = book_probe(&first_book, &board.pos);
            if (m != MOVE_NONE) {
                EXPECT_EQ(m, board.move(GAME[p]));
                ++given;
            }
        }
        EXPECT_EQ(given, std::min(depth, 3)) << "depth " << depth;
    }
}

TEST_F(BookTest, NewGameDetection) {
    struct Case {
        const char* name;
        std::string first, second;
        bool new_game;
    } cases[] = {
        {"same position twice", game_position(2), game_position(2), true},
        {"two plies of one game", game_position(2), game_position(4), false},
        {"one man taken", "fen 4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "fen 4k3/8/8/3P4/8/8/8/4K3 b - - 0 1", false},
        {"two men taken", "fen 4k3/8/2p5/3p4/4P3/3N4/8/4K3 w - - 0 1", "fen 4k3/8/8/3p4/8/3N4/8/4K3 w - - 0 1", false},
        {"three men taken", "fen 4k3/8/2p5/3p4/4P3/3N4/5P2/4K3 w - - 0 1", "fen 4k3/8/8/3p4/8/3N4/8/4K3 w - - 0 1", true},
        {"a man more", game_position(12), "startpos", true},
        {"both sides castle (8 squares)", "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "fen 2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2", true},
        {"seven squares change", "fen 4k3/8/8/8/8/1n6/PPPP4/4K3 w - - 0 1", "fen 4k3/8/8/8/8/1PPP4/1P6/5K2 w - - 0 1", true},
        {"six squares change", "fen 4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", "fen 4k3/1ppp4/p7/8/8/P1P5/1P1P4/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        SetUp();
        TestBoard first(c.first), second(c.second);
        load({{first.key(), book_field("e1f1"), 1}, {second.key(), book_field("e1f1"), 1}});
        book_probe(&first_book, &first.pos);
        first_book.in_book = 0;  // only a new game switches it back on
        first_book.moves_played = 7;
        book_probe(&first_book, &second.pos);
        EXPECT_EQ(first_book.in_book == 1, c.new_game) << c.name;
        EXPECT_EQ(first_book.moves_played, c.new_game ? 1 : 7) << c.name;
        EXPECT_EQ(first_book.last_occupancy, second.pos.by_type[0]) << c.name;
    }
}

TEST_F(BookTest, NewGameMarkerKey) {
    load(game_entries({2, 4}));
    TestBoard board(game_position(2));
    book_probe(&first_book, &board.pos);
    first_book.in_book = 0;
    TestBoard next(game_position(4));
    next.pos.current_record->position_key = 0xB4D30CD15A43432DULL;
    EXPECT_EQ(book_probe(&first_book, &next.pos), next.move(GAME[4]));
}

TEST_F(BookTest, FifthMissLeavesTheBookForTheGame) {
    // Hits at plies 0 and 4; misses at 2, 6, 8, 10 and 12.
    load(game_entries({0, 4, 12}));
    struct Step {
        int ply;
        bool hit;
        int misses_after;
        bool in_book_after;
    } steps[] = {{0, true, 0, true}, {2, false, 1, true}, {4, true, 1, true}, {6, false, 2, true},
                 {8, false, 3, true}, {10, false, 4, true}};
    for (const Step& s : steps) {
        TestBoard board(game_position(s.ply));
        EXPECT_EQ(book_probe(&first_book, &board.pos) != MOVE_NONE, s.hit) << "ply " << s.ply;
        EXPECT_EQ(first_book.miss_count, s.misses_after) << "ply " << s.ply;
        EXPECT_EQ(first_book.in_book == 1, s.in_book_after) << "ply " << s.ply;
    }
    // The fifth miss (ply 11) gives the book up for this game: ply 12 is in
    // the book but is not asked for.
    TestBoard miss(game_position(11));
    EXPECT_EQ(book_probe(&first_book, &miss.pos), MOVE_NONE);
    EXPECT_EQ(first_book.in_book, 0);
    EXPECT_EQ(first_book.miss_count, 0);
    EXPECT_EQ(first_book.moves_played, 0);
    TestBoard later(game_position(12));
    EXPECT_EQ(book_probe(&first_book, &later.pos), MOVE_NONE);
    // A new game turns it back on; the miss count carries over games.
    TestBoard start("startpos");
    EXPECT_EQ(book_probe(&first_book, &start.pos), start.move("e2e4"));
    EXPECT_EQ(first_book.in_book, 1);
}

TEST_F(BookTest, MissCountSurvivesANewGame) {
    load(game_entries({0}));
    for (int p : {2, 4, 6, 8}) {
        TestBoard board(game_position(p));
        EXPECT_EQ(book_probe(&first_book, &board.pos), MOVE_NONE);
    }
    EXPECT_EQ(first_book.miss_count, 4);
    TestBoard start("startpos");
    EXPECT_NE(book_probe(&first_book, &start.pos), MOVE_NONE);
    EXPECT_EQ(first_book.miss_count, 4);
    TestBoard next(game_position(2));
    EXPECT_EQ(book_probe(&first_book, &next.pos), MOVE_NONE);
    EXPECT_EQ(first_book.in_book, 0);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

TEST_F(BookTest, OpenMessagesAndEmptyPath) {
    TestBoard board;
    std::string good = write_book("good.bin", {{board.key(), book_field("e2e4"), 1}});
    EXPECT_EQ(open_book(&first_book, good), "info string Book loaded: " + good + "\n");
    EXPECT_EQ(first_book.loaded, 1);
    EXPECT_EQ(first_book.entry_count, 1u);

    // "<empty>" switches the book off without a word; the view stays until
    // another path is given.
    EXPECT_EQ(open_book(&first_book, "<empty>"), "");
    EXPECT_EQ(first_book.loaded, 0);
    EXPECT_EQ(book_probe(&first_book, &board.pos), MOVE_NONE);
    EXPECT_EQ(open_book(&first_book, ""), "");
    testing::internal::CaptureStdout();
    book_open(&first_book, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    std::string missing = korvel_test::scratch_file("missing.bin");
    EXPECT_EQ(open_book(&first_book, missing), "info string Could not open " + missing + "\n");
    EXPECT_EQ(first_book.loaded, 0);
    EXPECT_EQ(first_book.entries, nullptr);

    std::string empty = write_book("empty.bin", {});
    EXPECT_EQ(open_book(&first_book, empty), "info string Could not open " + empty + "\n");
    std::string directory = korvel_test::scratch_file("");
    EXPECT_EQ(open_book(&first_book, directory), "info string Could not open " + directory + "\n");

    EXPECT_EQ(open_book(&second_book, good), "info string Book loaded: " + good + "\n");
    EXPECT_EQ(book_probe(&second_book, &board.pos), board.move("e2e4"));
}

TEST_F(BookTest, TruncatedFilesNeverReadPastTheirEnd) {
    TestBoard board;
    std::uint64_t k = board.key();
    // Three whole entries below the key, then 15 bytes of a fourth.
    std::string cut = write_book("cut.bin", {{k - 3, book_field("e2e4"), 1}, {k - 2, book_field("e2e4"), 1}, {k - 1, book_field("e2e4"), 1}}, 15);
    EXPECT_EQ(open_book(&first_book, cut), "info string Book loaded: " + cut + "\n");
    EXPECT_EQ(first_book.entry_count, 3u);
    EXPECT_EQ(book_probe(&first_book, &board.pos), MOVE_NONE);
    EXPECT_EQ(first_book.miss_count, 1);

    std::string tiny = write_book("tiny.bin", {}, 10);
    EXPECT_EQ(open_book(&first_book, tiny), "info string Book loaded: " + tiny + "\n");
    EXPECT_EQ(first_book.entry_count, 0u);
    EXPECT_EQ(book_probe(&first_book, &board.pos), MOVE_NONE);
}

TEST_F(BookTest, ReleaseUnmapsBothBooks) {
    TestBoard board;
    std::string path = write_book("release.bin", {{board.key(), book_field("e2e4"), 1}});
    open_book(&first_book, path);
    open_book(&second_book, path);
    books_release();
    EXPECT_EQ(first_book.entries, nullptr);
    EXPECT_EQ(second_book.entries, nullptr);
    EXPECT_EQ(book_probe(&first_book, &board.pos), MOVE_NONE);
}

// ---------------------------------------------------------------------------
// Books made by an independent book maker
// ---------------------------------------------------------------------------

std::vector<std::string> split_moves(const std::string& text) {
    std::vector<std::string> moves;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) moves.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return moves;
}

// "startpos moves ..." with the first n moves of the game.
std::string moves_command(const std::vector<std::string>& game, size_t n) {
    std::string command = "startpos";
    if (n > 0) command += " moves";
    for (size_t i = 0; i < n; ++i) command += " " + game[i];
    return command;
}

std::string find_book_maker() {
    for (const char* candidate : {"/usr/games/polyglot", "/usr/bin/polyglot", "/usr/local/bin/polyglot"})
        if (access(candidate, X_OK) == 0) return candidate;
    return "";
}

// Builds a book from the games (each a list of coordinate moves) with the
// book maker; every position of a game that is played gets an entry.
std::string make_peer_book(const std::string& maker, const std::string& name, const std::vector<std::vector<std::string>>& games) {
    std::string pgn = korvel_test::scratch_file(name + ".pgn"), bin = korvel_test::scratch_file(name + ".bin");
    std::ofstream out(pgn);
    for (const auto& game : games) {
        out << "[Event \"t\"]\n[Result \"1/2-1/2\"]\n\n";
        for (size_t i = 0; i < game.size(); ++i) {
            if (i % 2 == 0) out << i / 2 + 1 << ". ";
            out << game[i] << ' ';
        }
        out << "1/2-1/2\n\n";
    }
    out.close();
    std::string command = "'" + maker + "' make-book -pgn '" + pgn + "' -bin '" + bin + "' -min-game 1 -max-ply 1000 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    return bin;
}

#define REQUIRE_BOOK_MAKER(maker)                                                                    \
    std::string maker = find_book_maker();                                                          \
    if (maker.empty()) GTEST_SKIP() << "the polyglot book maker is not installed (apt-get install " \
                                       "polyglot); skipping the peer-book test"

TEST_F(BookTest, MovesOfAPeerBuiltBookComeOutOfTheProbe) {
    REQUIRE_BOOK_MAKER(maker);
    // Castling on both sides, en passant and a promotion with capture.
    std::vector<std::string> game = split_moves(
        "e2e4 d7d5 e4e5 f7f5 e5f6 g8f6 g1f3 b8c6 f1b5 c8e6 e1g1 d8d6 d2d4 e8c8 b1c3 h7h5 c1e3 h5h4 "
        "a2a3 h4h3 a3a4 h3g2 a4a5 g2f1q g1f1 d6h2 a5a6 e6f7 a6b7 c8d7 b7b8n d8b8");
    std::string bin = make_peer_book(maker, "peer_game", {game});
    ASSERT_FALSE(bin.empty()) << "the book maker failed";
    ASSERT_EQ(open_book(&first_book, bin), "info string Book loaded: " + bin + "\n");
    TestBoard board;
    for (size_t i = 0; i < game.size(); ++i) {
        Move expected = board.move(game[i].c_str());
        ASSERT_NE(expected, MOVE_NONE) << "test game move " << game[i];
        EXPECT_EQ(move_text(book_probe(&first_book, &board.pos)), game[i]) << "ply " << i;
        board.set(moves_command(game, i + 1));
    }
}

TEST_F(BookTest, KeysOfRandomGamesMatchAPeerBuiltBook) {
    REQUIRE_BOOK_MAKER(maker);
    // Random games put every kind of man on many squares, with castling,
    // en passant and promotions along the way; each position's key must be
    // among the keys the book maker computed.
    std::mt19937_64 rng(2024);
    std::vector<std::vector<std::string>> games;
    std::vector<std::uint64_t> keys;
    for (int g = 0; g < 50; ++g) {
        TestBoard board;
        std::vector<std::string> game;
        // The fixture's records leave room for 150 plies after the root.
        for (int ply = 0; ply < 150; ++ply) {
            ScoredMove list[MAX_MOVES];
            ScoredMove* end = generate_legal_moves(&board.pos, list);
            if (end == list) break;
            Move m = list[rng() % std::uint64_t(end - list)].move;
            keys.push_back(board.key());
            game.push_back(move_text(m));
            make_move(&board.pos, m, move_gives_check(&board.pos, board.pos.current_record, m));
        }
        games.push_back(game);
    }
    std::string bin = make_peer_book(maker, "peer_random", games);
    ASSERT_FALSE(bin.empty()) << "the book maker failed";
    std::ifstream in(bin, std::ios::binary);
    std::set<std::uint64_t> peer_keys;
    unsigned char bytes[16];
    while (in.read(reinterpret_cast<char*>(bytes), 16)) {
        std::uint64_t k = 0;
        for (int i = 0; i < 8; ++i) k = (k << 8) | bytes[i];
        peer_keys.insert(k);
    }
    int missing = 0;
    for (std::uint64_t k : keys) missing += peer_keys.count(k) == 0;
    EXPECT_EQ(missing, 0) << "of " << keys.size() << " positions";
    EXPECT_GT(keys.size(), 4000u);
}

}  // namespace
