/*
 * Plays and takes back moves on a Position whose history is a row of PlyRecords. Playing a move
 * fills the next record with updated keys, scores, counters and check data, while bitboards, board
 * and piece_count are changed in place. Taking back therefore repairs just those shared fields and
 * steps current_record back, which brings the old keys, rights and counters into force again.
 * Moves must be undone in reverse order with the same move word, because the captured piece is
 * read from the record being left.
 */
#include "board/make_move.h"

#include <cstring>

#include "search/transposition_table.h"

namespace {

// The sum is formed in unsigned 32-bit arithmetic, where wrap-around is defined.
inline void add_packed(PackedScore& s, PackedScore d) { s = PackedScore(std::uint32_t(s) + std::uint32_t(d)); }
inline void sub_packed(PackedScore& s, PackedScore d) { s = PackedScore(std::uint32_t(s) - std::uint32_t(d)); }

// One more ply for the fifty-move counter, which stays at 255 once there
// (without a branch: a compare and an add).
inline void add_fifty_move_ply(PlyRecord* r) { r->fifty_move_counter += r->fifty_move_counter != 255; }

}  // namespace

void make_move(Position* pos, Move m, bool gives_check) {
    PlyRecord* prev = pos->current_record;
    PlyRecord* r = prev + 1;
    // The fields updated in place below, such as pawn_key, material_key and psq_score, must lie
    // inside the copied bytes. What lies beyond them holds stale data until it is written.
    std::memcpy(static_cast<void*>(r), prev, PLY_RECORD_MOVE_COPY_BYTES);
    r->accumulator_state[0] = ACCUMULATOR_PENDING;
    r->accumulator_state[1] = ACCUMULATOR_PENDING;
    ChangedPieces& changed = r->changed_pieces;
    // Entry 0 is the mover, filled in further down. Entry 1 is a castling rook or a captured
    // piece. A promoted piece takes the next free entry: 1 after a push, 2 after a capture.
    changed.count = 1;
    r->reversible_plies++;
    add_fifty_move_ply(r);
    pos->current_record = r;

    const int us = pos->side_to_move, them = us ^ 1;
    int from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    const int mover = pos->board[from];
    std::uint64_t key = prev->position_key ^ zobrist.side_key;
    int captured = 0;

    if (kind == MOVE_KIND_CASTLING) {
        const int rook = make_piece(us, ROOK);
        const int back = from & 56;
        const bool king_side = to > from;
        const int king_target = back + (king_side ? FILE_G : FILE_C);
        const int rook_target = back + (king_side ? FILE_F : FILE_D);
        changed.piece[1] = rook;
        changed.from[1] = to;
        changed.to[1] = rook_target;
        changed.count = 2;
        // Both starting squares are cleared before either target is set, since they can overlap in
        // Chess960. With the king on f1 and the rook on g1 the two simply change places.
        pos->by_type[0] &= ~(square_mask[from] | square_mask[to]);
        pos->by_type[KING] &= ~square_mask[from];
        pos->by_type[ROOK] &= ~square_mask[to];
        pos->board[to] = 0;
        pos->board[from] = 0;
        pos->board[king_target] = std::uint8_t(mover);
        pos->board[rook_target] = std::uint8_t(rook);
        pos->by_type[0] |= square_mask[king_target] | square_mask[rook_target];
        pos->by_type[KING] |= square_mask[king_target];
        pos->by_type[ROOK] |= square_mask[rook_target];
        pos->by_colour[us] = (pos->by_colour[us] & ~(square_mask[from] | square_mask[to])) | square_mask[king_target] |
                             square_mask[rook_target];
        // Only the rook's share is counted here; the king's is added by the common code at the
        // end.
        add_packed(r->psq_score, psq_table[rook][rook_target] - psq_table[rook][to]);
        key ^= zobrist.psq_keys[rook][to] ^ zobrist.psq_keys[rook][rook_target];
        // From here on to is the king's real target, so the shared key, score and changed-piece
        // steps fit castling too. Code that needs the encoded rook square must call move_to(m).
        to = king_target;
    } else {
        int captured_square = to;
        if (kind == MOVE_KIND_EN_PASSANT) {
            captured_square = to ^ 8;
            captured = make_piece(them, PAWN);
            // The mover does not land on this square, so nothing else would empty it.
            pos->board[captured_square] = 0;
        } else {
            captured = pos->board[to];
        }
        if (captured) {
            changed.piece[1] = captured;
            changed.from[1] = captured_square;
            changed.to[1] = NO_SQUARE;
            changed.count = 2;
            Bitboard b = square_mask[captured_square];
            // For an ordinary capture this clears the target bit, and the mover's XOR below sets
            // it again.
            pos->by_type[0] ^= b;
            pos->by_type[piece_type(captured)] ^= b;
            pos->by_colour[them] ^= b;
            pos->piece_count[captured]--;
            r->material_key -= MATERIAL_KEY_INCREMENT[captured];
            sub_packed(r->psq_score, psq_table[captured][captured_square]);
            key ^= zobrist.psq_keys[captured][captured_square];
            if (piece_type(captured) == PAWN)
                r->pawn_key ^= zobrist.psq_keys[captured][captured_square];
            else
                set_npm_word(r, npm_word(r) - npm_increment[captured]);
            r->reversible_plies = 0;
            r->fifty_move_counter = 0;
        }
    }
    // unmake_move needs this to put the piece back; 0 means nothing was taken.
    r->captured_piece = std::uint8_t(captured);

    key ^= zobrist.psq_keys[mover][from] ^ zobrist.psq_keys[mover][to];
    // The key holds an en passant file only while a square is set, so the old file is taken out
    // before the field is cleared.
    if (prev->en_passant_square) key ^= zobrist.en_passant_keys[square_file(prev->en_passant_square)];
    r->en_passant_square = 0;

    if (r->castling_rights) {
        // Both ends count: a king or rook may leave its home, or a rook may be captured on it.
        int lost = pos->castling_loss_mask[from] | pos->castling_loss_mask[move_to(m)];
        if (lost) {
            int rights = r->castling_rights;
            // Each set of rights has its own key, so the old set is swapped for the reduced one.
            key ^= zobrist.castling_keys[rights] ^ zobrist.castling_keys[rights & ~lost];
            r->castling_rights = std::uint8_t(rights & ~lost);
        }
    }

    changed.piece[0] = mover;
    changed.from[0] = from;
    changed.to[0] = to;

    if (kind != MOVE_KIND_CASTLING) {
        Bitboard b = square_mask[from] | square_mask[to];
        pos->by_type[0] ^= b;
        pos->by_type[piece_type(mover)] ^= b;
        pos->by_colour[us] ^= b;
        pos->board[from] = 0;
        pos->board[to] = std::uint8_t(mover);
    }

    if (piece_type(mover) == PAWN) {
        // Only a double push gives 16: e2-e4 is 12 ^ 28 = 16, while e2-e3 is 12 ^ 20 = 24.
        if ((from ^ to) == 16) {
            // The square is recorded only if an enemy pawn stands ready to capture there.
            // Otherwise the key would differ from that of the same position reached another way,
            // and repetitions would be missed.
            if (pawn_attack_mask[us][to ^ 8] & pieces_of(pos, them, PAWN)) {
                r->en_passant_square = std::uint8_t(to ^ 8);
                key ^= zobrist.en_passant_keys[square_file(to)];
            }
            r->pawn_key ^= zobrist.psq_keys[mover][from] ^ zobrist.psq_keys[mover][to];
        } else if (kind == MOVE_KIND_PROMOTION) {
            int promoted = make_piece(us, move_promotion_type(m));
            // The common code above has just put a pawn on the target, so it is exchanged for the
            // new piece here.
            pos->by_type[PAWN] ^= square_mask[to];
            pos->by_type[piece_type(promoted)] |= square_mask[to];
            pos->piece_count[mover]--;
            pos->piece_count[promoted]++;
            pos->board[to] = std::uint8_t(promoted);
            // The pawn disappears and the promoted piece appears from nowhere, as two separate
            // entries.
            changed.to[0] = NO_SQUARE;
            int k = changed.count++;
            changed.piece[k] = promoted;
            changed.from[k] = NO_SQUARE;
            changed.to[k] = to;
            key ^= zobrist.psq_keys[mover][to] ^ zobrist.psq_keys[promoted][to];
            r->pawn_key ^= zobrist.psq_keys[mover][from];
            r->material_key += MATERIAL_KEY_INCREMENT[promoted] - MATERIAL_KEY_INCREMENT[mover];
            // Together with the mover's update below, the pawn's value on to cancels out, leaving
            // the promoted piece on to minus the pawn on from.
            add_packed(r->psq_score, psq_table[promoted][to] - psq_table[mover][to]);
            set_npm_word(r, npm_word(r) + npm_increment[promoted]);
        } else {
            r->pawn_key ^= zobrist.psq_keys[mover][from] ^ zobrist.psq_keys[mover][to];
        }
        // A pawn move cannot be reversed, so no earlier position can come back.
        r->reversible_plies = 0;
        r->fifty_move_counter = 0;
    }

    add_packed(r->psq_score, psq_table[mover][to] - psq_table[mover][from]);
    r->position_key = key;

    // The caller's flag is trusted: with false no attackers are looked up, so a wrong flag leaves
    // checkers wrong for move generation and the legality tests.
    if (gives_check) {
        int ek = king_square_of(pos, them);
        r->checkers = attackers_of_square(pos, ek, pos->by_type[0]) & pos->by_colour[us];
    } else {
        r->checkers = 0;
    }

    pos->node_count.add(1);
    pos->side_to_move = std::uint8_t(them);
    // Runs last, when the board and the side to move are final.
    refresh_check_info(pos);
}

void unmake_move(Position* pos, Move m) {
    // The turn goes back first, so us is again the side that played m.
    pos->side_to_move ^= 1;
    const int us = pos->side_to_move, them = us ^ 1;
    const int from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    const PlyRecord* r = pos->current_record;

    if (kind == MOVE_KIND_CASTLING) {
        const int back = from & 56;
        const bool king_side = to > from;
        const int king_target = back + (king_side ? FILE_G : FILE_C);
        const int rook_target = back + (king_side ? FILE_F : FILE_D);
        // Targets are emptied before the starting squares are refilled, for the same overlap as in
        // make_move.
        pos->board[rook_target] = 0;
        pos->board[king_target] = 0;
        pos->board[from] = std::uint8_t(make_piece(us, KING));
        pos->board[to] = std::uint8_t(make_piece(us, ROOK));
        Bitboard targets = square_mask[king_target] | square_mask[rook_target];
        Bitboard starts = square_mask[from] | square_mask[to];
        pos->by_type[KING] = (pos->by_type[KING] & ~square_mask[king_target]) | square_mask[from];
        pos->by_type[ROOK] = (pos->by_type[ROOK] & ~square_mask[rook_target]) | square_mask[to];
        pos->by_type[0] = (pos->by_type[0] & ~targets) | starts;
        pos->by_colour[us] = (pos->by_colour[us] & ~targets) | starts;
        pos->current_record--;
        return;
    }

    Bitboard b = square_mask[from] | square_mask[to];
    if (kind == MOVE_KIND_PROMOTION) {
        // The promoted piece is read from the board before its square is cleared.
        int promoted = pos->board[to];
        int pawn = make_piece(us, PAWN);
        pos->by_type[0] ^= b;
        pos->by_type[piece_type(promoted)] ^= square_mask[to];
        pos->by_type[PAWN] |= square_mask[from];
        pos->by_colour[us] ^= b;
        pos->piece_count[promoted]--;
        pos->piece_count[pawn]++;
        pos->board[to] = 0;
        pos->board[from] = std::uint8_t(pawn);
    } else {
        int piece = pos->board[to];
        pos->by_type[0] ^= b;
        pos->by_type[piece_type(piece)] ^= b;
        pos->by_colour[us] ^= b;
        pos->board[to] = 0;
        pos->board[from] = std::uint8_t(piece);
    }

    int captured = r->captured_piece;
    if (captured) {
        int s = kind == MOVE_KIND_EN_PASSANT ? to ^ 8 : to;
        // This follows the clearing of to; the other order would wipe out the restored piece.
        pos->board[s] = std::uint8_t(captured);
        pos->by_type[0] |= square_mask[s];
        pos->by_type[piece_type(captured)] |= square_mask[s];
        pos->by_colour[them] |= square_mask[s];
        pos->piece_count[captured]++;
    }
    pos->current_record--;
}

void make_null_move(Position* pos) {
    PlyRecord* prev = pos->current_record;
    PlyRecord* r = prev + 1;
    // position_key is changed in place below, so it has to be among these copied bytes.
    std::memcpy(static_cast<void*>(r), prev, PLY_RECORD_HEAD_BYTES);
    r->accumulator_state[0] = ACCUMULATOR_PENDING;
    r->accumulator_state[1] = ACCUMULATOR_PENDING;
    // No piece moves, so the list of changes is empty.
    r->changed_pieces.count = 0;
    r->changed_pieces.piece[0] = 0;
    pos->current_record = r;
    if (r->en_passant_square) {
        r->position_key ^= zobrist.en_passant_keys[square_file(r->en_passant_square)];
        r->en_passant_square = 0;
    }
    r->position_key ^= zobrist.side_key;
    // The key is final here, so the table entry can start loading while the check data is
    // refreshed.
    prefetch_hash_cluster(r->position_key);
    add_fifty_move_ply(r);
    // Stops repetition tests from looking back across the passed turn, although the fifty-move
    // count goes on.
    r->reversible_plies = 0;
    pos->side_to_move ^= 1;
    refresh_check_info(pos);
}
