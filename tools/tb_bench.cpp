// WDL probes per second on random legal 3- and 4-man positions: first with
// every table unloaded (each first probe maps and parses its file), then
// warm.
//
//   tb_bench SYZYGY_DIR [POSITIONS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"
#include "board/start_up.h"
#include "frontend/setting_reports.h"
#include "tablebases/tablebases.h"

namespace {

// There are 35 entries, a number repeated as a literal where positions are made and where the
// first cold pass is run and reported, so adding or removing one means changing those too.
const char* const MATERIALS[] = {
    "KQvK", "KRvK", "KBvK", "KNvK", "KPvK", "KQvKQ", "KQvKR", "KQvKB", "KQvKN", "KQvKP", "KRvKR", "KRvKB",
    "KRvKN", "KRvKP", "KBvKB", "KBvKN", "KBvKP", "KNvKN", "KNvKP", "KPvKP", "KQQvK", "KQRvK", "KQBvK", "KQNvK",
    "KQPvK", "KRRvK", "KRBvK", "KRNvK", "KRPvK", "KBBvK", "KBNvK", "KBPvK", "KNNvK", "KNPvK", "KPPvK"};

// Rejection sampling: pieces are dropped on random squares and the whole board is drawn again
// until fen_is_valid accepts it. Letters before the 'v' are White's, those after it Black's.
std::string random_fen(const char* material, std::mt19937_64& rng) {
    for (;;) {
        char sq[64];
        std::memset(sq, '.', 64);
        bool black = false;
        for (const char* c = material; *c; ++c) {
            if (*c == 'v') {
                black = true;
                continue;
            }
            int s;
            // Draws again while the square is taken or, for a pawn, lies on the first or last
            // rank: pawns get squares 8 to 55.
            do s = int(rng() % 64);
            while (sq[s] != '.' || (*c == 'P' && (s < 8 || s >= 56)));
            // In ASCII, adding 32 gives the lower-case letter that FEN uses for Black: 'K' (75)
            // becomes 'k' (107).
            sq[s] = black ? char(*c + 32) : *c;
        }
        std::string fen;
        // FEN lists rank 8 first, so r runs down from 7. A rank with a lone king on its fifth file
        // comes out as "4K3".
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (int f = 0; f < 8; ++f) {
                char c = sq[r * 8 + f];
                if (c == '.') { ++empty; continue; }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (r) fen += '/';
        }
        fen += (rng() & 1) ? " b - - 0 1" : " w - - 0 1";
        if (fen_is_valid(fen.c_str(), 0, nullptr)) return fen;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SYZYGY_DIR [POSITIONS]\n", argv[0]);
        return 2;
    }
    int count = argc > 2 ? std::atoi(argv[2]) : 200000;
    init_board_tables();
    set_tablebase_path(argv[1]);

    constexpr int RECORDS = 64;
    // Storage from the aligned operator new must be released by the operator delete taking the
    // same alignment, as at the end of main.
    auto* records = static_cast<PlyRecord*>(::operator new(sizeof(PlyRecord) * RECORDS, std::align_val_t(64)));
    std::memset(static_cast<void*>(records), 0, sizeof(PlyRecord) * RECORDS);
    std::vector<ScoredMove> moves(40 * MAX_MOVES);
    Position* pos = new Position();

    // The fixed seed gives the same positions on every run, so timings and checksums can be
    // compared.
    std::mt19937_64 rng(1);
    // The texts are made up front; the timing holds only the probes.
    std::vector<std::string> fens;
    for (int i = 0; i < count; ++i) fens.push_back(random_fen(MATERIALS[i % 35], rng));

    auto probe_all = [&](std::size_t first, std::size_t step, std::size_t n, long long* checksum, long long* failed) {
        double seconds = 0;
        for (std::size_t k = 0; k < n; ++k) {
            // Starting at the ninth record leaves zeroed records before it, and the one just
            // before is written below.
            pos->current_record = records + 8;
            set_position(pos, fens[(first + k * step) % fens.size()].c_str(), 0);
            (pos->current_record - 1)->list_end = moves.data();
            // The clock starts after set_position, so board setup is not counted.
            auto t0 = std::chrono::steady_clock::now();
            int success;
            int wdl = tb_wdl_probe(pos, &success);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            *checksum += wdl;
            *failed += success == 0;
        }
        return seconds;
    };
    long long checksum = 0, failed = 0;
    // Cold: every table unloaded, so each of these probes (one per material,
    // and its capture search's sub-tables) maps and parses files first.
    tb_unload_all();
    double cold = probe_all(0, 1, 35, &checksum, &failed);
    std::printf("cold: 35 first probes (one per material, loading its tables) in %.3f ms, %.0f probes/s\n",
                cold * 1000, 35 / cold);
    // Drops the tables the 35 probes loaded, so this pass pays for loading again.
    tb_unload_all();
    cold = probe_all(0, 1, fens.size(), &checksum, &failed);
    std::printf("cold start: %zu probes from unloaded tables in %.3f s, %.0f probes/s\n", fens.size(), cold,
                double(fens.size()) / cold);
    // Nothing is unloaded here, so the tables mapped by the previous pass are reused. The checksum
    // and failure count printed cover all three passes: 400035 probes by default.
    double warm = probe_all(0, 1, fens.size(), &checksum, &failed);
    std::printf("warm: %zu probes in %.3f s, %.0f probes/s (checksum %lld, failed %lld)\n", fens.size(), warm,
                double(fens.size()) / warm, checksum, failed);
    delete pos;
    ::operator delete(records, std::align_val_t(64));
    tb_shutdown();
    return 0;
}
