// Opening books in the Polyglot format: up to two files, mapped read-only
// and searched in place. Before a search starts the command loop asks the
// first book and, when it gives nothing, the second one.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "system/files.h"

// One 16-byte entry of a book file as it lies in memory; every field is
// big-endian, so it is read byte by byte.
struct BookEntry {
    std::uint8_t key[8];     // Polyglot key of the position
    std::uint8_t move[2];    // to file/rank, from file/rank, promotion piece
    std::uint8_t weight[2];  // unsigned weight of the move
    std::uint8_t learn[4];   // not read
};
static_assert(sizeof(BookEntry) == 16, "book entries are 16 bytes");

struct BookState {
    std::uint64_t entry_count;     // whole entries in the mapped view
    const BookEntry* entries;      // base of the view; null when nothing is mapped
    MappingHandle mapping;         // what file_unmap needs
    std::int32_t moves_played;     // book moves given since the game began
    std::int64_t first_match;      // first entry with the probed key; -1 none
    std::int32_t match_count;      // entries with the probed key
    std::int64_t best_index;       // heaviest of them; -1 none
    std::int64_t picked_index;     // weighted random pick; -1 none
    std::uint64_t weight_sum;      // sum of their weights
    std::uint64_t last_occupancy;  // occupied squares at the previous probe
    std::uint64_t occupancy;       // occupied squares at this probe
    std::int32_t last_piece_count;
    std::int32_t piece_count;
    std::int32_t miss_count;       // probes that found nothing (see book_probe)
    std::uint8_t loaded;           // a file is mapped and the book is on
    std::uint8_t in_book;          // the current game still follows this book
};

// BookFile and BookFile2.
extern BookState first_book;
extern BookState second_book;

// Most book moves per game and book (BookDepth, 1..255), and whether the
// heaviest entry is played rather than a weighted random one (BestBookMove).
// Written by the option callbacks, read by book_probe.
extern std::atomic<std::int32_t> book_depth;
extern std::atomic<std::uint8_t> best_book_move;

// Random source of the weighted choice; seeded by the first book_open.
extern std::uint64_t book_rng;
extern std::uint8_t book_rng_seeded;

constexpr int POLYGLOT_RANDOM_COUNT = 781;
extern const std::uint64_t polyglot_random64[POLYGLOT_RANDOM_COUNT];

// Key of the position in the Polyglot format.
std::uint64_t polyglot_key(const Position* pos);

// Maps the file at path for the book (option callbacks, main thread).
// "<empty>", an empty text or null switches the book off silently.
void book_open(BookState* book, const char* path);

// A book move for the position, or MOVE_NONE. Run on the root of the search
// about to start, whose earlier records hold the game; the position is left
// as it was. The returned move is always legal in the position.
Move book_probe(BookState* book, Position* pos);

void set_book_depth(int depth);
void set_best_book_move(bool flag);

// Unmaps both books (shutdown).
void books_release();

// Does playing the legal move m reach a draw by rule? pos is unchanged.
bool move_leads_to_draw(Position* pos, Move m);

// Decodes the move field of an entry into the legal move it names in this
// position, or MOVE_NONE.
Move decode_book_move(Position* pos, unsigned book_move);
