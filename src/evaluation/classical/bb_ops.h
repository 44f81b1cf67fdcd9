// Set-wide bitboard helpers of the hand-written evaluation.
#pragma once

#include <cstdint>

namespace classical {

// Squares are numbered 8 * rank + file from a1 = 0. Multiplying by a byte picks files: 0x0F gives
// a to d.
constexpr std::uint64_t FILE_A_BB = 0x0101010101010101ull;
constexpr std::uint64_t FILE_H_BB = FILE_A_BB << 7;
constexpr std::uint64_t RANK_1_BB = 0xFFull;
constexpr std::uint64_t DARK_SQUARES = 0xAA55AA55AA55AA55ull;
constexpr std::uint64_t QUEEN_SIDE = FILE_A_BB * 0x0F;
constexpr std::uint64_t KING_SIDE = FILE_A_BB * 0xF0;

// Squares one step toward the opponent of the given colour.
inline std::uint64_t shift_up(int colour, std::uint64_t b) {
    return colour == 0 ? b << 8 : b >> 8;
}
inline std::uint64_t shift_down(int colour, std::uint64_t b) {
    return colour == 0 ? b >> 8 : b << 8;
}
// Masking out the h-file first stops its squares from wrapping to the a-file one rank up.
inline std::uint64_t shift_toward_h(std::uint64_t b) {
    return (b & ~FILE_H_BB) << 1;
}
inline std::uint64_t shift_toward_a(std::uint64_t b) {
    return (b & ~FILE_A_BB) >> 1;
}
inline std::uint64_t adjacent_files(std::uint64_t files) {
    return shift_toward_h(files) | shift_toward_a(files);
}
// Squares attacked by the pawns of a colour, and those attacked twice.
inline std::uint64_t pawn_attacks_bb(int colour, std::uint64_t pawns) {
    std::uint64_t up = shift_up(colour, pawns);
    return shift_toward_h(up) | shift_toward_a(up);
}
// A square is hit twice only when a pawn attacks it from each side, hence the intersection.
inline std::uint64_t pawn_double_attacks_bb(int colour, std::uint64_t pawns) {
    std::uint64_t up = shift_up(colour, pawns);
    return shift_toward_h(up) & shift_toward_a(up);
}
// Ranks count from 0, and colour 1 sees them flipped: square 48 is rank 6 for colour 0 and rank 1
// for colour 1.
inline int relative_rank(int colour, int square) {
    return (square >> 3) ^ (colour * 7);
}
// The inverse mapping, with the same zero-based rank.
inline std::uint64_t relative_rank_bb(int colour, int rank) {
    return RANK_1_BB << (8 * (rank ^ (colour * 7)));
}
inline bool is_dark(int square) {
    return ((DARK_SQUARES >> square) & 1) != 0;
}

}  // namespace classical
