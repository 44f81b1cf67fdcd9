/*
 * Scores endgames with few pieces by special rules instead of the general evaluation terms. Value
 * functions return a score for the side to move, while scale functions return a factor in 64ths
 * for the strong side's endgame score: 0 for a draw, or SCALE_NONE when no rule applies. Both take
 * the strong colour, 0 or 1, and trust the caller that the material fits, since they look pieces
 * up without testing for them. init_endgame_tables must run before the material keys and the king
 * bonuses are read. Many functions first mirror the squares so that one set of rules serves both
 * colours.
 */
#include "evaluation/classical/endgame.h"

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/position.h"
#include "evaluation/classical/bb_ops.h"
#include "evaluation/classical/kpk.h"

using namespace classical;

// Callers select by index, so the order is part of the interface, and slot 0 holds no function.
// The value functions come first and the scale functions start at scale_krpkr. The first nine
// codes of ENDGAME_CODES match slots 1 to 9, but eval_lone_king takes slot 10 without a code, so
// the later codes match slots 11 to 16.
const EndgameFn endgame_table[ENDGAME_FN_COUNT] = {
    nullptr,
    eval_kpk, eval_knnk, eval_knnkp, eval_kbnk, eval_krkp,
    eval_krkb, eval_krkn, eval_kqkp, eval_kqkr, eval_lone_king,
    scale_krpkr, scale_krpkb, scale_kbpkb, scale_kbpkn, scale_kbppkb,
    scale_krppkrp, scale_bishop_and_pawns, scale_queen_vs_rook_pawns, scale_pawns_vs_king, scale_pawn_vs_pawn,
};

// The second index is the colour of the strong side: 0 for white, 1 for black.
std::uint64_t endgame_code_keys[ENDGAME_CODE_COUNT][2];
// Grows towards the edge: 28 on the four centre squares, 90 in the corners. It is symmetric under
// both mirrorings, so it can be read with unnormalised squares.
int king_edge_bonus[64];
// Peaks at 2940 on a1 and h8 and falls to 0 along the diagonal from a8 to h1.
int king_corner_bonus[64];

namespace {

// Capitals are the strong side's pieces, small letters the weak side's.
constexpr const char* ENDGAME_CODES[ENDGAME_CODE_COUNT] = {
    "KPk", "KNNk", "KNNkp", "KBNk", "KRkp", "KRkb", "KRkn", "KQkp", "KQkr",
    "KRPkr", "KRPkb", "KBPkb", "KBPkn", "KBPPkb", "KRPPkrp",
};
// The position of a letter is its piece code, with colour in bit 3: P is 1 and p is 9. The blanks
// keep the unused codes in place.
constexpr const char* CODE_LETTERS = " PNBRQK  pnbrqk";

// Indexed by the distance between the kings, so the strong side gains by bringing its king closer.
constexpr int KING_DISTANCE_BONUS[8] = {140, 120, 100, 80, 60, 40, 20, 0};
constexpr int PIECE_DISTANCE_BONUS[8] = {-20, 0, 20, 40, 60, 80, 100, 120};

// With several such pieces this gives the lowest square only; the piece has to be on the board.
inline int square_of_piece(const Position* pos, int colour, int type) {
    return lowest_square(pieces_of(pos, colour, type));
}
inline int distance(int a, int b) {
    return king_distance[a][b];
}
inline int file_distance(int a, int b) {
    int d = (a & 7) - (b & 7);
    return d < 0 ? -d : d;
}
inline int rank_of(int s) {
    return s >> 3;
}
inline int file_of(int s) {
    return s & 7;
}
inline bool same_colour(int a, int b) {
    return is_dark(a) == is_dark(b);
}
// The set must not be empty, because the builtin is undefined for 0.
inline int highest_square(std::uint64_t b) {
    return 63 - __builtin_clzll(b);
}
// Result of a value function for the side to move.
inline int for_side_to_move(const Position* pos, int strong, int v) {
    return pos->side_to_move == strong ? v : -v;
}

// Squares of a position seen with the strong side playing up the board and,
// when asked, with its pawn on files a to d.
struct Normaliser {
    // XOR with 56 mirrors the ranks, with 7 the files. Either mirroring alone swaps light and dark
    // squares, so colours may only be compared between squares that went through the same
    // normaliser, or through none.
    int flip;
    int operator()(int sq) const { return sq ^ flip; }
};
inline Normaliser vertical_normaliser(int strong) {
    return Normaliser{strong == 1 ? 56 : 0};
}
// A black pawn on g7 (54) first becomes g2 (14); its file is 6, so the flip grows from 56 to 63
// and the pawn ends on b2 (9).
inline Normaliser pawn_normaliser(const Position* pos, int strong) {
    int flip = strong == 1 ? 56 : 0;
    int pawn = square_of_piece(pos, strong, PAWN) ^ flip;
    if (file_of(pawn) >= 4)
        flip ^= 7;
    return Normaliser{flip};
}

}  // namespace

void init_endgame_tables() {
    for (int code = 0; code < ENDGAME_CODE_COUNT; ++code) {
        std::uint64_t white_strong = 0, black_strong = 0;
        for (const char* c = ENDGAME_CODES[code]; *c; ++c) {
            int piece = 0;
            while (CODE_LETTERS[piece] != *c)
                ++piece;
            // The key is a plain sum over the pieces, so their order in the code does not matter.
            // Flipping bit 3 of the piece code gives the same material with colours reversed.
            white_strong += MATERIAL_KEY_INCREMENT[piece];
            black_strong += MATERIAL_KEY_INCREMENT[piece ^ 8];
        }
        endgame_code_keys[code][0] = white_strong;
        endgame_code_keys[code][1] = black_strong;
    }
    for (int s = 0; s < 64; ++s) {
        int r = rank_of(s), f = file_of(s);
        // Distances to the nearest edge, 0 to 3. On d4 both are 3, and each term is 63 / 2 = 31 in
        // integer division, which gives 90 - 31 - 31 = 28.
        int rd = r < 7 - r ? r : 7 - r;
        int fd = f < 7 - f ? f : 7 - f;
        king_edge_bonus[s] = 90 - 7 * rd * rd / 2 - 7 * fd * fd / 2;
        int diag = 7 - f - r;
        king_corner_bonus[s] = 420 * (diag < 0 ? -diag : diag);
    }
}

// The bitbase answers only for a strong side playing up the board with its pawn on files a to d,
// hence the mirroring. A win scores 10208 plus the pawn's rank, so that advancing the pawn is
// preferred among winning positions.
int eval_kpk(const Position* pos, int strong) {
    Normaliser n = pawn_normaliser(pos, strong);
    int wk = n(square_of_piece(pos, strong, KING));
    int bk = n(square_of_piece(pos, strong ^ 1, KING));
    int p = n(square_of_piece(pos, strong, PAWN));
    int v = kpk_probe(wk, p, bk, pos->side_to_move == strong ? 0 : 1) ? 10208 + rank_of(p) : 0;
    return for_side_to_move(pos, strong, v);
}

// Two knights cannot force mate against a bare king.
int eval_knnk(const Position*, int) {
    return 0;
}

// The score rises as the weak king nears the edge and drops by 10 for each rank its pawn has
// advanced. A cornered king with its pawn on the starting rank gives 208 + 180 - 10 = 378.
int eval_knnkp(const Position* pos, int strong) {
    int weak = strong ^ 1;
    int bk = square_of_piece(pos, weak, KING);
    int p = square_of_piece(pos, weak, PAWN);
    int v = 208 + 2 * king_edge_bonus[bk] - 10 * relative_rank(weak, p);
    return for_side_to_move(pos, strong, v);
}

int eval_kbnk(const Position* pos, int strong) {
    int wk = square_of_piece(pos, strong, KING);
    int bk = square_of_piece(pos, strong ^ 1, KING);
    int bishop = square_of_piece(pos, strong, BISHOP);
    // Mate can be forced only in a corner of the bishop's colour. The bonus table peaks in the
    // dark corners, so for a light-squared bishop the king is mirrored: a8 is looked up as a1 and
    // gets 2940.
    int corner = is_dark(bishop) ? bk : bk ^ 56;
    int v = 13520 + KING_DISTANCE_BONUS[distance(wk, bk)] + king_corner_bonus[corner];
    return for_side_to_move(pos, strong, v);
}

int eval_krkp(const Position* pos, int strong) {
    int weak = strong ^ 1;
    Normaliser n = vertical_normaliser(strong);
    int wk = n(square_of_piece(pos, strong, KING));
    int bk = n(square_of_piece(pos, weak, KING));
    int r = n(square_of_piece(pos, strong, ROOK));
    int p = n(square_of_piece(pos, weak, PAWN));
    // The weak pawn runs down the board after the mirroring, so its promotion square on rank 0
    // equals its file number, and s is the square just ahead of it.
    int q = file_of(p);
    int s = p - 8;
    int tempo = pos->side_to_move == strong ? 1 : 0;
    int v;
    // The order of the tests matters. The first two are wins: the strong king stands in the pawn's
    // path, or the weak king is too far from both pawn and rook, with one more step required when
    // it is to move. The third is close to a draw, an escorted advanced pawn with the strong king
    // far off. The rest is a race: with distances 1, 4 and 3 the last formula gives 200 + 8 * (1 +
    // 4 - 3) = 216.
    if (file_of(p) == file_of(wk) && rank_of(p) > rank_of(wk))
        v = 1380 - distance(wk, p);
    else if (distance(bk, p) >= 3 + (1 - tempo) && distance(bk, r) >= 3)
        v = 1380 - distance(wk, p);
    else if (rank_of(bk) <= 2 && distance(bk, p) == 1 && rank_of(wk) >= 3 && distance(wk, p) > 2 + tempo)
        v = 80 - 8 * distance(wk, p);
    else
        v = 200 + 8 * (distance(bk, s) + distance(p, q) - distance(wk, s));
    return for_side_to_move(pos, strong, v);
}

// Only the edge bonus, 28 to 90, so the score stays near a draw while still driving the king
// outwards.
int eval_krkb(const Position* pos, int strong) {
    return for_side_to_move(pos, strong, king_edge_bonus[square_of_piece(pos, strong ^ 1, KING)]);
}

int eval_krkn(const Position* pos, int strong) {
    int bk = square_of_piece(pos, strong ^ 1, KING);
    int knight = square_of_piece(pos, strong ^ 1, KNIGHT);
    // A knight cut off from its king is easier to win, so the bonus grows with their distance.
    return for_side_to_move(pos, strong, king_edge_bonus[bk] + PIECE_DISTANCE_BONUS[distance(bk, knight)]);
}

int eval_kqkp(const Position* pos, int strong) {
    int weak = strong ^ 1;
    int wk = square_of_piece(pos, strong, KING);
    int bk = square_of_piece(pos, weak, KING);
    int p = square_of_piece(pos, weak, PAWN);
    int v = KING_DISTANCE_BONUS[distance(wk, bk)];
    int f = file_of(p);
    // A pawn one step from promotion on these files, with its king beside it, can hold against a
    // queen thanks to stalemate tricks. Then only the small king-distance bonus remains.
    bool fortress = relative_rank(weak, p) == 6 && distance(bk, p) == 1 && (f == 0 || f == 2 || f == 5 || f == 7);
    if (!fortress)
        v += 2474;
    return for_side_to_move(pos, strong, v);
}

int eval_kqkr(const Position* pos, int strong) {
    int wk = square_of_piece(pos, strong, KING);
    int bk = square_of_piece(pos, strong ^ 1, KING);
    return for_side_to_move(pos, strong, 1302 + king_edge_bonus[bk] + KING_DISTANCE_BONUS[distance(wk, bk)]);
}

int eval_lone_king(const Position* pos, int strong) {
    int weak = strong ^ 1;
    // Stalemate has to be caught here, since the material sum below would call it a win. An end
    // pointer equal to the start of the list means no legal move.
    if (pos->side_to_move == weak) {
        ScoredMove list[MAX_MOVES];
        if (generate_legal_moves(pos, list) == list)
            return 0;
    }
    int wk = square_of_piece(pos, strong, KING);
    int bk = square_of_piece(pos, weak, KING);
    int v = 208 * pos->piece_count[strong * 8 + PAWN] + pos->current_record->non_pawn_material[strong]
            + king_edge_bonus[bk] + KING_DISTANCE_BONUS[distance(wk, bk)];
    std::uint64_t bishops = pos->by_type[BISHOP];
    // The large bonus needs material that can force mate: a queen, a rook, bishop and knight, or
    // bishops on both square colours. Knights alone or bishops of one colour do not get it. The
    // sum is capped at 31507.
    if (pos->by_type[QUEEN] || pos->by_type[ROOK]
        || (bishops && (pos->by_type[KNIGHT] || ((bishops & DARK_SQUARES) && (bishops & ~DARK_SQUARES)))))
        v = v + 10000 < 31507 ? v + 10000 : 31507;
    return for_side_to_move(pos, strong, v);
}

// The rules are tried in order, draws before wins. In the normalised view the pawn is on files a
// to d, q is its promotion square, and tempo is 1 when the strong side is to move, which counts as
// one king step in the distance tests.
int scale_krpkr(const Position* pos, int strong) {
    int weak = strong ^ 1;
    Normaliser n = pawn_normaliser(pos, strong);
    int wk = n(square_of_piece(pos, strong, KING));
    int bk = n(square_of_piece(pos, weak, KING));
    int wr = n(square_of_piece(pos, strong, ROOK));
    int br = n(square_of_piece(pos, weak, ROOK));
    int p = n(square_of_piece(pos, strong, PAWN));
    int f = file_of(p), r = rank_of(p);
    int q = 56 + f;
    int above = p + 8;
    int tempo = pos->side_to_move == strong ? 1 : 0;

    // Third-rank defence: the weak king holds the promotion square while its rook on the sixth
    // rank keeps the strong king from advancing.
    if (r <= 4 && distance(bk, q) <= 1 && rank_of(wk) <= 4 && (rank_of(br) == 5 || (r <= 2 && rank_of(wr) != 5)))
        return 0;
    // With the pawn on the sixth rank the defence changes to checks, from behind on the first rank
    // or from the side at least three files away.
    if (r == 5 && distance(bk, q) <= 1 && rank_of(wk) + tempo <= 5
        && (rank_of(br) == 0 || (!tempo && file_distance(br, p) >= 3)))
        return 0;
    if (r >= 5 && bk == q && rank_of(br) == 0 && (!tempo || distance(wk, p) >= 2))
        return 0;
    // Pawn on a7 with its own rook shut in on a8. The weak king on g7 or h7 and the rook on the
    // a-file hold as long as the strong king is not close enough to help.
    if (p == 48 && wr == 56 && (bk == 54 || bk == 55) && file_of(br) == 0
        && (rank_of(br) <= 2 || file_of(wk) >= 3 || rank_of(wk) <= 4))
        return 0;
    // The weak king blocks the pawn, and the strong king can reach neither the pawn nor the weak
    // rook in time.
    if (r <= 4 && bk == above && distance(wk, p) - tempo >= 2 && distance(wk, br) - tempo >= 2)
        return 0;
    // Factors above 64 raise the score. Here the strong king wins the race to the promotion
    // square: one step away from it gives 128 - 2 = 126.
    if (r == 6 && f != 0 && file_of(wr) == f && wr != q && distance(wk, q) < distance(bk, q) - 2 + tempo
        && distance(wk, q) < distance(bk, wr) + tempo)
        return 128 - 2 * distance(wk, q);
    // The same idea for a pawn further back with the rook behind it. The king must win the race to
    // both the next square and the promotion square. Three ranks to go and a king two steps away
    // give 128 - 24 - 4 = 100.
    if (f != 0 && file_of(wr) == f && wr < p && distance(wk, q) < distance(bk, q) - 2 + tempo
        && distance(wk, above) < distance(bk, above) - 2 + tempo
        && (distance(bk, wr) + tempo >= 3
            || (distance(wk, q) < distance(bk, wr) + tempo && distance(wk, above) < distance(bk, wr) + tempo)))
        return 128 - 8 * distance(p, q) - 2 * distance(wk, q);
    if (r <= 3 && bk > p) {
        if (file_of(bk) == f)
            return 10;
        if (file_distance(bk, p) == 1 && distance(wk, bk) > 2)
            return 24 - 2 * distance(wk, bk);
    }
    return SCALE_NONE;
}

// Only rook pawns have rules. Mirroring the ranks is enough, as the tests work alike on the a- and
// h-files.
int scale_krpkb(const Position* pos, int strong) {
    int weak = strong ^ 1;
    Normaliser n = vertical_normaliser(strong);
    int p = n(square_of_piece(pos, strong, PAWN));
    if (file_of(p) != 0 && file_of(p) != 7)
        return SCALE_NONE;
    int wk = n(square_of_piece(pos, strong, KING));
    int bk = n(square_of_piece(pos, weak, KING));
    int bishop = n(square_of_piece(pos, weak, BISHOP));
    if (rank_of(p) == 4 && same_colour(bishop, p)) {
        // From the fifth rank, p + 24 is the promotion square. If the weak king stands on it, the
        // factor is 48 only when the strong king faces it two ranks below.
        int d = distance(bk, p + 24);
        if (d > 2)
            return 48;
        if (d >= 1)
            return 24;
        return bk == wk + 16 ? 48 : 24;
    }
    // The bishop's reach is taken on an empty board, so pieces in between are ignored.
    if (rank_of(p) == 5 && distance(bk, p + 16) <= 1 && (empty_board_attacks[BISHOP][bishop] & square_mask[p + 8])
        && file_distance(bishop, p) >= 2)
        return 8;
    return SCALE_NONE;
}

namespace {

// The weak king stands on the pawn's file in front of it, and either on a
// square the strong bishop cannot reach or not yet on the last two ranks.
bool weak_king_blocks_pawn(const Position* pos, int strong) {
    Normaliser n = vertical_normaliser(strong);
    int p = n(square_of_piece(pos, strong, PAWN));
    int bk = n(square_of_piece(pos, strong ^ 1, KING));
    int bishop = n(square_of_piece(pos, strong, BISHOP));
    return file_of(bk) == file_of(p) && rank_of(bk) > rank_of(p)
           && (!same_colour(bk, bishop) || rank_of(bk) <= 5);
}

}  // namespace

int scale_kbpkb(const Position* pos, int strong) {
    if (weak_king_blocks_pawn(pos, strong))
        return 0;
    // Opposite-coloured bishops: the defender can give up its bishop for, or blockade, the single
    // pawn.
    if (!same_colour(square_of_piece(pos, strong, BISHOP), square_of_piece(pos, strong ^ 1, BISHOP)))
        return 0;
    return SCALE_NONE;
}

int scale_kbpkn(const Position* pos, int strong) {
    return weak_king_blocks_pawn(pos, strong) ? 0 : SCALE_NONE;
}

int scale_kbppkb(const Position* pos, int strong) {
    int weak = strong ^ 1;
    int wb = square_of_piece(pos, strong, BISHOP);
    int bb = square_of_piece(pos, weak, BISHOP);
    if (same_colour(wb, bb))
        return SCALE_NONE;

    Normaliser n = vertical_normaliser(strong);
    std::uint64_t occupied = pos->by_type[0];
    // Swapping the bytes mirrors the ranks, so the occupancy matches the normalised squares used
    // in the attack lookups below.
    if (strong == 1)
        occupied = __builtin_bswap64(occupied);
    std::uint64_t pawns = pieces_of(pos, strong, PAWN);
    int a = n(lowest_square(pawns));
    int b = n(highest_square(pawns));
    // Mirroring can reverse the order of the two squares, so they are sorted again.
    int p1 = a < b ? a : b, p2 = a < b ? b : a;
    int k = n(square_of_piece(pos, weak, KING));
    wb = n(wb);
    bb = n(bb);

    int front = rank_of(p1) > rank_of(p2) ? p1 : p2;
    int other = front == p1 ? p2 : p1;
    // The two blockade squares. With pawns on e4 and d3, b1 is e5 and b2 is d4.
    int b1 = front + 8;
    int b2 = make_square(file_of(other), rank_of(front));

    int fd = file_distance(p1, p2);
    if (fd == 0) {
        if (file_of(k) == file_of(b1) && rank_of(k) >= rank_of(b1) && !same_colour(k, wb))
            return 0;
        return SCALE_NONE;
    }
    if (fd == 1) {
        if (k == b1) {
            if (same_colour(k, wb))
                return SCALE_NONE;
            int rank_gap = rank_of(p1) - rank_of(p2);
            // Attacks are traced from b2 outwards; as bishop moves are symmetric, hitting bb means
            // the weak bishop guards b2. Pawns two or more ranks apart need no such guard.
            if (bb == b2 || (bishop_attacks(b2, occupied) & square_mask[bb]) || rank_gap >= 2 || rank_gap <= -2)
                return 0;
            return SCALE_NONE;
        }
        if (k == b2 && !same_colour(k, wb)) {
            if (bb == b1 || (bishop_attacks(b1, occupied) & square_mask[bb]))
                return 0;
            return SCALE_NONE;
        }
    }
    return SCALE_NONE;
}

int scale_krppkrp(const Position* pos, int strong) {
    int weak = strong ^ 1;
    std::uint64_t pawns = pieces_of(pos, strong, PAWN);
    std::uint64_t weak_pawns = pieces_of(pos, weak, PAWN);
    int p1 = lowest_square(pawns), p2 = highest_square(pawns);
    // Both strong pawns must have a weak pawn in their path zone; a passed pawn gets no reduction.
    if (!(weak_pawns & passed_pawn_zone[strong][p1]) || !(weak_pawns & passed_pawn_zone[strong][p2]))
        return SCALE_NONE;
    int r1 = relative_rank(strong, p1), r2 = relative_rank(strong, p2);
    int m = r1 > r2 ? r1 : r2;
    int bk = square_of_piece(pos, weak, KING);
    // The weak king must be ahead of both pawns and within a file of each. The factor grows with
    // the front pawn: relative rank 4 gives 28.
    if (file_distance(bk, p1) <= 1 && file_distance(bk, p2) <= 1 && relative_rank(strong, bk) > m)
        return 7 * m;
    return SCALE_NONE;
}

int scale_bishop_and_pawns(const Position* pos, int strong) {
    int weak = strong ^ 1;
    std::uint64_t pawns = pieces_of(pos, strong, PAWN);
    int bishop = square_of_piece(pos, strong, BISHOP);
    int wk = square_of_piece(pos, strong, KING);
    int bk = square_of_piece(pos, weak, KING);

    // All pawns on one rook file with a bishop that does not control the promotion square: a king
    // on or next to that square cannot be driven off.
    if (!(pawns & ~FILE_A_BB) || !(pawns & ~FILE_H_BB)) {
        int q = make_square(file_of(lowest_square(pawns)), strong == 0 ? 7 : 0);
        if (!same_colour(q, bishop) && distance(q, bk) <= 1)
            return 0;
    }

    std::uint64_t all_pawns = pos->by_type[PAWN];
    std::uint64_t weak_pawns = pieces_of(pos, weak, PAWN);
    const std::uint64_t file_b = FILE_A_BB << 1, file_g = FILE_A_BB << 6;
    if ((!(all_pawns & ~file_b) || !(all_pawns & ~file_g)) && pos->current_record->non_pawn_material[weak] == 0
        && weak_pawns) {
        // Picks the weak pawn nearest its own home rank. The blockade needs it unmoved with a
        // strong pawn directly in front, such as black b7 against white b6.
        int w = strong == 0 ? highest_square(weak_pawns) : lowest_square(weak_pawns);
        int in_front = strong == 0 ? w - 8 : w + 8;
        if (relative_rank(strong, w) == 6 && (pawns & square_mask[in_front])
            && (!same_colour(w, bishop) || popcount(pawns) == 1)) {
            int weak_dist = distance(w, bk);
            int strong_dist = distance(w, wk);
            // The weak king must be at most two steps from its pawn and no farther from it than
            // the strong king.
            if (relative_rank(strong, bk) >= 6 && weak_dist <= (strong_dist < 2 ? strong_dist : 2))
                return 0;
        }
    }
    return SCALE_NONE;
}

int scale_queen_vs_rook_pawns(const Position* pos, int strong) {
    int weak = strong ^ 1;
    int bk = square_of_piece(pos, weak, KING);
    int wk = square_of_piece(pos, strong, KING);
    int rook = square_of_piece(pos, weak, ROOK);
    // Fortress: the rook on its third rank is defended by a pawn next to the weak king, and the
    // strong king is kept beyond it. Pawn attacks of the strong colour from the rook's square give
    // the squares from which a weak pawn defends it.
    if (relative_rank(weak, bk) <= 1 && relative_rank(weak, wk) >= 3 && relative_rank(weak, rook) == 2
        && (pieces_of(pos, weak, PAWN) & empty_board_attacks[KING][bk] & pawn_attack_mask[strong][rook]))
        return 0;
    return SCALE_NONE;
}

int scale_pawns_vs_king(const Position* pos, int strong) {
    int weak = strong ^ 1;
    std::uint64_t pawns = pieces_of(pos, strong, PAWN);
    int bk = square_of_piece(pos, weak, KING);
    // Draw only if every pawn is on a rook file and lies in the zone ahead of the weak king.
    if (!(pawns & ~(FILE_A_BB | FILE_H_BB)) && !(pawns & ~passed_pawn_zone[weak][bk]))
        return 0;
    return SCALE_NONE;
}

int scale_pawn_vs_pawn(const Position* pos, int strong) {
    Normaliser n = pawn_normaliser(pos, strong);
    int wk = n(square_of_piece(pos, strong, KING));
    int bk = n(square_of_piece(pos, strong ^ 1, KING));
    int p = n(square_of_piece(pos, strong, PAWN));
    // The probe ignores the weak pawn, so a draw without it is taken as a draw with it. A pawn on
    // the fifth rank or beyond is exempt unless it is a rook pawn, which the mirroring puts on
    // file 0.
    if (rank_of(p) >= 4 && file_of(p) != 0)
        return SCALE_NONE;
    return kpk_probe(wk, p, bk, pos->side_to_move == strong ? 0 : 1) ? SCALE_NONE : 0;
}
