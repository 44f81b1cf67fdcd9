// Packed middlegame/endgame score arithmetic of the hand-written evaluation.
// A score is eg * 65536 + mg in one 32-bit word (board/types.h); sums and
// products wrap at 32 bits, so they are done on unsigned words.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace classical {

inline constexpr std::int32_t packed(int mg, int eg) {
    return make_packed_score(mg, eg);
}
inline constexpr std::int32_t padd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline constexpr std::int32_t psub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline constexpr std::int32_t pmul(std::int32_t a, int n) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(n));
}
inline constexpr std::int32_t pneg(std::int32_t a) {
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

}  // namespace classical
