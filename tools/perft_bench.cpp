// Perft speed of the board core: leaf counts and nodes per second of the
// start position (depth 6) and "Kiwipete" (depth 5), or of a given FEN.
//
//   perft_bench                 both standard runs
//   perft_bench DEPTH "FEN"     one run (Chess960 castling with a third argument "960")
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "board/position.h"
#include "board/start_up.h"

namespace {

void run(const char* name, const char* fen, int depth, int chess960) {
    const char* reason = nullptr;
    if (!fen_is_valid(fen, chess960, &reason)) {
        std::printf("%s: invalid FEN (%s)\n", name, reason);
        return;
    }
    if (depth < 2 || depth > PERFT_MAX_DEPTH) {
        std::printf("%s: depth must lie in 2..%d\n", name, PERFT_MAX_DEPTH);
        return;
    }
    PlyRecord* records = static_cast<PlyRecord*>(::operator new(sizeof(PlyRecord) * (PERFT_MAX_DEPTH + 3), std::align_val_t(64)));
    ScoredMove* moves = new ScoredMove[(PERFT_MAX_DEPTH + 2) * MAX_MOVES];
    Position* pos = new Position;
    pos->current_record = records + 1;
    set_position(pos, fen, chess960);
    records[0].list_end = moves;
    auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = perft_count(pos, depth);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-10s depth %d: %llu leaves in %.3f s, %.1f M nps (" KORVEL_BUILD_NAME ")\n", name, depth,
                (unsigned long long)nodes, seconds, nodes / seconds / 1e6);
    delete pos;
    delete[] moves;
    ::operator delete(records, std::align_val_t(64));
}

}  // namespace

int main(int argc, char** argv) {
    init_board_tables();
    if (argc >= 3) {
        run("custom", argv[2], std::atoi(argv[1]), argc > 3);
        return 0;
    }
    run("startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 0);
    run("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 0);
    return 0;
}
