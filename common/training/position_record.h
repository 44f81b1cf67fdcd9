// One training position in 32 bytes: the men (occupancy and 4-bit piece
// codes in rising square order), the side to move, the fifty-move counter,
// the search score for the side to move, the game result for the side to
// move, the castling rights with a mark for records without a game result,
// and the game ply. Files of these records are plain arrays, so they can be
// appended to and concatenated.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

struct PositionRecord {
    std::uint64_t occupied;     // bit s: a man on square s
    std::uint8_t pieces[16];    // piece codes of the men in rising square order, low nibble first
    std::uint8_t side_to_move;  // 0 white, 1 black
    std::uint8_t fifty_move_counter;
    std::int16_t score;         // internal units, side to move's view
    std::int8_t result;         // +1 win, 0 draw, -1 loss for the side to move
    std::uint8_t flags;         // RECORD_CASTLING_MASK bits, RECORD_NO_RESULT
    std::uint16_t game_ply;
};
static_assert(sizeof(PositionRecord) == 32, "records are 32 bytes");

// The low four bits of `flags` are the castling rights of the position, in
// the engine's encoding (1 white king side, 2 white queen side, 4 black king
// side, 8 black queen side; standard chess, rooks in the corners).
constexpr std::uint8_t RECORD_CASTLING_MASK = 0x0F;
// Set on positions that were not played in a game (random walks from game
// positions): their `result` means nothing.
constexpr std::uint8_t RECORD_NO_RESULT = 0x80;

inline bool record_has_result(const PositionRecord& r) { return (r.flags & RECORD_NO_RESULT) == 0; }
inline int record_castling(const PositionRecord& r) { return r.flags & RECORD_CASTLING_MASK; }

// Packs a board of piece codes (0 empty, colour * 8 + type). At most 32
// men fit; the caller's positions are legal chess positions.
inline void pack_position_record(const std::uint8_t board[64], int side_to_move, PositionRecord* r) {
    std::memset(r, 0, sizeof *r);
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        if (board[s] == 0) continue;
        if (n == 32) break;
        r->occupied |= std::uint64_t{1} << s;
        r->pieces[n / 2] |= static_cast<std::uint8_t>((board[s] & 15) << ((n & 1) * 4));
        ++n;
    }
    r->side_to_move = static_cast<std::uint8_t>(side_to_move);
}

// The board of a record: piece codes by square.
inline void unpack_position_record(const PositionRecord& r, std::uint8_t board[64]) {
    std::memset(board, 0, 64);
    std::uint64_t occ = r.occupied;
    int n = 0;
    while (occ) {
        int s = __builtin_ctzll(occ);
        occ &= occ - 1;
        board[s] = static_cast<std::uint8_t>((r.pieces[n / 2] >> ((n & 1) * 4)) & 15);
        ++n;
    }
}

// FEN of a record's position with its castling rights (no en passant
// square, which the evaluation does not look at).
inline void position_record_fen(const PositionRecord& r, char* out /* at least 100 bytes */) {
    static const char letters[] = " PNBRQK  pnbrqk";
    std::uint8_t board[64];
    unpack_position_record(r, board);
    char* p = out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            int code = board[rank * 8 + file];
            if (code == 0) {
                ++empty;
                continue;
            }
            if (empty) *p++ = static_cast<char>('0' + empty);
            empty = 0;
            *p++ = letters[code];
        }
        if (empty) *p++ = static_cast<char>('0' + empty);
        if (rank) *p++ = '/';
    }
    *p++ = ' ';
    *p++ = r.side_to_move ? 'b' : 'w';
    int n = 0;
    *p++ = ' ';
    const int castling = record_castling(r);
    if (castling == 0) *p++ = '-';
    for (int i = 0; i < 4; ++i)
        if (castling & (1 << i)) *p++ = "KQkq"[i];
    std::memcpy(p, " - ", 3);
    p += 3;
    char digits[8];
    int f = r.fifty_move_counter;
    do digits[n++] = static_cast<char>('0' + f % 10); while ((f /= 10) > 0);
    while (n) *p++ = digits[--n];
    std::memcpy(p, " 1", 3);
}

// Appends the records of a file (at most `limit` in all when limit > 0; a
// partial record at the end is ignored). False when the file cannot be read.
inline bool read_position_records(const char* path, std::vector<PositionRecord>& out, long long limit = 0) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    PositionRecord buffer[4096];
    std::size_t n;
    while ((limit == 0 || static_cast<long long>(out.size()) < limit) &&
           (n = std::fread(buffer, sizeof(PositionRecord), 4096, f)) > 0) {
        if (limit > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(limit - static_cast<long long>(out.size())));
        out.insert(out.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return true;
}
