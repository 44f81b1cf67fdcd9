// King and pawn against king: one bit per position, set when the side with
// the pawn wins. The pawn side is white and the pawn stands on files a to d;
// callers normalise the position before probing.
#pragma once

#include <cstdint>

constexpr int KPK_INDEX_COUNT = 196608;

extern std::uint32_t kpk_bitset[KPK_INDEX_COUNT / 32];

// Index of (white king, black king, white pawn on files a-d ranks 2-7,
// side to move 0 white / 1 black).
inline int kpk_index(int wk, int bk, int stm, int pawn) {
    return wk | (bk << 6) | (stm << 12) | ((pawn & 7) << 13) | ((6 - (pawn >> 3)) << 15);
}

inline int kpk_probe(int wk, int pawn, int bk, int stm) {
    int i = kpk_index(wk, bk, stm, pawn);
    return (kpk_bitset[i >> 5] >> (i & 31)) & 1;
}

// Start-up, once, after the bitboard tables.
void init_kpk_bitset();
