/*
 * Plays out the captures on one square without moving a piece, and finds draws by looking back
 * along the ply records. see_at_least works on its own copy of the occupancy and leaves the
 * Position as it was. The two draw tests compare stored position keys, so the records within
 * reversible_plies must still be in place behind the current one.
 */
#include "board/exchange.h"

#include "board/game_rules.h"

bool see_at_least(const Position* pos, Move m, int threshold) {
    if (move_kind(m) != MOVE_KIND_PLAIN) return threshold <= 0;
    const PlyRecord* r = pos->current_record;
    int from = move_from(m), to = move_to(m);

    // swap is the margin over threshold if nothing recaptures; the next step then counts the mover
    // as lost. With a pawn at 100 and a rook at 500, rook takes pawn at threshold 0 gives 100,
    // then 400. A pawn recapture makes it 100 - 400 = -300, below res = 0, so the answer is false.
    int swap = piece_value[MIDDLEGAME][pos->board[to]] - threshold;
    if (swap < 0) return false;
    swap = piece_value[MIDDLEGAME][pos->board[from]] - swap;
    if (swap <= 0) return true;

    Bitboard occupied = pos->by_type[0] ^ square_mask[from] ^ square_mask[to];
    Bitboard attackers = attackers_of_square(pos, to, occupied) & occupied;
    int side = piece_colour(pos->board[from]) ^ 1;
    int res = 1;
    const Bitboard bishops_queens = pos->by_type[BISHOP] | pos->by_type[QUEEN];
    const Bitboard rooks_queens = pos->by_type[ROOK] | pos->by_type[QUEEN];

    for (;;) {
        Bitboard own = attackers & pos->by_colour[side];
        if (!own) return res;
        // Pinned pieces may not recapture while one of their pinners still stands in occupied.
        if ((own & r->king_blockers[side]) && (occupied & r->pinners[side])) {
            own &= ~r->king_blockers[side];
            if (!own) return res;
        }
        res ^= 1;
        Bitboard b;
        if ((b = own & pos->by_type[PAWN])) {
            if ((swap = piece_value[MIDDLEGAME][PAWN] - swap) < res) return res;
            occupied ^= b & (0 - b);
            attackers |= bishop_attacks(to, occupied) & bishops_queens;
        } else if ((b = own & pos->by_type[KNIGHT])) {
            if ((swap = piece_value[MIDDLEGAME][KNIGHT] - swap) < res) return res;
            occupied ^= b & (0 - b);
        } else if ((b = own & pos->by_type[BISHOP])) {
            if ((swap = piece_value[MIDDLEGAME][BISHOP] - swap) < res) return res;
            occupied ^= b & (0 - b);
            attackers |= bishop_attacks(to, occupied) & bishops_queens;
        } else if ((b = own & pos->by_type[ROOK])) {
            if ((swap = piece_value[MIDDLEGAME][ROOK] - swap) < res) return res;
            occupied ^= b & (0 - b);
            attackers |= rook_attacks(to, occupied) & rooks_queens;
        } else if ((b = own & pos->by_type[QUEEN])) {
            if ((swap = piece_value[MIDDLEGAME][QUEEN] - swap) < res) return res;
            occupied ^= b & (0 - b);
            attackers |= (bishop_attacks(to, occupied) & bishops_queens) | (rook_attacks(to, occupied) & rooks_queens);
        } else {
            // Only the king is left: its capture counts only when safe.
            return (attackers & ~pos->by_colour[side]) ? res ^ 1 : res;
        }
        // The slider lookups see through emptied squares and can pick up pieces already used; this
        // drops them.
        attackers &= occupied;
        side ^= 1;
    }
}

bool draw_by_rule(Position* pos) {
    const PlyRecord* r = pos->current_record;
    // At the limit, false means checkmate, so repetition need not be tested.
    if (r->fifty_move_counter >= FIFTY_MOVE_PLIES) return fifty_move_draw(pos, (r - 1)->list_end);
    // Inside the search one repetition is enough: the line can repeat again.
    return earlier_occurrences(r, r->reversible_plies, 1) != 0;
}

bool repetition_reachable(const Position* pos, int ply) {
    const PlyRecord* r = pos->current_record;
    int n = r->reversible_plies;
    if (n < 3) return false;
    std::uint64_t key = r->position_key;
    // An odd distance means the other side was to move, so one move can bridge it: after Nf3 Nf6
    // Ng1, Ng8 restores the position three plies back.
    for (int i = 3; i <= n; i += 2) {
        std::uint64_t d = key ^ (r - i)->position_key;
        int slot = cuckoo_slot_1(d);
        if (cuckoo_keys[slot] != d) {
            slot = cuckoo_slot_2(d);
            if (cuckoo_keys[slot] != d) continue;
        }
        int move = cuckoo_moves[slot];
        int s1 = move / 64, s2 = move % 64;
        if ((path_mask[s1][s2] ^ square_mask[s2]) & pos->by_type[0]) continue;
        // With ply 5, i = 3 passes here, while i = 5 also needs the piece to belong to the side to
        // move.
        if (ply > i) return true;
        int piece = pos->board[s1] ? pos->board[s1] : pos->board[s2];
        if (piece && piece_colour(piece) == pos->side_to_move) return true;
    }
    return false;
}
