/*
 * Draws the hash keys from one seeded generator, then builds a cuckoo table of the non-pawn moves
 * possible on an empty board, each keyed by the change it makes to the position key.
 */
#include "board/zobrist.h"

#include "board/bitboard.h"

ZobristKeys zobrist;
std::uint64_t cuckoo_keys[CUCKOO_SLOTS];
std::uint16_t cuckoo_moves[CUCKOO_SLOTS];

void init_zobrist_keys() {
    std::uint64_t state;
    prng_seed(&state, ZOBRIST_SEED);
    // Each key depends on its place in the sequence of draws, so reordering these loops changes
    // the keys.
    for (int code : {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14})
        for (int s = 0; s < 64; ++s) zobrist.psq_keys[code][s] = prng_next(&state);
    for (int f = 0; f < 8; ++f) zobrist.en_passant_keys[f] = prng_next(&state);
    for (int c = 0; c < 16; ++c) zobrist.castling_keys[c] = prng_next(&state);
    zobrist.side_key = prng_next(&state);
    zobrist.no_pawns_key = prng_next(&state);

    for (int i = 0; i < CUCKOO_SLOTS; ++i) {
        cuckoo_keys[i] = 0;
        cuckoo_moves[i] = 0;
    }
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int type = KNIGHT; type <= KING; ++type) {
            int code = make_piece(colour, type);
            // XOR is symmetric, so one entry with s1 < s2 serves both directions.
            for (int s1 = 0; s1 < 64; ++s1)
                for (int s2 = s1 + 1; s2 < 64; ++s2) {
                    if (!(empty_board_attacks[type][s1] & square_mask[s2])) continue;
                    std::uint64_t key = zobrist.psq_keys[code][s1] ^ zobrist.psq_keys[code][s2] ^ zobrist.side_key;
                    std::uint16_t move = std::uint16_t(s1 * 64 + s2);
                    int i = cuckoo_slot_1(key);
                    // The new entry takes the slot and the evicted one moves on, until a free slot
                    // ends the chain.
                    for (;;) {
                        std::uint64_t k = cuckoo_keys[i];
                        std::uint16_t m = cuckoo_moves[i];
                        cuckoo_keys[i] = key;
                        cuckoo_moves[i] = move;
                        // 0 can mark a free slot because s2 is at least 1, so no stored move is 0.
                        if (m == 0) break;
                        key = k;
                        move = m;
                        int next = cuckoo_slot_1(key);
                        i = next == i ? cuckoo_slot_2(key) : next;
                    }
                }
        }
}
