// Basic board types and constants shared by the whole engine: squares,
// colours, piece codes, bitboards, the move word, scored moves, packed
// middlegame/endgame scores and the score scale.
#pragma once

#include <atomic>
#include <cstdint>

using Bitboard = std::uint64_t;

// ---------------------------------------------------------------------------
// Squares: 0 (a1) .. 63 (h8); file = square % 8, rank = square / 8.
// ---------------------------------------------------------------------------
enum : int {
    SQ_A1, SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1, SQ_H1,
    SQ_A2, SQ_B2, SQ_C2, SQ_D2, SQ_E2, SQ_F2, SQ_G2, SQ_H2,
    SQ_A3, SQ_B3, SQ_C3, SQ_D3, SQ_E3, SQ_F3, SQ_G3, SQ_H3,
    SQ_A4, SQ_B4, SQ_C4, SQ_D4, SQ_E4, SQ_F4, SQ_G4, SQ_H4,
    SQ_A5, SQ_B5, SQ_C5, SQ_D5, SQ_E5, SQ_F5, SQ_G5, SQ_H5,
    SQ_A6, SQ_B6, SQ_C6, SQ_D6, SQ_E6, SQ_F6, SQ_G6, SQ_H6,
    SQ_A7, SQ_B7, SQ_C7, SQ_D7, SQ_E7, SQ_F7, SQ_G7, SQ_H7,
    SQ_A8, SQ_B8, SQ_C8, SQ_D8, SQ_E8, SQ_F8, SQ_G8, SQ_H8,
};
constexpr int NO_SQUARE = 64;

constexpr int FILE_A = 0, FILE_B = 1, FILE_C = 2, FILE_D = 3, FILE_E = 4, FILE_F = 5, FILE_G = 6, FILE_H = 7;
constexpr int RANK_1 = 0, RANK_2 = 1, RANK_3 = 2, RANK_4 = 3, RANK_5 = 4, RANK_6 = 5, RANK_7 = 6, RANK_8 = 7;

constexpr int square_file(int s) { return s & 7; }
constexpr int square_rank(int s) { return s >> 3; }
constexpr int make_square(int file, int rank) { return rank * 8 + file; }
constexpr int mirror_square(int s) { return s ^ 56; }

// ---------------------------------------------------------------------------
// Colours, piece types, piece codes (colour * 8 + type, 0 empty).
// ---------------------------------------------------------------------------
constexpr int WHITE = 0;
constexpr int BLACK = 1;

constexpr int NO_PIECE_TYPE = 0;
constexpr int PAWN = 1;
constexpr int KNIGHT = 2;
constexpr int BISHOP = 3;
constexpr int ROOK = 4;
constexpr int QUEEN = 5;
constexpr int KING = 6;

enum : int {
    NO_PIECE = 0,
    W_PAWN = 1, W_KNIGHT, W_BISHOP, W_ROOK, W_QUEEN, W_KING,
    B_PAWN = 9, B_KNIGHT, B_BISHOP, B_ROOK, B_QUEEN, B_KING,
};

constexpr int make_piece(int colour, int type) { return colour * 8 + type; }
constexpr int piece_type(int code) { return code & 7; }
constexpr int piece_colour(int code) { return code >> 3; }

// Text form of the piece codes 0..15.
inline constexpr char PIECE_LETTERS[] = " PNBRQK  pnbrqk";

// ---------------------------------------------------------------------------
// Castling rights.
// ---------------------------------------------------------------------------
constexpr int CASTLE_WHITE_KING_SIDE = 1;
constexpr int CASTLE_WHITE_QUEEN_SIDE = 2;
constexpr int CASTLE_BLACK_KING_SIDE = 4;
constexpr int CASTLE_BLACK_QUEEN_SIDE = 8;

// ---------------------------------------------------------------------------
// Move word: destination bits 0-5, origin bits 6-11, promotion type - 2 in
// bits 12-13, kind in bits 14-15. Castling is written as king takes own rook.
// ---------------------------------------------------------------------------
using Move = std::uint32_t;

constexpr Move MOVE_NONE = 0;
constexpr Move MOVE_NULL = 65;

constexpr int MOVE_KIND_PLAIN = 0;
constexpr int MOVE_KIND_PROMOTION = 1;
constexpr int MOVE_KIND_EN_PASSANT = 2;
constexpr int MOVE_KIND_CASTLING = 3;

constexpr Move MOVE_FLAG_PROMOTION = 0x4000;
constexpr Move MOVE_FLAG_EN_PASSANT = 0x8000;
constexpr Move MOVE_FLAG_CASTLING = 0xC000;

constexpr int move_to(Move m) { return int(m & 63); }
constexpr int move_from(Move m) { return int((m >> 6) & 63); }
// Origin and destination together (origin * 64 + destination): the index of
// the from-to histories.
constexpr int move_from_to(Move m) { return int(m & 4095); }
constexpr int move_kind(Move m) { return int((m >> 14) & 3); }
constexpr int move_promotion_type(Move m) { return int(((m >> 12) & 3) + KNIGHT); }
constexpr Move make_move_word(int from, int to) { return Move(from * 64 + to); }
constexpr Move make_promotion_move(int from, int to, int type) {
    return Move(from * 64 + to) | MOVE_FLAG_PROMOTION | Move((type - KNIGHT) << 12);
}

struct ScoredMove {
    Move move;
    std::int32_t score;
};

// ---------------------------------------------------------------------------
// Packed middlegame/endgame score: middlegame in the signed low 16 bits,
// endgame in the high 16 bits (value + 0x8000 shifted right by 16).
// ---------------------------------------------------------------------------
using PackedScore = std::int32_t;

constexpr PackedScore make_packed_score(int mg, int eg) {
    return PackedScore(std::uint32_t(eg) * 65536u + std::uint32_t(mg));
}
constexpr int packed_mg(PackedScore s) { return std::int16_t(std::uint16_t(std::uint32_t(s) & 0xFFFF)); }
constexpr int packed_eg(PackedScore s) {
    return std::int16_t(std::uint16_t((std::uint32_t(s) + 0x8000u) >> 16));
}

// ---------------------------------------------------------------------------
// Score scale.
// ---------------------------------------------------------------------------
constexpr int SCORE_ZERO = 0;
constexpr int SCORE_MATE = 32000;
constexpr int SCORE_INFINITE = 32001;
constexpr int SCORE_NONE = 32002;
constexpr int MATE_BOUND = 31754;
constexpr int TB_WIN_SCORE = 31753;
constexpr int TB_BOUND = 31508;
constexpr int SURE_WIN_SCORE = 10000;
constexpr int EVAL_LIMIT = 31507;
constexpr int PLY_LIMIT = 246;
constexpr int PAWN_SCORE_UNIT = 208;  // one pawn on the printed scale

// Upper bound on the pseudo-legal moves of any position with at most 16 men
// per side (15 queens and a king); local move lists use MAX_MOVES entries.
constexpr int MAX_PSEUDO_MOVES = 416;
constexpr int MAX_MOVES = 512;

// ---------------------------------------------------------------------------
// A 64-bit counter written by one thread and read by others: relaxed
// atomic, but copyable like a plain integer. The owner bumps it with a plain
// load/store pair (no locked instruction).
// ---------------------------------------------------------------------------
struct RelaxedCounter {
    std::atomic<std::uint64_t> value{0};

    RelaxedCounter() = default;
    RelaxedCounter(std::uint64_t v) : value(v) {}
    RelaxedCounter(const RelaxedCounter& other) : value(other.load()) {}
    RelaxedCounter& operator=(const RelaxedCounter& other) {
        store(other.load());
        return *this;
    }
    RelaxedCounter& operator=(std::uint64_t v) {
        store(v);
        return *this;
    }

    std::uint64_t load() const { return value.load(std::memory_order_relaxed); }
    void store(std::uint64_t v) { value.store(v, std::memory_order_relaxed); }
    // Single-writer increment.
    void add(std::uint64_t n) { store(load() + n); }
    RelaxedCounter& operator+=(std::uint64_t n) {
        add(n);
        return *this;
    }
    RelaxedCounter& operator++() {
        add(1);
        return *this;
    }
    operator std::uint64_t() const { return load(); }
};
