// Feature accumulators: lazy refresh or incremental update of the two
// perspectives' transformer sums in the current ply record, and the network
// value of a position. All 16-bit sums wrap, so every path gives the same bits.
#include <immintrin.h>

#include "board/position.h"
#include "evaluation/network/network.h"

// Keeps 256 transformer sums for each of the two perspectives and turns them into a position's
// value. compute_value updates both perspectives of the current ply record, then hands the sums to
// nnue_evaluate_layers, side to move first. An update returns at once on a valid record, applies
// the changes recorded since an earlier valid one, or rebuilds from the biases. Rows and biases
// come from nnue_network, so a network must be loaded first. The table gives a perspective's own
// men the same bases whichever side it is.
const std::uint32_t feature_piece_base[2][16] = {
    {0, 1, 129, 257, 385, 513, 0, 0, 0, 65, 193, 321, 449, 577, 0, 0},
    {0, 65, 193, 321, 449, 577, 0, 0, 0, 1, 129, 257, 385, 513, 0, 0},
};

namespace {

// One perspective's 256 sums are worked in passes of registers; each pass
// keeps its part in registers from the first row to the last store.
#if defined(KORVEL_BUILD_AVX512)
using Vec = __m512i;
constexpr int VEC_VALUES = 32;
constexpr int PASS_REGISTERS = 8;
// Loads and stores need addresses aligned to the full vector, 64 bytes in this build; the
// instructions fault on others.
inline Vec vec_load(const std::int16_t* p) { return _mm512_load_si512(p); }
inline void vec_store(std::int16_t* p, Vec v) { _mm512_store_si512(p, v); }
inline Vec vec_add(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
inline Vec vec_sub(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
#elif defined(KORVEL_BUILD_SSE41)
using Vec = __m128i;
constexpr int VEC_VALUES = 8;
constexpr int PASS_REGISTERS = 16;
inline Vec vec_load(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void vec_store(std::int16_t* p, Vec v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vec vec_add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec vec_sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
#else
using Vec = __m256i;
constexpr int VEC_VALUES = 16;
constexpr int PASS_REGISTERS = 16;
inline Vec vec_load(const std::int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline void vec_store(std::int16_t* p, Vec v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vec vec_add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
inline Vec vec_sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
#endif
// With 32 * 8 or 16 * 16 values one pass covers all 256 sums; with 8 * 16 it takes two. The
// assertion rules out a remainder, which no loop here would handle.
constexpr int PASS_VALUES = VEC_VALUES * PASS_REGISTERS;
constexpr int PASSES = NNUE_HALF_SIZE / PASS_VALUES;
static_assert(PASSES * PASS_VALUES == NNUE_HALF_SIZE);

inline const std::int16_t* transformer_row(std::uint32_t index, int pass) {
    return nnue_network.transformer_weights + std::size_t(index) * NNUE_HALF_SIZE + pass * PASS_VALUES;
}

inline void subtract_rows(Vec* regs, const std::uint32_t* indices, std::uint32_t count, int pass) {
    for (std::uint32_t f = 0; f < count; ++f) {
        const std::int16_t* row = transformer_row(indices[f], pass);
        for (int j = 0; j < PASS_REGISTERS; ++j) regs[j] = vec_sub(regs[j], vec_load(row + j * VEC_VALUES));
    }
}

inline void add_rows(Vec* regs, const std::uint32_t* indices, std::uint32_t count, int pass) {
    for (std::uint32_t f = 0; f < count; ++f) {
        const std::int16_t* row = transformer_row(indices[f], pass);
        for (int j = 0; j < PASS_REGISTERS; ++j) regs[j] = vec_add(regs[j], vec_load(row + j * VEC_VALUES));
    }
}

inline void load_pass(Vec* regs, const std::int16_t* values, int pass) {
    for (int j = 0; j < PASS_REGISTERS; ++j) regs[j] = vec_load(values + pass * PASS_VALUES + j * VEC_VALUES);
}

inline void store_pass(std::int16_t* values, const Vec* regs, int pass) {
    for (int j = 0; j < PASS_REGISTERS; ++j) vec_store(values + pass * PASS_VALUES + j * VEC_VALUES, regs[j]);
}

// Rebuilds the perspective from the biases and every man but the kings, in
// rising square order. Without a king of that colour there are no features.
void refresh_accumulator(const Position* position, PlyRecord* record, int side) {
    // One slot per square is enough, as each man gives one index. If count stays 0, the sums
    // become the plain biases.
    std::uint32_t active[64];
    std::uint32_t count = 0;
    int king = king_square_of(position, side);
    if (king != NO_SQUARE)
        for (Bitboard men = position->by_type[0] & ~position->by_type[KING]; men; men &= men - 1) {
            int s = __builtin_ctzll(men);
            active[count++] = nnue_feature_index(side, king, s, position->board[s]);
        }
    for (int pass = 0; pass < PASSES; ++pass) {
        Vec regs[PASS_REGISTERS];
        load_pass(regs, nnue_network.transformer_biases, pass);
        add_rows(regs, active, count, pass);
        store_pass(record->accumulator[side], regs, pass);
    }
    record->accumulator_state[side] = ACCUMULATOR_VALID;
}

}  // namespace

// Old changes are indexed with the king's present square, so they give the right rows only if the
// king has not moved since; nnue_update_accumulator stops its walk to ensure that. The lists are
// not bounds-checked here: the caller's budget keeps them within capacity.
void nnue_append_feature_changes(const Position* position, int perspective, const ChangedPieces& changes,
                                 FeatureList* removed, FeatureList* added) {
    int king = king_square_of(position, perspective);
    for (int e = 0; e < changes.count; ++e) {
        int piece = changes.piece[e];
        // A refresh leaves kings out too, and both paths must sum the same men.
        if (piece_type(piece) == KING) continue;
        if (changes.from[e] != NO_SQUARE)
            removed->index[removed->count++] = nnue_feature_index(perspective, king, changes.from[e], piece);
        if (changes.to[e] != NO_SQUARE)
            added->index[added->count++] = nnue_feature_index(perspective, king, changes.to[e], piece);
    }
}

void nnue_update_accumulator(Position* position, int perspective) {
    PlyRecord* current = position->current_record;
    std::uint8_t state = current->accumulator_state[perspective];
    if (state == ACCUMULATOR_VALID) return;
    if (state != ACCUMULATOR_PENDING || king_square_of(position, perspective) == NO_SQUARE) {
        refresh_accumulator(position, current, perspective);
        return;
    }

    // Walk back to the last valid record while the changes cost less than a
    // refresh. The budget never exceeds what the lists can hold.
    int budget = popcount(position->by_type[0]) - 2;
    if (budget > FEATURE_LIST_CAPACITY) budget = FEATURE_LIST_CAPACITY;
    const int own_king = make_piece(perspective, KING);
    PlyRecord* first = current;
    for (;;) {
        // A move of the own king changes every index of this perspective, so older sums are of no
        // use. Only entry 0 is tested, so a moving king has to be recorded first.
        if (first->changed_pieces.piece[0] == own_king) {
            refresh_accumulator(position, current, perspective);
            return;
        }
        budget -= first->changed_pieces.count + 1;
        if (budget < 0) {
            refresh_accumulator(position, current, perspective);
            return;
        }
        std::uint8_t before = (first - 1)->accumulator_state[perspective];
        if (before == ACCUMULATOR_VALID) break;
        if (before != ACCUMULATOR_PENDING) {
            refresh_accumulator(position, current, perspective);
            return;
        }
        --first;
    }
    const PlyRecord* source = first - 1;

    // List 1 leads from source to first, list 2 from first to current. With a valid record at ply
    // 5 and current at ply 8, list 1 holds the changes of ply 6 and list 2 those of 7 and 8. Plies
    // 6 and 8 become valid, while 7 stays pending.
    FeatureList removed1, added1, removed2, added2;
    removed1.count = added1.count = removed2.count = added2.count = 0;
    nnue_append_feature_changes(position, perspective, first->changed_pieces, &removed1, &added1);
    for (PlyRecord* r = first + 1; r <= current; ++r)
        nnue_append_feature_changes(position, perspective, r->changed_pieces, &removed2, &added2);
    first->accumulator_state[perspective] = ACCUMULATOR_VALID;
    current->accumulator_state[perspective] = ACCUMULATOR_VALID;

    for (int pass = 0; pass < PASSES; ++pass) {
        Vec regs[PASS_REGISTERS];
        load_pass(regs, source->accumulator[perspective], pass);
        subtract_rows(regs, removed1.index, removed1.count, pass);
        add_rows(regs, added1.index, added1.count, pass);
        store_pass(first->accumulator[perspective], regs, pass);
        // The registers still hold the sums just stored for first, so list 2 continues from them.
        // A man that moves twice within list 2 has its middle square's row both subtracted and
        // added, which wrapping sums cancel exactly.
        if (first != current) {
            subtract_rows(regs, removed2.index, removed2.count, pass);
            add_rows(regs, added2.index, added2.count, pass);
            store_pass(current->accumulator[perspective], regs, pass);
        }
    }
}

namespace {

// The perspectives are independent: after a king move one may be rebuilt while the other is
// updated.
inline int compute_value(Position* position) {
    nnue_update_accumulator(position, WHITE);
    nnue_update_accumulator(position, BLACK);
    const PlyRecord* record = position->current_record;
    int stm = position->side_to_move;
    return nnue_evaluate_layers(record->accumulator[stm], record->accumulator[stm ^ 1]);
}

}  // namespace

#if defined(KORVEL_BUILD_AVX512)
int nnue_compute_value_avx512(Position* position) { return compute_value(position); }
#elif defined(KORVEL_BUILD_SSE41)
int nnue_compute_value_sse41(Position* position) { return compute_value(position); }
#elif defined(KORVEL_BUILD_AVX2)
int nnue_compute_value_avx2(Position* position) { return compute_value(position); }
#else
int nnue_compute_value(Position* position) { return compute_value(position); }
#endif
