// Files of start positions, one a line, as the match tool and the position
// generator read them: FEN or EPD (board, side, castling, en passant and,
// for FEN, the two counters; an EPD line's operations are ignored). Blank
// lines and lines beginning with '#' are passed over; a line that is no
// legal position, or one where the game is already over, is skipped with a
// message. The board tables must be initialised first.
#pragma once

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "match/match_core.h"

namespace korvel_match {

// The positions of the file, as FEN texts with both counters (0 1 where the
// line has none). False, after a message beginning with `tool`, when the
// file cannot be read or holds no playable position.
inline bool read_opening_file(const std::string& path, const char* tool, std::vector<std::string>* out) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        std::fprintf(stderr, "%s: cannot read %s\n", tool, path.c_str());
        return false;
    }
    char buffer[4096];
    int line_number = 0, skipped = 0;
    const std::size_t first = out->size();
    GameBoard board;
    while (std::fgets(buffer, sizeof buffer, f)) {
        ++line_number;
        std::istringstream line(std::string(buffer, std::strcspn(buffer, "\r\n")));
        std::vector<std::string> w;
        for (std::string word; line >> word;) w.push_back(word);
        if (w.empty() || w[0][0] == '#') continue;
        const bool counters = w.size() >= 6 && w[4].find_first_not_of("0123456789") == std::string::npos &&
                              w[5].find_first_not_of("0123456789") == std::string::npos;
        std::string fen = w.size() >= 4 ? w[0] + " " + w[1] + " " + w[2] + " " + w[3] : "";
        fen += counters ? " " + w[4] + " " + w[5] : " 0 1";
        std::string why;
        if (w.size() < 4 || !board.set(fen, &why) || board.rule_ending() != Ending::None) {
            if (why.empty()) why = w.size() < 4 ? "too few fields" : "the game is already over";
            if (skipped++ < 5) std::fprintf(stderr, "%s: %s:%d skipped: %s\n", tool, path.c_str(), line_number, why.c_str());
            continue;
        }
        out->push_back(fen);
    }
    std::fclose(f);
    if (skipped) std::fprintf(stderr, "%s: %s: %d lines skipped\n", tool, path.c_str(), skipped);
    if (out->size() == first) {
        std::fprintf(stderr, "%s: %s holds no playable position\n", tool, path.c_str());
        return false;
    }
    return true;
}

}  // namespace korvel_match
