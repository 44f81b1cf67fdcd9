// The decision rules of evaluate_position with the two evaluators passed in,
// so that the choice can be exercised with stand-in values.
#pragma once

#include "board/position.h"
#include "evaluation/evaluate.h"

namespace evaluation_entry {

constexpr int EVAL_CLAMP = 31507;
constexpr int SINGLE_BISHOP_NPM = 825;
constexpr int FEW_PIECES_NPM = 2551;
constexpr Bitboard CORNER_SQUARES = (1ull << SQ_A1) | (1ull << SQ_H1) | (1ull << SQ_A8) | (1ull << SQ_H8);

inline int absolute(int v) {
    return v < 0 ? -v : v;
}

inline bool opposite_bishops(const Position* pos) {
    if (pos->piece_count[W_BISHOP] != 1 || pos->piece_count[B_BISHOP] != 1)
        return false;
    int w = lowest_square(pieces_of(pos, WHITE, BISHOP));
    int b = lowest_square(pieces_of(pos, BLACK, BISHOP));
    return ((square_file(w) + square_rank(w)) & 1) != ((square_file(b) + square_rank(b)) & 1);
}

// The factor of the network's raw output, in 1/NETWORK_MATERIAL_DIVISOR:
// more material, a larger factor; a higher fifty-move count, a smaller one.
// The trainer predicts with the same factor.
constexpr int NETWORK_MATERIAL_DIVISOR = 1024;
constexpr int network_material_scale(int pawns, int non_pawn_material, int fifty_move_counter) {
    return (504 * pawns + non_pawn_material) / 32 + 580 - 4 * fifty_move_counter;
}

// The damping of every score toward zero with the fifty-move count, in
// 1/FIFTY_MOVE_DAMPING_DIVISOR; a counter beyond 100 (possible from a FEN)
// damps to zero instead of flipping the sign.
constexpr int FIFTY_MOVE_DAMPING_DIVISOR = 100;
constexpr int fifty_move_damping(int fifty_move_counter) {
    return fifty_move_counter < 100 ? 100 - fifty_move_counter : 0;
}

// The network's raw output n scaled by the material, with the tempo and the
// Chess960 corner correction.
inline int scaled_network_value(const Position* pos, int n, int network_tempo) {
    const PlyRecord* rec = pos->current_record;
    const int npm = rec->non_pawn_material[WHITE] + rec->non_pawn_material[BLACK];
    const int pawns = popcount(pos->by_type[PAWN]);
    const long long scale = network_material_scale(pawns, npm, rec->fifty_move_counter);
    int value = static_cast<int>(static_cast<long long>(n) * scale / NETWORK_MATERIAL_DIVISOR) + network_tempo;
    if (pos->chess960 && (pos->by_type[BISHOP] & CORNER_SQUARES)) {
        const std::uint8_t* b = pos->board;
        value += chess960_corner_bishop_correction(pos->side_to_move, b[SQ_A1], b[SQ_H1], b[SQ_B2], b[SQ_G2],
                                                   b[SQ_B3], b[SQ_G3], b[SQ_B6], b[SQ_G6], b[SQ_B7], b[SQ_G7],
                                                   b[SQ_A8], b[SQ_H8]);
    }
    return value;
}

// classical() returns the hand-written score; network_output() the raw
// network value for the side to move.
template <class Classical, class Network>
int evaluate_position_using(const Position* pos, int mode, int network_tempo, Classical&& classical,
                            Network&& network_output) {
    const PlyRecord* rec = pos->current_record;
    const int r = rec->fifty_move_counter;
    auto network = [&] { return scaled_network_value(pos, network_output(), network_tempo); };

    int value;
    if (mode == EVAL_MODE_NETWORK) {
        value = network();
    } else if (mode != EVAL_MODE_HYBRID) {
        value = classical();
    } else {
        const int npm = rec->non_pawn_material[WHITE] + rec->non_pawn_material[BLACK];
        const int pawns = popcount(pos->by_type[PAWN]);
        const int e = absolute(packed_eg(rec->psq_score));
        const int t = (682 + npm / 64) * (16 + r);
        const bool node_test = (pos->node_count.load() & 0x0B) == 0;
        const bool few_men = pawns <= 1 && npm <= FEW_PIECES_NPM;
        if (16 * e > t) {
            if (npm == SINGLE_BISHOP_NPM) {
                value = classical();
            } else {
                const int v = classical();
                if (few_men)
                    value = v;
                else if (16 * absolute(v) < 176 * (16 + r))
                    value = network();
                else if (opposite_bishops(pos) && 16 * absolute(v) < t && node_test)
                    value = network();
                else
                    value = v;
            }
        } else if (e > 31 && node_test) {
            value = classical();
        } else if (npm == SINGLE_BISHOP_NPM || few_men) {
            value = classical();
        } else {
            value = network();
        }
    }

    value = static_cast<int>(static_cast<long long>(value) * fifty_move_damping(r) / FIFTY_MOVE_DAMPING_DIVISOR);
    return value > EVAL_CLAMP ? EVAL_CLAMP : value < -EVAL_CLAMP ? -EVAL_CLAMP : value;
}

}  // namespace evaluation_entry
