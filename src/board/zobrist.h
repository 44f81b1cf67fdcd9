// Hash keys, cuckoo tables of reversible moves and the xorshift64* generator.
#pragma once

#include <cstdint>

#include "board/types.h"

struct ZobristKeys {
    std::uint64_t psq_keys[16][64];
    std::uint64_t en_passant_keys[8];
    std::uint64_t castling_keys[16];
    std::uint64_t side_key;
    std::uint64_t no_pawns_key;
};

extern ZobristKeys zobrist;

constexpr std::uint64_t ZOBRIST_SEED = 1070372;
constexpr int CUCKOO_SLOTS = 8192;
extern std::uint64_t cuckoo_keys[CUCKOO_SLOTS];
extern std::uint16_t cuckoo_moves[CUCKOO_SLOTS];

inline int cuckoo_slot_1(std::uint64_t key) { return int(key & 0x1FFF); }
inline int cuckoo_slot_2(std::uint64_t key) { return int((key >> 16) & 0x1FFF); }

// xorshift64*: state is owned by its single user.
inline void prng_seed(std::uint64_t* state, std::uint64_t seed) { *state = seed; }
inline std::uint64_t prng_next(std::uint64_t* state) {
    std::uint64_t x = *state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    *state = x;
    return x * 0x2545F4914F6CDD1DULL;
}

// Fills zobrist, cuckoo_keys and cuckoo_moves (after the bitboard tables).
void init_zobrist_keys();
