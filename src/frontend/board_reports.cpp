/*
 * Counts perft leaves and prints the board display. Both perft entry points share one depth check
 * and one root loop; the standalone one first builds a position, ply records and a move buffer of
 * its own. A ply's move list starts at the list_end of the record before it, so that field must be
 * set before the root loop runs.
 */
#include "frontend/board_reports.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/time.h>

#include "board/move_text.h"
#include "system/output.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_moves.h"

namespace {

// Depths beyond the record array and move buffer of a command context are
// refused with one line.
bool perft_depth_refused(int depth) {
    if (depth <= PERFT_MAX_DEPTH) return false;
    std::printf("info string perft depth %d is out of range (at most %d)\n", depth, PERFT_MAX_DEPTH);
    std::fflush(stdout);
    return true;
}

}  // namespace

std::uint64_t perft_root_report(Position* pos, int depth) {
    if (perft_depth_refused(depth)) return 0;
    PlyRecord* r = pos->current_record;
    ScoredMove* list = (r - 1)->list_end;
    ScoredMove* end = generate_legal_moves(pos, list);
    // Closes the root list before any move is made; from here on the buffer past end is free for
    // the plies below.
    r->list_end = end;
    std::uint64_t total = 0;
    char text[8];
    for (ScoredMove* p = list; p != end; ++p) {
        Move m = p->move;
        // At depth 1 or less a root move counts as one leaf and is not even made.
        std::uint64_t count = 1;
        if (depth >= 2) {
            make_move(pos, m, move_gives_check_quick(pos, r, m));
            // The last ply is counted by the length of its move list, without making those moves.
            // The list is written just past the root's and then forgotten. From the start
            // position, depth 2 prints 20 moves with 20 each and returns 400.
            if (depth == 2)
                count = std::uint64_t(generate_legal_moves(pos, end) - end);
            else
                count = perft_count(pos, depth - 1);
            unmake_move(pos, m);
        }
        std::printf("%s: %llu\n", format_move(text, m, pos->chess960 != 0), (unsigned long long)count);
        std::fflush(stdout);
        total += count;
    }
    return total;
}

namespace {

std::uint64_t now_ms() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return std::uint64_t(tv.tv_sec) * 1000 + std::uint64_t(tv.tv_usec) / 1000;
}

}  // namespace

std::uint64_t perft_command(const Position* source, int depth) {
    if (perft_depth_refused(depth)) return 0;
    // Private context: one record before the root (its list_end is the
    // start of the move buffer), the root and one per ply below it.
    constexpr int RECORDS = PERFT_MAX_DEPTH + 3;
    constexpr int MOVES = (PERFT_MAX_DEPTH + 2) * MAX_MOVES;
    // Memory from the aligned operator new must go back through the aligned operator delete, as on
    // both ways out, while the move buffer goes to free.
    PlyRecord* records = static_cast<PlyRecord*>(::operator new(sizeof(PlyRecord) * RECORDS, std::align_val_t(64)));
    ScoredMove* moves = static_cast<ScoredMove*>(std::malloc(sizeof(ScoredMove) * MOVES));
    Position* pos = new Position;
    // Only malloc reports failure with null; the two allocations made with new throw instead.
    if (!moves) {
        std::printf("info string not enough memory for perft\n");
        std::fflush(stdout);
        ::operator delete(records, std::align_val_t(64));
        delete pos;
        return 0;
    }

    char fen[128];
    position_to_fen(source, fen);
    // The root is record 1, because perft_root_report reads the start of the move buffer from the
    // record before it.
    pos->current_record = records + 1;
    set_position(pos, fen, source->chess960);
    records[0].list_end = moves;

    std::printf("position fen %s\n", fen);
    std::fflush(stdout);
    std::fprintf(stderr, "\nPosition: %d/%d\n", 1, 1);
    std::uint64_t start = now_ms();
    std::uint64_t total = perft_root_report(pos, depth);
    // The added 1 keeps the rate below from dividing by zero when the count takes less than a
    // millisecond.
    std::uint64_t elapsed = now_ms() - start + 1;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "\n===========================\nTotal time (ms) : %llu\nNodes searched  : %llu\nNodes/second    : %llu\n",
                 (unsigned long long)elapsed, (unsigned long long)total, (unsigned long long)(total * 1000 / elapsed));
    std::fflush(stderr);

    delete pos;
    std::free(moves);
    ::operator delete(records, std::align_val_t(64));
    return total;
}

void print_tablebase_lines(Position* pos) {
    int men = popcount(pos->by_type[0]);
    if (tb_max_pieces < men || pos->current_record->castling_rights) return;
    tb_start_lists(pos);
    int s1, s2;
    int wdl = tb_wdl_probe(pos, &s1);
    int dtz = tb_dtz_probe(pos, &s2);
    std::printf("\nTablebases WDL: %4d (%d)\nTablebases DTZ: %4d (%d)", wdl, s1, dtz, s2);
    // A distance to mate exists only for a decided position, so a draw or a failed WDL probe gets
    // no DTM line. Reusing s1 is possible because the WDL status has already been printed.
    if (s1 != TB_STATUS_FAILED && wdl != 0) {
        int dtm = tb_dtm_probe(pos, wdl, &s1);
        char text[32];
        std::printf("\nTablebases DTM: %s (%d)", format_score(text, dtm), s1);
    }
}

void print_position(Position* pos) {
    char fen[128];
    position_to_fen(pos, fen);
    // Held to the end, so that other output printed under the same lock cannot fall between the
    // lines of the board.
    lock_output();
    std::printf("\n +---+---+---+---+---+---+---+---+\n");
    for (int rank = RANK_8; rank >= RANK_1; --rank) {
        for (int file = FILE_A; file <= FILE_H; ++file)
            std::printf(" | %c", PIECE_LETTERS[pos->board[make_square(file, rank)]]);
        std::printf(" | %d\n +---+---+---+---+---+---+---+---+\n", rank + 1);
    }
    std::printf("   a   b   c   d   e   f   g   h\n\nFen: %s\nKey: %16llX\nCheckers: ", fen,
                (unsigned long long)hash_table_key(pos));
    char square[3];
    // Taking each square out of b ends the loop; b is a copy, so the record keeps its checkers.
    for (Bitboard b = pos->current_record->checkers; b;) std::printf("%s ", format_square(square, pop_lowest_square(b)));
    print_tablebase_lines(pos);
    std::printf("\n");
    std::fflush(stdout);
    unlock_output();
}
