// Helpers of the tablebase tests: file copies, the directory of published
// table files and the DTM fixtures (tests write their own copies into a
// korvel_test::ScratchDir).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/position.h"
#include "frontend/setting_reports.h"
#include "support/board_tables.h"
#include "support/own_board.h"
#include "support/scratch_dir.h"
#include "support/shared_data.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_moves.h"
#include "fixtures/dtm_fixture.h"

namespace tb_test {

inline std::string syzygy_dir() { return korvel_test::shared_syzygy_dir(); }

inline std::vector<unsigned char> read_file(const std::string& path) {
    std::vector<unsigned char> data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return data;
}

inline void write_file(const std::string& path, const std::vector<unsigned char>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
}

// Sets SyzygyPath as the engine does and returns what it printed on
// standard output.
inline std::string set_path_output(const std::string& text) {
    testing::internal::CaptureStdout();
    set_tablebase_path(text.c_str());
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Solutions of KQvK and KRvK, solved once per test program.
inline const dtm_fixture::Solution& solution(char piece) {
    static dtm_fixture::Solution queen = dtm_fixture::solve('Q');
    static dtm_fixture::Solution rook = dtm_fixture::solve('R');
    return piece == 'Q' ? queen : rook;
}

// A directory with the DTM fixtures KQvK.rtbm (value maps) and KRvK.rtbm
// (no maps), written once per test program into its scratch folder.
inline const std::string& dtm_fixture_dir() {
    static std::string dir = [] {
        const std::string d = korvel_test::scratch_file("dtm");
        std::filesystem::create_directory(d);
        EXPECT_TRUE(dtm_fixture::write_dtm_file((d + "/KQvK.rtbm").c_str(), solution('Q'), true));
        EXPECT_TRUE(dtm_fixture::write_dtm_file((d + "/KRvK.rtbm").c_str(), solution('R'), false));
        return d;
    }();
    return dir;
}

// The shared tables plus the DTM fixtures.
inline std::string full_path() { return syzygy_dir() + ";" + dtm_fixture_dir(); }

}  // namespace tb_test

namespace tb_test {

// A position with its own record stack and move buffer, enough for the
// probes' small searches.
struct ProbeBoard : korvel_test::OwnBoard {
    ProbeBoard() : OwnBoard(64, 8, 40 * MAX_MOVES) {}

    Position* set(const std::string& fen) {
        OwnBoard::set(fen);
        tb_start_lists(&pos);
        return &pos;
    }
};

// A placement as 64 characters, a1 first, '.' for empty.
struct Placement {
    char sq[64];
    int side;       // to move
    int ep = 0;     // en passant square or 0
};

inline std::string fen_of(const Placement& p) {
    std::string s;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            char c = p.sq[r * 8 + f];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty) s += char('0' + empty);
            empty = 0;
            s += c;
        }
        if (empty) s += char('0' + empty);
        if (r) s += '/';
    }
    s += p.side ? " b - " : " w - ";
    if (p.ep) {
        s += char('a' + (p.ep & 7));
        s += char('1' + (p.ep >> 3));
    } else {
        s += '-';
    }
    return s + " 0 1";
}

// Colours exchanged and the board turned upside down.
inline Placement colour_swapped(const Placement& p) {
    Placement q;
    for (int s = 0; s < 64; ++s) {
        char c = p.sq[s ^ 56];
        q.sq[s] = c == '.' ? '.' : char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    q.side = p.side ^ 1;
    q.ep = p.ep ? p.ep ^ 56 : 0;
    return q;
}

// One of the board's symmetries: 1 files mirrored, 2 ranks mirrored, 4
// file and rank exchanged.
inline Placement transformed(const Placement& p, int symmetry) {
    Placement q;
    for (int s = 0; s < 64; ++s) {
        int f = s & 7, r = s >> 3;
        if (symmetry & 1) f = 7 - f;
        if (symmetry & 2) r = 7 - r;
        if (symmetry & 4) std::swap(f, r);
        q.sq[r * 8 + f] = p.sq[s];
    }
    q.side = p.side;
    q.ep = 0;
    return q;
}

// A random legal placement of a material such as "KRPvKB" (first side white).
template <typename Rng>
Placement random_placement(const std::string& material, Rng& rng) {
    for (;;) {
        Placement p;
        std::memset(p.sq, '.', 64);
        p.side = int(rng() & 1);
        bool black = false, ok = true;
        for (char c : material) {
            if (c == 'v') {
                black = true;
                continue;
            }
            int s;
            do s = int(rng() % 64);
            while (p.sq[s] != '.' || (c == 'P' && (s < 8 || s >= 56)));
            p.sq[s] = black ? char(std::tolower(c)) : c;
        }
        if (ok && fen_is_valid(fen_of(p).c_str(), 0, nullptr)) return p;
    }
}

inline const char* const MATERIALS[] = {
    "KQvK", "KRvK", "KBvK", "KNvK", "KPvK", "KQvKQ", "KQvKR", "KQvKB", "KQvKN", "KQvKP", "KRvKR", "KRvKB",
    "KRvKN", "KRvKP", "KBvKB", "KBvKN", "KBvKP", "KNvKN", "KNvKP", "KPvKP", "KQQvK", "KQRvK", "KQBvK", "KQNvK",
    "KQPvK", "KRRvK", "KRBvK", "KRNvK", "KRPvK", "KBBvK", "KBNvK", "KBPvK", "KNNvK", "KNPvK", "KPPvK"};

}  // namespace tb_test
