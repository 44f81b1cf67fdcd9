/*
 * Answers three questions about a move without playing it: whether it fits the position, whether
 * it leaves the mover's king safe, and whether it checks the other king. The tests build on one
 * another, since move_is_legal expects a pseudo-legal move and move_gives_check a legal one. They
 * read the checkers, king_blockers and checking_squares of the current record, which must
 * therefore be up to date. Where a move changes several squares at once, the occupancy after the
 * move is built by hand and the slider attacks are looked up again.
 */
#include "board/legality.h"

namespace {

inline Bitboard enemy_attackers(const Position* pos, int s, Bitboard occ, int them) {
    return attackers_of_square(pos, s, occ) & pos->by_colour[them];
}

inline Bitboard rook_likes(const Position* pos, int colour) {
    return pos->by_colour[colour] & (pos->by_type[ROOK] | pos->by_type[QUEEN]);
}
inline Bitboard bishop_likes(const Position* pos, int colour) {
    return pos->by_colour[colour] & (pos->by_type[BISHOP] | pos->by_type[QUEEN]);
}

}  // namespace

bool move_is_legal(const Position* pos, Move m) {
    const PlyRecord* r = pos->current_record;
    int us = pos->side_to_move, them = us ^ 1;
    int from = move_from(m), to = move_to(m);
    int ksq = king_square_of(pos, us);
    int kind = move_kind(m);

    if (kind == MOVE_KIND_EN_PASSANT) {
        // Two pawns leave their squares and one arrives, so a line can open that no pin mask
        // shows. to ^ 8 is the captured pawn: for a capture onto e6, 44 ^ 8 = 36, which is e5.
        Bitboard occ = pos->by_type[0] ^ square_mask[from] ^ square_mask[to] ^ square_mask[to ^ 8];
        return !(rook_attacks(ksq, occ) & rook_likes(pos, them)) && !(bishop_attacks(ksq, occ) & bishop_likes(pos, them));
    }
    if (kind == MOVE_KIND_CASTLING) {
        int back = from & 56;
        int king_target = back + (from < to ? FILE_G : FILE_C);
        int step = king_target > from ? -1 : 1;
        // Castling is stored as king takes own rook, so the king's real target is worked out
        // first. From e1 with the rook on h1 the loop tests g1 and f1. The king's own square is
        // not tested here; move_is_pseudo_legal refuses castling while in check.
        for (int s = king_target; s != from; s += step)
            if (enemy_attackers(pos, s, pos->by_type[0], them)) return false;
        // A castling rook that shields the king's path from an enemy rook or
        // queen behind it on the back rank cannot leave. Only a rook away
        // from the corner can be such a blocker, so the standard set-up
        // never meets this case.
        return !(r->king_blockers[us] & square_mask[to]);
    }
    // The king is lifted off the board first; otherwise it would hide the squares behind it. A
    // rook on a1 checking a king on e1 also covers f1.
    if (from == ksq) return !enemy_attackers(pos, to, pos->by_type[0] ^ square_mask[from], them);
    // A pinned piece may still move along the line through its own king.
    return !(r->king_blockers[us] & square_mask[from]) || (line_mask[from][to] & square_mask[ksq]);
}

bool move_is_pseudo_legal(const Position* pos, Move m) {
    const PlyRecord* r = pos->current_record;
    int us = pos->side_to_move, them = us ^ 1;
    // Keeps the low 16 bits, so that the comparison with generated moves below works on the move
    // word alone.
    m &= 0xFFFF;
    int from = move_from(m), to = move_to(m), kind = move_kind(m);
    int piece = pos->board[from];
    if (!piece || piece_colour(piece) != us) return false;
    // The promotion field is used only by promotions.
    if (kind != MOVE_KIND_PROMOTION && (m & 0x3000)) return false;

    if (kind == MOVE_KIND_CASTLING) {
        if (r->checkers) return false;
        // Castling depends on rights, clearance and rook squares, so it is looked up among the
        // generated quiet moves instead of repeating those rules.
        ScoredMove list[MAX_MOVES];
        ScoredMove* end = generate_quiet_moves(pos, list);
        for (ScoredMove* p = list; p != end; ++p)
            if (p->move == m) return true;
        return false;
    }
    // This must follow the castling branch, because a castling move's target holds the mover's own
    // rook.
    if (pos->by_colour[us] & square_mask[to]) return false;

    int ksq = king_square_of(pos, us);
    int type = piece_type(piece);
    if (type == PAWN) {
        int forward = us == WHITE ? 8 : -8;
        bool capture = (pawn_attack_mask[us][from] & square_mask[to] & pos->by_colour[them]) != 0;
        bool push = to == from + forward && pos->board[to] == 0;
        bool last_rank = square_rank(to) == (us == WHITE ? RANK_8 : RANK_1);
        if (kind == MOVE_KIND_PROMOTION) {
            // Only onto the last rank.
            if (!last_rank || !(capture || push)) return false;
        } else if (kind == MOVE_KIND_EN_PASSANT) {
            // Square 0 stands for no en passant; a1 can never be such a target.
            if (r->en_passant_square == 0 || r->en_passant_square != to || !(pawn_attack_mask[us][from] & square_mask[to]))
                return false;
        } else {
            // A pawn reaching the last rank must be marked as a promotion, so a plain move there
            // is refused.
            if (square_rank(to) == RANK_1 || square_rank(to) == RANK_8) return false;
            int second_rank = us == WHITE ? RANK_2 : RANK_7;
            bool double_push = square_rank(from) == second_rank && to == from + 2 * forward && pos->board[to] == 0 &&
                               pos->board[from + forward] == 0;
            if (!(capture || push || double_push)) return false;
        }
    } else {
        if (kind != MOVE_KIND_PLAIN) return false;
        Bitboard reach = type == KNIGHT   ? empty_board_attacks[KNIGHT][from]
                         : type == BISHOP ? bishop_attacks(from, pos->by_type[0])
                         : type == ROOK   ? rook_attacks(from, pos->by_type[0])
                         : type == QUEEN  ? queen_attacks(from, pos->by_type[0])
                                          : empty_board_attacks[KING][from];
        if (!(reach & square_mask[to])) return false;
        if (type == KING) {
            // Out of check, an unsafe king step still passes here and is left to move_is_legal.
            if (!r->checkers) return true;
            return !enemy_attackers(pos, to, pos->by_type[0] ^ square_mask[from], them);
        }
    }

    // In check: only a move that takes the single checker or blocks its line;
    // an en passant capture may also do so by taking the pawn beside it.
    if (!r->checkers) return true;
    // In double check only the king can move, and king moves have already returned.
    if (more_than_one(r->checkers)) return false;
    // The squares between king and checker plus the checker's own square.
    const Bitboard target = path_mask[ksq][lowest_square(r->checkers)];
    return kind == MOVE_KIND_EN_PASSANT ? en_passant_may_evade(pos, target) : (target & square_mask[to]) != 0;
}

bool move_gives_check(const Position* pos, const PlyRecord* rec, Move m) {
    int us = pos->side_to_move, them = us ^ 1;
    int from = move_from(m), to = move_to(m);
    int ek = int(rec->enemy_king_square);
    // Discovered check: a piece shielding the enemy king steps off the shared line.
    if ((rec->king_blockers[them] & square_mask[from]) && !(line_mask[from][to] & square_mask[ek])) return true;

    switch (move_kind(m)) {
    case MOVE_KIND_PLAIN:
        return (rec->checking_squares[piece_type(pos->board[from])] & square_mask[to]) != 0;
    case MOVE_KIND_PROMOTION: {
        // The pawn is removed first, since the new piece may look back through its old square:
        // e8=Q checks a king on e2 along the file.
        Bitboard occ = pos->by_type[0] ^ square_mask[from];
        int type = move_promotion_type(m);
        Bitboard attacks = type == KNIGHT   ? empty_board_attacks[KNIGHT][to]
                           : type == BISHOP ? bishop_attacks(to, occ)
                           : type == ROOK   ? rook_attacks(to, occ)
                                            : queen_attacks(to, occ);
        return (attacks & square_mask[ek]) != 0;
    }
    case MOVE_KIND_EN_PASSANT: {
        if (rec->checking_squares[PAWN] & square_mask[to]) return true;
        int captured = make_square(square_file(to), square_rank(from));
        // Removing the captured pawn can also open a line, which the blocker test on from does not
        // notice.
        Bitboard occ = pos->by_type[0] ^ square_mask[from] ^ square_mask[to] ^ square_mask[captured];
        return (rook_attacks(ek, occ) & rook_likes(pos, us)) || (bishop_attacks(ek, occ) & bishop_likes(pos, us));
    }
    default: {
        int back = from & 56;
        int rook_target = back + (from < to ? FILE_F : FILE_D);
        int king_target = back + (from < to ? FILE_G : FILE_C);
        // If the rook's target shares no rank or file with the enemy king, the occupancy need not
        // be built.
        if (!(empty_board_attacks[ROOK][rook_target] & square_mask[ek])) return false;
        Bitboard occ = (pos->by_type[0] & ~square_mask[from] & ~square_mask[to]) | square_mask[king_target];
        return (rook_attacks(rook_target, occ) & square_mask[ek]) != 0;
    }
    }
}
