/*
 * Writes moves into a caller's list and returns the new end, one generator for each purpose:
 * captures, quiet moves, evasions, quiet checks and non-evasions. Each is a template on the side
 * to move, chosen at run time by a thin public function, and is put together from shared emitters
 * that turn target bitboards into move words. The results are pseudo-legal; generate_legal_moves
 * picks the generator by whether the side is in check and then filters out moves that expose the
 * king. The generators read check data from the current record and do no bounds checks, so the
 * list must have room.
 */
#include "board/movegen.h"

namespace {

// These masks keep shifted pawns from wrapping round the board edge.
constexpr Bitboard NOT_FILE_A = ~0x0101010101010101ULL;
constexpr Bitboard NOT_FILE_H = ~0x8080808080808080ULL;
constexpr Bitboard RANK_1_MASK = 0xFFULL;
constexpr Bitboard RANK_3_MASK = 0xFFULL << 16;
constexpr Bitboard RANK_6_MASK = 0xFFULL << 40;
constexpr Bitboard RANK_8_MASK = 0xFFULL << 56;
constexpr Bitboard RANK_2_MASK = 0xFFULL << 8;
constexpr Bitboard RANK_7_MASK = 0xFFULL << 48;

// Pawn geometry of one colour: push, 9-step and 7-step deltas and shifts.
template <int Us>
struct PawnGeometry {
    // The signed steps serve to get back from a target to its start, as from = to - step.
    static constexpr int PUSH = Us == WHITE ? 8 : -8;
    static constexpr int STEP9 = Us == WHITE ? 9 : -9;
    static constexpr int STEP7 = Us == WHITE ? 7 : -7;
    static constexpr Bitboard SEVENTH = Us == WHITE ? RANK_7_MASK : RANK_2_MASK;
    // Where a single push from the starting rank lands; a pawn there may go on to a double push.
    static constexpr Bitboard THIRD = Us == WHITE ? RANK_3_MASK : RANK_6_MASK;
    static constexpr Bitboard LAST = Us == WHITE ? RANK_8_MASK : RANK_1_MASK;

    static Bitboard push(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
    // Without the mask a white pawn on h2 (15) would capture on 24, which is a4.
    static Bitboard capture9(Bitboard b) { return Us == WHITE ? (b & NOT_FILE_H) << 9 : (b & NOT_FILE_A) >> 9; }
    // Here the other edge matters: 7 up from a2 (8) is 15, which is h2.
    static Bitboard capture7(Bitboard b) { return Us == WHITE ? (b & NOT_FILE_A) << 7 : (b & NOT_FILE_H) >> 7; }
};

// Rebuilds each starting square from the target, so the targets must come from one shift by delta.
// For e3-e4, to = 28 and delta = 8 give 20 * 64 + 28 = 1308.
inline ScoredMove* emit_targets(ScoredMove* list, Bitboard targets, int delta, Move flags) {
    while (targets) {
        int to = pop_lowest_square(targets);
        (list++)->move = Move((to - delta) * 64 + to) | flags;
    }
    return list;
}

inline ScoredMove* emit_piece_targets(ScoredMove* list, int from, Bitboard targets) {
    Move base = Move(from * 64);
    while (targets) (list++)->move = base | Move(pop_lowest_square(targets));
    return list;
}

// The capture set holds the queen and a knight that gives check; the quiet set holds rook, bishop
// and a knight that does not. The two never overlap and together equal the full set, so a search
// that runs both stages sees each promotion once.
enum PromotionSet { PROMOTE_CAPTURE_SET, PROMOTE_QUIET_SET, PROMOTE_FULL_SET };

template <PromotionSet Set>
inline ScoredMove* emit_promotions(ScoredMove* list, Bitboard targets, int delta, int enemy_king) {
    while (targets) {
        int to = pop_lowest_square(targets);
        int from = to - delta;
        // Decides in which set the knight belongs; a knight's reach does not depend on occupancy.
        bool knight_checks = (empty_board_attacks[KNIGHT][to] & square_mask[enemy_king]) != 0;
        if (Set != PROMOTE_QUIET_SET) (list++)->move = make_promotion_move(from, to, QUEEN);
        if (Set == PROMOTE_CAPTURE_SET) {
            if (knight_checks) (list++)->move = make_promotion_move(from, to, KNIGHT);
            continue;
        }
        if (Set == PROMOTE_FULL_SET && knight_checks) (list++)->move = make_promotion_move(from, to, KNIGHT);
        (list++)->move = make_promotion_move(from, to, ROOK);
        (list++)->move = make_promotion_move(from, to, BISHOP);
        // Reached in the quiet and full sets; a checking knight was either written above or
        // belongs to the capture set.
        if (!knight_checks) (list++)->move = make_promotion_move(from, to, KNIGHT);
    }
    return list;
}

inline Bitboard piece_attacks(int type, int s, Bitboard occ) {
    switch (type) {
    case KNIGHT: return empty_board_attacks[KNIGHT][s];
    case BISHOP: return bishop_attacks(s, occ);
    case ROOK: return rook_attacks(s, occ);
    case QUEEN: return queen_attacks(s, occ);
    default: return empty_board_attacks[KING][s];
    }
}

// Knights, bishops, rooks, queens and (when WithKing) the king, each to
// target squares.
template <bool WithKing>
inline ScoredMove* emit_pieces(const Position* pos, int us, ScoredMove* list, Bitboard targets) {
    Bitboard occ = pos->by_type[0];
    // Relies on the piece types being consecutive, with the king right after the queen.
    for (int type = KNIGHT; type <= (WithKing ? KING : QUEEN); ++type) {
        Bitboard pieces = pieces_of(pos, us, type);
        while (pieces) {
            int from = pop_lowest_square(pieces);
            list = emit_piece_targets(list, from, piece_attacks(type, from, occ) & targets);
        }
    }
    return list;
}

inline ScoredMove* emit_en_passant(const Position* pos, int us, ScoredMove* list) {
    int ep = pos->current_record->en_passant_square;
    // 0 means that no en passant capture is available.
    if (!ep) return list;
    // Looks backwards from the target: an enemy pawn on ep would attack exactly the squares from
    // which our pawns can capture onto it, at most two.
    Bitboard capturers = pawn_attack_mask[us ^ 1][ep] & pieces_of(pos, us, PAWN);
    while (capturers) (list++)->move = Move(pop_lowest_square(capturers) * 64 + ep) | MOVE_FLAG_EN_PASSANT;
    return list;
}

inline ScoredMove* emit_castling(const Position* pos, int us, ScoredMove* list) {
    int rights = pos->current_record->castling_rights;
    int king = king_square_of(pos, us);
    // Needs the right and an empty clearance mask. Whether the king crosses an attacked square is
    // left to move_is_legal. The move's target is the rook's square, not the king's.
    for (int right : {us == WHITE ? CASTLE_WHITE_KING_SIDE : CASTLE_BLACK_KING_SIDE,
                      us == WHITE ? CASTLE_WHITE_QUEEN_SIDE : CASTLE_BLACK_QUEEN_SIDE})
        if ((rights & right) && !(pos->castling_clearance[right] & pos->by_type[0]))
            (list++)->move = Move(king * 64 + pos->castling_rook_from[right]) | MOVE_FLAG_CASTLING;
    return list;
}

// Our pawns, split into those on the seventh rank (about to promote) and the
// others.
template <int Us>
struct OurPawns {
    Bitboard on7;
    Bitboard others;
    explicit OurPawns(const Position* pos) {
        const Bitboard pawns = pieces_of(pos, Us, PAWN);
        on7 = pawns & PawnGeometry<Us>::SEVENTH;
        others = pawns & ~PawnGeometry<Us>::SEVENTH;
    }
};

// Single and double pushes of pawns that do not promote, onto targets.
template <int Us>
inline ScoredMove* emit_pawn_pushes(ScoredMove* list, Bitboard others, Bitboard empty, Bitboard targets) {
    using G = PawnGeometry<Us>;
    // Not limited to targets yet, because the double push starts from it. In check a double push
    // may block the line where the single push does not.
    const Bitboard single = G::push(others) & empty;
    list = emit_targets(list, single & targets, G::PUSH, 0);
    return emit_targets(list, G::push(single & G::THIRD) & empty & targets, 2 * G::PUSH, 0);
}

// Promotions by the 9-step and the 7-step capture onto capture_targets, then
// by a push onto push_targets.
template <int Us, PromotionSet Set>
inline ScoredMove* emit_pawn_promotions(ScoredMove* list, Bitboard on7, Bitboard capture_targets,
                                        Bitboard push_targets, int enemy_king) {
    using G = PawnGeometry<Us>;
    // A start square is recovered from its step, so each direction needs its own call.
    list = emit_promotions<Set>(list, G::capture9(on7) & capture_targets, G::STEP9, enemy_king);
    list = emit_promotions<Set>(list, G::capture7(on7) & capture_targets, G::STEP7, enemy_king);
    return emit_promotions<Set>(list, G::push(on7) & push_targets, G::PUSH, enemy_king);
}

// Captures by the 9-step, then the 7-step, of pawns that do not promote.
template <int Us>
inline ScoredMove* emit_pawn_captures(ScoredMove* list, Bitboard others, Bitboard targets) {
    using G = PawnGeometry<Us>;
    list = emit_targets(list, G::capture9(others) & targets, G::STEP9, 0);
    return emit_targets(list, G::capture7(others) & targets, G::STEP7, 0);
}

template <int Us>
ScoredMove* captures(const Position* pos, ScoredMove* list) {
    const int ek = int(pos->current_record->enemy_king_square);
    Bitboard enemies = pos->by_colour[Us ^ 1];
    Bitboard empty = ~pos->by_type[0];
    const OurPawns<Us> pawns(pos);
    // Promotions by a push are written here too, although they capture nothing; the quiet
    // generator leaves out the queen and the checking knight.
    if (pawns.on7) list = emit_pawn_promotions<Us, PROMOTE_CAPTURE_SET>(list, pawns.on7, enemies, empty, ek);
    list = emit_pawn_captures<Us>(list, pawns.others, enemies);
    list = emit_en_passant(pos, Us, list);
    return emit_pieces<true>(pos, Us, list, enemies);
}

template <int Us>
ScoredMove* quiets(const Position* pos, ScoredMove* list) {
    const int ek = int(pos->current_record->enemy_king_square);
    Bitboard enemies = pos->by_colour[Us ^ 1];
    Bitboard empty = ~pos->by_type[0];
    const OurPawns<Us> pawns(pos);
    list = emit_pawn_pushes<Us>(list, pawns.others, empty, ~Bitboard(0));
    // Enemy squares are passed as well, so underpromotions that capture appear among the quiet
    // moves.
    if (pawns.on7) list = emit_pawn_promotions<Us, PROMOTE_QUIET_SET>(list, pawns.on7, enemies, empty, ek);
    list = emit_pieces<true>(pos, Us, list, empty);
    return emit_castling(pos, Us, list);
}

template <int Us>
ScoredMove* evasions(const Position* pos, ScoredMove* list) {
    using G = PawnGeometry<Us>;
    const PlyRecord* r = pos->current_record;
    const int ek = int(r->enemy_king_square);
    const int ksq = king_square_of(pos, Us);
    Bitboard checkers = r->checkers;
    // Against two checkers only king moves can help, so the rest is skipped. There must be at
    // least one checker, since lowest_square needs a set bit.
    if (!more_than_one(checkers)) {
        int checker = lowest_square(checkers);
        // A piece landing here blocks the line or takes the checker, whose own square is included.
        Bitboard target = path_mask[ksq][checker];
        Bitboard empty = ~pos->by_type[0];
        const OurPawns<Us> pawns(pos);
        list = emit_pawn_pushes<Us>(list, pawns.others, empty, target);
        // If no target lies on the last rank, a promotion cannot answer the check.
        if (pawns.on7 && (target & G::LAST))
            list = emit_pawn_promotions<Us, PROMOTE_FULL_SET>(list, pawns.on7, checkers, empty & target, ek);
        list = emit_pawn_captures<Us>(list, pawns.others, checkers);
        int ep = r->en_passant_square;
        if (ep && en_passant_may_evade(pos, target)) list = emit_en_passant(pos, Us, list);
        list = emit_pieces<false>(pos, Us, list, target);
    }
    // Squares attacked by the enemy are still included; move_is_legal removes them later.
    return emit_piece_targets(list, ksq, empty_board_attacks[KING][ksq] & ~pos->by_colour[Us]);
}

template <int Us>
ScoredMove* quiet_checks(const Position* pos, ScoredMove* list) {
    using G = PawnGeometry<Us>;
    const PlyRecord* r = pos->current_record;
    const int ek = int(r->enemy_king_square);
    // Pieces that shield the enemy king; when one of ours leaves the line, it gives check.
    const Bitboard blockers = r->king_blockers[Us ^ 1];
    Bitboard occ = pos->by_type[0], empty = ~occ;
    Bitboard others = pieces_of(pos, Us, PAWN) & ~G::SEVENTH;
    // A pawn pushed along the king's own file stays on the line and uncovers nothing, so that file
    // is left out.
    Bitboard discoverers = others & blockers & ~file_mask[square_file(ek)];
    Bitboard single = G::push(others) & empty;
    Bitboard checks = r->checking_squares[PAWN];
    // A push counts if it checks by itself or was made by a discoverer.
    list = emit_targets(list, single & (checks | G::push(discoverers)), G::PUSH, 0);
    Bitboard doubles = G::push(single & G::THIRD) & empty;
    // The discoverers are shifted twice to match the double push's target.
    list = emit_targets(list, doubles & (checks | G::push(G::push(discoverers))), 2 * G::PUSH, 0);
    for (int type = KNIGHT; type <= QUEEN; ++type) {
        Bitboard pieces = pieces_of(pos, Us, type);
        while (pieces) {
            int from = pop_lowest_square(pieces);
            Bitboard targets = piece_attacks(type, from, occ) & empty;
            // A knight, bishop or rook that shields the king uncovers check wherever it goes, so
            // its targets stay unrestricted. A queen on such a line would already attack the king,
            // so she must check directly.
            if (type == QUEEN || !(blockers & square_mask[from])) targets &= r->checking_squares[type];
            list = emit_piece_targets(list, from, targets);
        }
    }
    int ksq = king_square_of(pos, Us);
    // The king can only uncover check. Squares on any line with the enemy king are left out, since
    // from there it might still block.
    if (blockers & square_mask[ksq])
        list = emit_piece_targets(list, ksq, empty_board_attacks[KING][ksq] & empty & ~empty_board_attacks[QUEEN][ek]);
    return list;
}

template <int Us>
ScoredMove* non_evasions(const Position* pos, ScoredMove* list) {
    const int ek = int(pos->current_record->enemy_king_square);
    Bitboard enemies = pos->by_colour[Us ^ 1];
    Bitboard empty = ~pos->by_type[0];
    const OurPawns<Us> pawns(pos);
    list = emit_pawn_pushes<Us>(list, pawns.others, empty, ~Bitboard(0));
    if (pawns.on7) list = emit_pawn_promotions<Us, PROMOTE_FULL_SET>(list, pawns.on7, enemies, empty, ek);
    list = emit_pawn_captures<Us>(list, pawns.others, enemies);
    list = emit_en_passant(pos, Us, list);
    // Everything but our own pieces, so captures and quiet moves come out of one pass.
    list = emit_pieces<true>(pos, Us, list, ~pos->by_colour[Us]);
    return emit_castling(pos, Us, list);
}

}  // namespace

ScoredMove* generate_capture_moves(const Position* pos, ScoredMove* list) {
    return pos->side_to_move == WHITE ? captures<WHITE>(pos, list) : captures<BLACK>(pos, list);
}

ScoredMove* generate_quiet_moves(const Position* pos, ScoredMove* list) {
    return pos->side_to_move == WHITE ? quiets<WHITE>(pos, list) : quiets<BLACK>(pos, list);
}

ScoredMove* generate_evasion_moves(const Position* pos, ScoredMove* list) {
    return pos->side_to_move == WHITE ? evasions<WHITE>(pos, list) : evasions<BLACK>(pos, list);
}

ScoredMove* generate_quiet_check_moves(const Position* pos, ScoredMove* list) {
    return pos->side_to_move == WHITE ? quiet_checks<WHITE>(pos, list) : quiet_checks<BLACK>(pos, list);
}

ScoredMove* generate_non_evasion_moves(const Position* pos, ScoredMove* list) {
    return pos->side_to_move == WHITE ? non_evasions<WHITE>(pos, list) : non_evasions<BLACK>(pos, list);
}

ScoredMove* generate_legal_moves(const Position* pos, ScoredMove* list) {
    const PlyRecord* r = pos->current_record;
    int us = pos->side_to_move;
    ScoredMove* end = r->checkers ? generate_evasion_moves(pos, list) : generate_non_evasion_moves(pos, list);
    // Only moves of pinned pieces, of the king and en passant can be illegal.
    const Bitboard tested = (r->king_blockers[us] & pos->by_colour[us]) | (Bitboard(1) << king_square_of(pos, us));
    ScoredMove* cur = list;
    while (cur != end) {
        Move m = cur->move;
        // The castling flag covers both kind bits, so the masked comparison matches en passant
        // alone. Castling starts from the king's square and is therefore already in tested.
        bool suspect = ((tested >> move_from(m)) & 1) || (m & MOVE_FLAG_CASTLING) == MOVE_FLAG_EN_PASSANT;
        if (suspect && !move_is_legal(pos, m))
            cur->move = (--end)->move;
        else
            ++cur;
    }
    return end;
}
