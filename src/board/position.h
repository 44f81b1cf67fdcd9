// The board of one thread (Position) and its per-ply records (PlyRecord),
// FEN reading and writing, check information.
//
// This header also pulls in every other board header, so including
// "board/position.h" gives the whole board interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/bitboard.h"
#include "board/psq.h"
#include "board/types.h"
#include "board/zobrist.h"

// ---------------------------------------------------------------------------
// Network fields of a record.
// ---------------------------------------------------------------------------
constexpr int ACCUMULATOR_PENDING = 0;
constexpr int ACCUMULATOR_VALID = 1;
constexpr int ACCUMULATOR_REFRESH = 2;
constexpr int ACCUMULATOR_SIZE = 256;

// Up to three pieces changed by the move that produced a record; NO_SQUARE
// for the missing square of a piece that enters or leaves the board.
struct ChangedPieces {
    std::int32_t count;
    std::int32_t piece[3];
    std::int32_t from[3];
    std::int32_t to[3];
};

// ---------------------------------------------------------------------------
// Per-ply record. The fields pawn_key .. en_passant_square are copied by
// make_move, pawn_key .. checkers by make_null_move: keep them first and in
// this order.
// ---------------------------------------------------------------------------
struct PlyRecord {
    // Board part ("head").
    std::uint64_t pawn_key;
    std::uint64_t material_key;
    PackedScore psq_score;
    std::uint16_t non_pawn_material[2];  // one 32-bit word: white low, black high
    std::uint8_t reversible_plies;
    std::uint8_t fifty_move_counter;  // saturates at 255
    std::uint8_t castling_rights;
    std::uint8_t captured_piece;
    std::uint8_t en_passant_square;  // 0 = none
    std::uint64_t position_key;
    Bitboard checkers;

    // Search fields.
    Move* pv;
    std::int16_t (*continuation_table)[64];
    Move current_move;
    Move excluded_move;
    Move killers[2];
    std::int32_t static_eval;
    std::int32_t history_score;
    std::int32_t move_count;
    std::uint8_t pv_mark;
    std::uint8_t hash_hit;
    std::uint8_t ply;

    // Move picker fields.
    std::uint8_t stage;
    std::uint8_t recapture_square;
    std::uint8_t picker_ply;
    Move counter_move;
    std::int32_t picker_depth;
    Move hash_move;
    std::int32_t probcut_threshold;
    Move picker_killers[2];
    ScoredMove* cursor;
    ScoredMove* list_end;
    ScoredMove* bad_captures_end;

    // Check information.
    Bitboard king_blockers[2];
    Bitboard pinners[2];
    Bitboard checking_squares[7];  // indexed by piece type PAWN..KING; [0] unused
    std::uint32_t enemy_king_square;

    // Network fields.
    alignas(64) std::int16_t accumulator[2][ACCUMULATOR_SIZE];
    std::uint8_t accumulator_state[2];
    ChangedPieces changed_pieces;
};

// Bytes of the head (pawn_key .. checkers).
constexpr std::size_t PLY_RECORD_HEAD_BYTES = offsetof(PlyRecord, checkers) + sizeof(Bitboard);
// Bytes copied from the previous record by make_move (pawn_key .. en_passant_square).
constexpr std::size_t PLY_RECORD_MOVE_COPY_BYTES = offsetof(PlyRecord, en_passant_square) + 1;

// Copies the head fields (pawn_key .. checkers) of one record into another.
void copy_record_head(PlyRecord* dst, const PlyRecord* src);

// Both halves of non_pawn_material as one 32-bit word.
inline std::uint32_t npm_word(const PlyRecord* r) {
    return std::uint32_t(r->non_pawn_material[0]) | (std::uint32_t(r->non_pawn_material[1]) << 16);
}
inline void set_npm_word(PlyRecord* r, std::uint32_t w) {
    r->non_pawn_material[0] = std::uint16_t(w);
    r->non_pawn_material[1] = std::uint16_t(w >> 16);
}

// ---------------------------------------------------------------------------
// Position. Embedded first in every SearchWorker and command context.
// ---------------------------------------------------------------------------
struct Position {
    PlyRecord* current_record;
    Bitboard by_type[7];    // [0] all pieces, [PAWN..KING] both colours
    Bitboard by_colour[2];
    std::uint8_t side_to_move;
    std::uint8_t chess960;
    std::uint8_t board[64];
    std::uint8_t piece_count[16];
    std::uint8_t castling_loss_mask[64];
    std::uint8_t castling_rook_from[16];
    Bitboard castling_clearance[16];
    std::uint64_t root_key_flip;
    std::uint16_t game_ply;
    std::uint8_t history_has_repetition;
    // Nodes made on this position (make_move adds 1); read by other threads.
    RelaxedCounter node_count;
};

extern const std::uint64_t MATERIAL_KEY_INCREMENT[16];

inline Bitboard pieces_of(const Position* pos, int colour, int type) { return pos->by_colour[colour] & pos->by_type[type]; }
inline int king_square_of(const Position* pos, int colour) { return lowest_square(pieces_of(pos, colour, KING)); }

// Every piece of either colour attacking s when occ is taken as the occupied
// squares (the piece sets themselves are not reduced by occ).
inline Bitboard attackers_of_square(const Position* pos, int s, Bitboard occ) {
    return (pawn_attack_mask[BLACK][s] & pieces_of(pos, WHITE, PAWN)) |
           (pawn_attack_mask[WHITE][s] & pieces_of(pos, BLACK, PAWN)) |
           (empty_board_attacks[KNIGHT][s] & pos->by_type[KNIGHT]) |
           (empty_board_attacks[KING][s] & pos->by_type[KING]) |
           (rook_attacks(s, occ) & (pos->by_type[ROOK] | pos->by_type[QUEEN])) |
           (bishop_attacks(s, occ) & (pos->by_type[BISHOP] | pos->by_type[QUEEN]));
}

// Sets the position from a FEN text (no validation; see fen_is_valid). The
// caller has pointed current_record at the record to use. An en passant
// square is kept when a pawn of the side to move attacks it, the enemy pawn
// to take stands in front of it and the square itself is empty.
void set_position(Position* pos, const char* fen, int chess960);

// Writes the FEN (NUL-terminated, at most 92 bytes; pass 128).
void position_to_fen(const Position* pos, char* out);

// Checks a FEN from outside before set_position, refusing what the engine
// cannot play from: a board field that is not 8 ranks of 8 squares, not one
// king per colour, more than 16 men or 8 pawns per side, more promoted
// pieces than missing pawns, a pawn on the first or last rank, a castling
// letter without its rook, with the king off its back rank or ('K', 'Q')
// with the rook on the other side, garbage in a field, and the side not to
// move in check. Fields the text does not reach read as empty, an en passant
// square set_position would drop is no reason to refuse, and text after the
// full-move number is ignored. On failure returns false and, when reason is
// not null, points it at a short static text naming the problem.
bool fen_is_valid(const char* fen, int chess960, const char** reason);

// Prepares the history below the root (current_record) for a search: of
// the positions within the reversible plies, only the keys of those that
// repeat an earlier one of the window are kept (history_has_repetition then
// says so), the others become 0. root_key_flip is set so that the root's
// key, XORed with it while a root move is searched, is its own key where the
// root repeats an earlier position and 0 where it does not.
void mark_root_repetitions(Position* pos);

Bitboard line_blockers(const Position* pos, Bitboard sliders, int s, Bitboard* pinners);
void refresh_check_info(Position* pos);

// ---------------------------------------------------------------------------
// Keys used by the search.
// ---------------------------------------------------------------------------

// Key under which the current position is stored in the transposition table.
inline std::uint64_t hash_table_key(const Position* pos) {
    const PlyRecord* r = pos->current_record;
    std::uint64_t k = r->position_key;
    if (r->fifty_move_counter < 14) return k;
    return k ^ (std::uint64_t((r->fifty_move_counter - 14) / 8) * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL);
}

// Cheap guess of the child's key (exact only for ordinary moves that change
// neither castling rights nor the en passant term); used for prefetching.
inline std::uint64_t key_after_move(const Position* pos, Move m) {
    int from = move_from(m), to = move_to(m);
    int mover = pos->board[from], victim = pos->board[to];
    std::uint64_t k = pos->current_record->position_key ^ zobrist.side_key;
    if (victim) k ^= zobrist.psq_keys[victim][to];
    return k ^ zobrist.psq_keys[mover][from] ^ zobrist.psq_keys[mover][to];
}

#include "board/exchange.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/perft.h"
