// A board with its own record stack and its own evaluation caches, for the
// evaluation tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "board/position.h"
#include "support/board_tables.h"
#include "support/own_board.h"
#include "evaluation/classical/classical.h"
#include "evaluation/classical/eval_records.h"
#include "evaluation/classical/endgame.h"
#include "evaluation/classical/kpk.h"

namespace eval_test {

// Gives the evaluation tests a board that scores positions through caches of its own, plus helpers
// that supply positions and names. A TestBoard sets up the engine tables before it allocates its
// material and pawn tables, and frees both when it dies. Scores go through those two tables, which
// keep their contents from one position to the next until they are cleared. The FEN helpers work
// on text: one mirrors a position with colours swapped, the other plays seeded random games on a
// TestBoard and collects the FENs.
inline void init_tables() {
    korvel_test::init_engine_tables_once();
}

// Positions start on record 0; the moves are listed on the caller's stack.
struct TestBoard : korvel_test::OwnBoard {
    static constexpr int RECORDS = 600;
    MaterialRecord* material_table;
    PawnRecord* pawn_table;

    TestBoard() : OwnBoard(RECORDS, 0, 0) {
        init_tables();
        material_table = allocate_material_table();
        pawn_table = allocate_pawn_table();
    }
    ~TestBoard() {
        free_eval_table(material_table);
        free_eval_table(pawn_table);
    }

    // Sets a FEN that the board's validation accepts.
    void set(const std::string& fen, int chess960 = 0) {
        const char* reason = nullptr;
        // A fatal assertion returns from this function only, so after a rejected FEN the board is
        // left as it was and the caller carries on.
        ASSERT_TRUE(fen_is_valid(fen.c_str(), chess960, &reason)) << fen << ": " << (reason ? reason : "");
        OwnBoard::set(fen, chess960);
    }

    // Setting a new position does not empty the tables, so a test that needs a score computed from
    // scratch calls this first.
    void clear_caches() {
        std::memset(static_cast<void*>(material_table), 0, MATERIAL_TABLE_BYTES);
        std::memset(static_cast<void*>(pawn_table), 0, PAWN_TABLE_BYTES);
    }

    int classical(std::int32_t contempt = 0) {
        return classical_score_with_tables(&pos, material_table, pawn_table, contempt);
    }
};

// A test-case name usable as a parameter name.
inline std::string test_name(const char* name) {
    std::string n = name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// The same position with colours exchanged and the board mirrored vertically.
inline std::string flip_fen(const std::string& fen) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // With <= even an empty text yields one empty field, so fields[0] below always exists.
    while (start <= fen.size()) {
        std::size_t space = fen.find(' ', start);
        if (space == std::string::npos)
            space = fen.size();
        fields.push_back(fen.substr(start, space - start));
        start = space + 1;
    }
    std::vector<std::string> ranks;
    start = 0;
    const std::string& board = fields[0];
    while (start <= board.size()) {
        std::size_t slash = board.find('/', start);
        if (slash == std::string::npos)
            slash = board.size();
        ranks.push_back(board.substr(start, slash - start));
        start = slash + 1;
    }
    std::string out;
    // Writing the ranks last to first mirrors the board; swapping the case of the letters
    // exchanges the colours, while digits stay.
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
        if (!out.empty())
            out += '/';
        for (char c : *it)
            out += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                   : std::islower(static_cast<unsigned char>(c)) ? char(std::toupper(c))
                                                                  : c;
    }
    out += fields.size() > 1 && fields[1] == "w" ? " b " : " w ";
    std::string castling = fields.size() > 2 ? fields[2] : "-";
    std::string flipped_castling;
    for (char c : castling)
        flipped_castling += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                            : std::islower(static_cast<unsigned char>(c)) ? char(std::toupper(c))
                                                                           : c;
    // Keep the usual order: white rights first.
    std::string white, black;
    // A "-" is not upper case, so it lands in black and comes out unchanged. "Kq" was swapped to
    // "kQ" and is written as "Qk".
    for (char c : flipped_castling)
        (std::isupper(static_cast<unsigned char>(c)) ? white : black) += c;
    out += white + black == "" ? "-" : white + black;
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    if (ep != "-")
        ep = std::string(1, ep[0]) + char('1' + ('8' - ep[1]));
    out += " " + ep;
    for (std::size_t i = 4; i < fields.size(); ++i)
        out += " " + fields[i];
    return out;
}

// Positions from seeded random legal play from the start position, one per
// ply, as FEN texts.
inline std::vector<std::string> random_game_positions(int games, int plies, std::uint64_t seed) {
    std::vector<std::string> out;
    TestBoard b;
    std::uint64_t state;
    // Seeded once, outside the loop over games, so the random sequence runs on from game to game
    // and one seed reproduces the whole list.
    prng_seed(&state, seed);
    for (int g = 0; g < games; ++g) {
        b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (int ply = 0; ply < plies; ++ply) {
            // The list is tested before a move is played, so a final mate or stalemate position
            // has already been stored by the previous ply. The start position itself is never
            // stored.
            std::vector<Move> moves = b.legal();
            if (moves.empty())
                break;
            b.play(moves[prng_next(&state) % moves.size()]);
            // Ends the game at record 598 of 600, before the stack runs out; the position just
            // reached is not stored.
            if (b.pos.current_record - b.records >= TestBoard::RECORDS - 2)
                break;
            out.push_back(b.fen());
        }
    }
    return out;
}

}  // namespace eval_test
