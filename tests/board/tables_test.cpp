// Start-up tables: slider lookups of this build and the magic scheme
// against a plain ray walk, bit counting, masks, keys, cuckoo tables and
// piece-square scores.
#include "board_fixture.h"

#include <vector>

namespace {

// Fast slider lookups are compared with sliding_attacks(), first on pseudo-random occupancies and
// then on every relevant subset, while the remaining tables are checked at chosen squares against
// fixed values. Tests that read the global tables directly initialise them first, and the hash key
// test works through a Board. The generator state is shared by the tests that draw occupancies, so
// its fixed start repeats the same boards only if those tests run in the same order.
std::uint64_t rng = 0x1234567;
std::uint64_t random_occupancy() {
    std::uint64_t a = prng_next(&rng), b = prng_next(&rng), c = prng_next(&rng);
    // Varies the density: a lone draw sets about 32 bits, two combined with AND about 16, and
    // three about 8. Sparse boards let rays run far, dense ones stop them early.
    switch (a % 3) {
    case 0: return a & b & c;
    case 1: return a & b;
    default: return a;
    }
}

Bitboard set_of(std::initializer_list<int> squares) {
    Bitboard b = 0;
    // The 1 is widened before the shift, since shifting an int by up to 63 places would be
    // undefined.
    for (int s : squares) b |= Bitboard(1) << s;
    return b;
}

}  // namespace

TEST(Tables, BuildSlidersMatchRayWalk) {
    korvel_test::init_board_tables_once();
    for (int s = 0; s < 64; ++s)
        for (int i = 0; i < 3000; ++i) {
            Bitboard occ = random_occupancy();
            ASSERT_EQ(rook_attacks(s, occ), sliding_attacks(ROOK, s, occ)) << s << " " << occ;
            ASSERT_EQ(bishop_attacks(s, occ), sliding_attacks(BISHOP, s, occ)) << s << " " << occ;
            ASSERT_EQ(queen_attacks(s, occ), sliding_attacks(ROOK, s, occ) | sliding_attacks(BISHOP, s, occ));
        }
}

TEST(Tables, MagicSchemeMatchesRayWalkForEverySubset) {
    korvel_test::init_board_tables_once();
    // Rook and bishop fill one shared table and are compared only after both fills, so a bishop
    // entry overwriting a needed rook entry would show up.
    std::vector<Bitboard> table(SLIDER_TABLE_ENTRIES, 0);
    SliderMagicLookup rook, bishop;
    ASSERT_TRUE(fill_magic_lookup(ROOK, ROOK_MAGICS, &rook, table.data(), table.size()));
    ASSERT_TRUE(fill_magic_lookup(BISHOP, BISHOP_MAGICS, &bishop, table.data(), table.size()));
    // The table starts as zeros and a slider attacks at least one square on any board, so a zero
    // in the last slot means nothing was written there.
    EXPECT_NE(table.back(), 0u) << "the table is larger than the highest slot used";
    for (int type : {ROOK, BISHOP}) {
        const SliderMagicLookup& lookup = type == ROOK ? rook : bishop;
        int shift = type == ROOK ? ROOK_MAGIC_SHIFT : BISHOP_MAGIC_SHIFT;
        for (int s = 0; s < 64; ++s) {
            Bitboard mask = slider_relevance_mask(type, s);
            Bitboard sub = 0;
            do {
                // Bits outside the mask (edges, the square itself) do not matter.
                Bitboard noise = random_occupancy() & ~mask;
                ASSERT_EQ(magic_lookup_attacks(lookup, shift, s, sub | noise), sliding_attacks(type, s, sub));
                // Steps through all subsets of mask and returns to 0 after the full one. For mask
                // 101 in binary, sub goes 000, 001, 100, 101, 000. The do-while form makes sure
                // the empty subset is tested as well.
                sub = (sub - mask) & mask;
            } while (sub);
        }
    }
    // A set with a slot claimed twice for different sets is refused.
    SliderMagic broken[64];
    // Valid magics with a zero second field for every square, so the squares are no longer kept
    // apart in the table. A fresh table is used so that the clash comes from this set alone.
    for (int s = 0; s < 64; ++s) broken[s] = SliderMagic{ROOK_MAGICS[s].magic, 0};
    std::vector<Bitboard> other(SLIDER_TABLE_ENTRIES, 0);
    EXPECT_FALSE(fill_magic_lookup(ROOK, broken, &rook, other.data(), other.size()));
}

TEST(Tables, BitCountsAndLowestSquare) {
    korvel_test::init_board_tables_once();
    EXPECT_EQ(popcount(0), 0);
    EXPECT_EQ(popcount(~Bitboard(0)), 64);
    EXPECT_EQ(popcount(set_of({SQ_A1, SQ_H8})), 2);
    for (int i = 0; i < 1000; ++i) {
        Bitboard b = random_occupancy();
        EXPECT_EQ(popcount(b), __builtin_popcountll(b));
    }
#if defined(KORVEL_BUILD_SSE41)
    // The last index has all 16 bits set, and 0x8001 has just the highest and the lowest.
    EXPECT_EQ(popcount16_table[0xFFFF], 16);
    EXPECT_EQ(popcount16_table[0x8001], 2);
#endif
    EXPECT_EQ(lowest_square(0), NO_SQUARE);
    EXPECT_EQ(lowest_square(set_of({SQ_C3, SQ_H8})), SQ_C3);
}

TEST(Tables, MasksAndLines) {
    korvel_test::init_board_tables_once();
    // A path leaves out its start and includes its end. For squares not on a common line, such as
    // b1 and c3, it is the end square alone, whereas line_mask is empty.
    EXPECT_EQ(path_mask[SQ_D4][SQ_D4], square_mask[SQ_D4]);
    EXPECT_EQ(path_mask[SQ_B1][SQ_C3], square_mask[SQ_C3]);
    EXPECT_EQ(line_mask[SQ_B1][SQ_C3], 0u);
    EXPECT_EQ(path_mask[SQ_A1][SQ_H8], set_of({SQ_B2, SQ_C3, SQ_D4, SQ_E5, SQ_F6, SQ_G7, SQ_H8}));
    // The line runs from edge to edge, a1 to h8, and not just between the two squares given.
    EXPECT_EQ(line_mask[SQ_B2][SQ_C3], 0x8040201008040201ULL);
    EXPECT_EQ(rook_attacks(SQ_A1, 0), (file_mask[FILE_A] | rank_mask[RANK_1]) & ~square_mask[SQ_A1]);
    EXPECT_EQ(popcount(rook_attacks(SQ_A1, 0)), 14);
    // The first blocker belongs to the attack set and the squares behind it don't. A blocker on h8
    // therefore changes nothing for d4, while one on f6 hides g7 and h8.
    EXPECT_EQ(rook_attacks(SQ_A1, set_of({SQ_A2, SQ_B1})), set_of({SQ_A2, SQ_B1}));
    EXPECT_EQ(popcount(bishop_attacks(SQ_D4, 0)), 13);
    EXPECT_EQ(bishop_attacks(SQ_D4, square_mask[SQ_H8]), bishop_attacks(SQ_D4, 0));
    EXPECT_EQ(bishop_attacks(SQ_D4, square_mask[SQ_F6]) & set_of({SQ_G7, SQ_H8}), 0u);
    // Edge squares at the end of a ray are left out because a piece there can't shorten it. A rook
    // on a1 keeps 6 + 6 = 12 squares, and a bishop on d4 keeps 13 - 4 = 9.
    EXPECT_EQ(popcount(slider_relevance_mask(ROOK, SQ_A1)), 12);
    EXPECT_EQ(popcount(slider_relevance_mask(BISHOP, SQ_D4)), 9);
    EXPECT_EQ(popcount(slider_relevance_mask(BISHOP, SQ_A1)), 6);
    EXPECT_EQ(pawn_attack_mask[WHITE][SQ_H2], square_mask[SQ_G3]);
    EXPECT_EQ(pawn_attack_mask[BLACK][SQ_A7], square_mask[SQ_B6]);
    EXPECT_EQ(pawn_attack_mask[WHITE][SQ_E8], 0u);
    EXPECT_EQ(ranks_ahead_mask[WHITE][7], 0u);
    EXPECT_EQ(ranks_ahead_mask[BLACK][0], 0u);
    EXPECT_EQ(passed_pawn_zone[WHITE][SQ_E8], 0u);
    // Starts on the rank in front of the pawn and must not wrap from the a-file to the h-file.
    EXPECT_EQ(passed_pawn_zone[WHITE][SQ_A2], (file_mask[FILE_A] | file_mask[FILE_B]) & ~(rank_mask[0] | rank_mask[1]));
    EXPECT_EQ(popcount(empty_board_attacks[KNIGHT][SQ_D4]), 8);
    EXPECT_EQ(empty_board_attacks[KNIGHT][SQ_A1], set_of({SQ_B3, SQ_C2}));
    EXPECT_EQ(popcount(empty_board_attacks[KING][SQ_H8]), 3);
    EXPECT_EQ(king_distance[SQ_A1][SQ_H8], 7);
    EXPECT_EQ(distance_ring_mask[SQ_A1][1], set_of({SQ_A2, SQ_B1, SQ_B2}));
#if defined(KORVEL_SLIDERS_PEXT)
    // The gap between neighbouring entries is the size of one square's block, 2 to the number of
    // relevant squares: 2^12 = 4096, 2^9 = 512 and 2^6 = 64.
    EXPECT_EQ(rook_pext.entries[1] - rook_pext.entries[0], 4096);
    EXPECT_EQ(bishop_pext.entries[SQ_D4 + 1] - bishop_pext.entries[SQ_D4], 512);
    EXPECT_EQ(bishop_pext.entries[1] - bishop_pext.entries[0], 64);
#endif
}

TEST(Tables, KeysAndCuckooTables) {
    korvel_test::init_board_tables_once();
    std::uint64_t state;
    prng_seed(&state, ZOBRIST_SEED);
    EXPECT_EQ(prng_next(&state), zobrist.psq_keys[W_PAWN][SQ_A1]);
    // One key is already drawn and 792 are skipped here, so no_pawns_key has to be draw 794.
    // Adding or reordering keys before it breaks this check.
    for (int i = 2; i < 794; ++i) prng_next(&state);
    EXPECT_EQ(prng_next(&state), zobrist.no_pawns_key);
    int filled = 0;
    for (int i = 0; i < CUCKOO_SLOTS; ++i) {
        if (!cuckoo_moves[i]) continue;
        ++filled;
        std::uint64_t k = cuckoo_keys[i];
        EXPECT_TRUE(i == cuckoo_slot_1(k) || i == cuckoo_slot_2(k));
        // A move is packed as s1 * 64 + s2. With s1 below s2, a pair of squares is stored in one
        // direction only and serves both.
        int s1 = cuckoo_moves[i] / 64, s2 = cuckoo_moves[i] % 64;
        EXPECT_LT(s1, s2);
        EXPECT_TRUE(empty_board_attacks[QUEEN][s1] & square_mask[s2] || empty_board_attacks[KNIGHT][s1] & square_mask[s2]);
    }
    // Counts unordered square pairs on an empty board: knight 168, bishop 280, rook 448, queen 728
    // and king 210 make 1834, doubled for two colours.
    EXPECT_EQ(filled, 3668);
}

TEST(Tables, HashTableKeyChangesEveryEightPliesFrom14) {
    board_test::Board b;
    Position* p = b.set("4k3/8/8/8/8/8/8/4K3 w - - 13 80");
    std::uint64_t k = p->current_record->position_key;
    EXPECT_EQ(hash_table_key(p), k);
    for (int r = 14; r <= 21; ++r) {
        // Only the counter is written, so position_key stays k and a changed result comes from the
        // counter alone. 14 to 21 share one value and 22 starts the next group of eight.
        p->current_record->fifty_move_counter = std::uint8_t(r);
        EXPECT_EQ(hash_table_key(p), k ^ 0x14057B7EF767814FULL);
    }
    p->current_record->fifty_move_counter = 22;
    EXPECT_EQ(hash_table_key(p), k ^ (0x14057B7EF767814FULL + 0x5851F42D4C957F2DULL));
}

TEST(Tables, PieceSquareScores) {
    korvel_test::init_board_tables_once();
    // Black's score is the negated white score of the square mirrored by rank, so a1 pairs with a8
    // and e4 with e5.
    EXPECT_EQ(psq_table[W_KNIGHT][SQ_A1], make_packed_score(606, 758));
    EXPECT_EQ(psq_table[B_KNIGHT][SQ_A8], make_packed_score(-606, -758));
    EXPECT_EQ(psq_table[W_KING][SQ_G1], make_packed_score(327, 45));
    EXPECT_EQ(psq_table[B_KING][SQ_G8], make_packed_score(-327, -45));
    EXPECT_EQ(psq_table[W_PAWN][SQ_E4], make_packed_score(165, 194));
    EXPECT_EQ(psq_table[B_PAWN][SQ_E5], make_packed_score(-165, -194));
    // Both halves are negative here, which checks that unpacking one isn't disturbed by the sign
    // of the other.
    EXPECT_EQ(packed_mg(psq_table[B_PAWN][SQ_E5]), -165);
    EXPECT_EQ(packed_eg(psq_table[B_PAWN][SQ_E5]), -194);
    EXPECT_EQ(npm_increment[B_QUEEN], 2538u << 16);
    // Unlike psq_table, these values are positive for black pieces too.
    EXPECT_EQ(piece_value[MIDDLEGAME][B_ROOK], 1276);
    EXPECT_EQ(piece_value[ENDGAME][B_PAWN], 208);
}
