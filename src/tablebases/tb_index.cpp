/*
 * Turns the squares of a position's men into the index of its value in a table.
 * tb_setup_index_slot reads the piece order from a file header and gives each group of men a
 * factor, so that the groups' numbers add up to one mixed-radix index. The index functions fold
 * the board by symmetry, number the leading group, scale it by its factor and leave the other
 * groups to add_group; they change the caller's square array as they go. tb_init_index_tables has
 * to run before the binomials and pawn tables are used, while the square tables are compile-time
 * constants.
 */
#include "tablebases/tb_index.h"

#include <algorithm>

#include "tablebases/tb_registry.h"

// tb_binomial[k][n] is the number of ways to choose k of n squares.
std::uint64_t tb_binomial[7][64];
// The first subscript of the four pawn tables is the number of leading pawns less one.
std::uint64_t tb_pawn_index_by_file[6][24];
std::uint64_t tb_pawn_factor_by_file[6][4];
std::uint64_t tb_pawn_index_by_rank[6][24];
std::uint64_t tb_pawn_factor_by_rank[6][6];

namespace {

struct Bytes64 { std::uint8_t v[64]; };
struct Signed64 { std::int8_t v[64]; };
struct KkTable { std::int16_t v[10][64]; };
struct Bytes8 { std::uint8_t v[8]; };

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
// Files a to h give 0, 1, 2, 3, 3, 2, 1, 0.
constexpr int edge_distance(int file) { return file < 7 - file ? file : 7 - file; }

// Gives the 48 pawn squares different numbers from 47 down to 0, from the edge files inwards and
// up each file, mirror squares side by side: a2 47, h2 46, a3 45, b2 35, e7 0. The first and last
// rank keep 0, which means nothing there.
constexpr Bytes64 make_twist_file() {
    Bytes64 t{};
    for (int sq = 8; sq < 56; ++sq) {
        int r = rank_of(sq) - 1, m = edge_distance(file_of(sq));
        t.v[sq] = std::uint8_t(47 - 2 * (6 * m + r) - (file_of(sq) >= 4 ? 1 : 0));
    }
    return t;
}

// The same idea rank by rank: a2 47, h2 46, b2 45, a3 39, e7 0.
constexpr Bytes64 make_twist_rank() {
    Bytes64 t{};
    for (int sq = 8; sq < 56; ++sq) {
        int r = rank_of(sq) - 1, f = file_of(sq);
        int g = f < 4 ? 2 * f : 2 * (7 - f) + 1;
        t.v[sq] = std::uint8_t(47 - 8 * r - g);
    }
    return t;
}

// Six numbers per file, mirrored files sharing them: a2 and h2 are 0, a7 is 5, b2 is 6, d7 is 23.
constexpr Bytes64 make_lead_file() {
    Bytes64 t{};
    for (int sq = 8; sq < 56; ++sq)
        t.v[sq] = std::uint8_t(6 * edge_distance(file_of(sq)) + rank_of(sq) - 1);
    return t;
}

// Four numbers per rank: a2 is 0, d2 is 3, a3 is 4, d7 is 23.
constexpr Bytes64 make_lead_rank() {
    Bytes64 t{};
    for (int sq = 8; sq < 56; ++sq)
        t.v[sq] = std::uint8_t(4 * (rank_of(sq) - 1) + edge_distance(file_of(sq)));
    return t;
}

// The six squares off the diagonal come first. tb_index_no_pawns needs them numbered 0 to 5 and
// the KK numbering follows this order.
constexpr int TRIANGLE_SQUARES[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};  // b1 c1 d1 c2 d2 d3 a1 b2 c3 d4

// Folds each square into the a1-d1-d4 triangle by up to three mirrorings: g8 becomes b8, then b1,
// number 0.
constexpr Bytes64 make_triangle() {
    Bytes64 t{};
    for (int sq = 0; sq < 64; ++sq) {
        int f = file_of(sq), r = rank_of(sq);
        if (f >= 4) f = 7 - f;
        if (r >= 4) r = 7 - r;
        if (r > f) { int x = r; r = f; f = x; }
        int folded = r * 8 + f;
        for (int i = 0; i < 10; ++i)
            if (TRIANGLE_SQUARES[i] == folded) t.v[sq] = std::uint8_t(i);
    }
    return t;
}

// The a1-h8 diagonal gets 0 to 7 and the other long diagonal 8 to 15. Squares on neither keep 0,
// so callers must test for a diagonal first.
constexpr Bytes64 make_diagonal() {
    Bytes64 t{};
    for (int sq = 0; sq < 64; ++sq) {
        if (file_of(sq) == rank_of(sq)) t.v[sq] = std::uint8_t(file_of(sq));
        else if (file_of(sq) + rank_of(sq) == 7) t.v[sq] = std::uint8_t(8 + rank_of(sq));
    }
    return t;
}

// Numbers the 28 squares below the diagonal 0 to 27 and the diagonal itself 28 to 35. A square
// above takes the number of its mirror image, a2 that of b1, so the squares below must be numbered
// in a pass of their own first.
constexpr Bytes64 make_lower() {
    Bytes64 t{};
    int next = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (file_of(sq) > rank_of(sq)) t.v[sq] = std::uint8_t(next++);
    for (int sq = 0; sq < 64; ++sq) {
        if (file_of(sq) == rank_of(sq)) t.v[sq] = std::uint8_t(28 + file_of(sq));
        else if (rank_of(sq) > file_of(sq)) t.v[sq] = t.v[file_of(sq) * 8 + rank_of(sq)];
    }
    return t;
}

// 1 above the a1-h8 diagonal, -1 below it, 0 on it.
constexpr Signed64 make_off_diagonal() {
    Signed64 t{};
    for (int sq = 0; sq < 64; ++sq)
        t.v[sq] = std::int8_t(rank_of(sq) > file_of(sq) ? 1 : file_of(sq) > rank_of(sq) ? -1 : 0);
    return t;
}

constexpr Bytes64 make_flip_diagonal() {
    Bytes64 t{};
    // Exchanges file and rank: b1 (1) becomes a2 (8).
    for (int sq = 0; sq < 64; ++sq) t.v[sq] = std::uint8_t((sq % 8) * 8 + sq / 8);
    return t;
}

constexpr bool adjacent_or_same(int a, int b) {
    int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Numbers the 462 king placements that remain after folding; -1 marks touching kings and
// placements that a mirrored one stands for.
constexpr KkTable make_kk_index() {
    KkTable t{};
    for (auto& row : t.v)
        for (auto& x : row) x = -1;
    int counter = 0;
    int deferred_t[64] = {}, deferred_q[64] = {}, deferred = 0;
    for (int ti = 0; ti < 10; ++ti) {
        int s = TRIANGLE_SQUARES[ti];
        bool s_diagonal = file_of(s) == rank_of(s);
        for (int q = 0; q < 64; ++q) {
            if (adjacent_or_same(s, q)) continue;
            // With the first king on the diagonal, a mirroring across it brings the second king
            // below, so squares above get no number.
            if (s_diagonal && rank_of(q) > file_of(q)) continue;
            // Pairs with both kings on the diagonal are put off to the end: 21 of them, numbers
            // 441 to 461.
            if (s_diagonal && file_of(q) == rank_of(q)) {
                deferred_t[deferred] = ti;
                deferred_q[deferred] = q;
                ++deferred;
                continue;
            }
            t.v[ti][q] = std::int16_t(counter++);
        }
    }
    for (int i = 0; i < deferred; ++i) t.v[deferred_t[i]][deferred_q[i]] = std::int16_t(counter++);
    return t;
}

constexpr Bytes64 twist_file_table = make_twist_file();
constexpr Bytes64 twist_rank_table = make_twist_rank();
constexpr Bytes64 lead_file_table = make_lead_file();
constexpr Bytes64 lead_rank_table = make_lead_rank();
constexpr Bytes8 file_fold_table = {{0, 1, 2, 3, 3, 2, 1, 0}};
constexpr Bytes64 triangle_table = make_triangle();
constexpr Bytes64 diagonal_table = make_diagonal();
constexpr Bytes64 lower_table = make_lower();
constexpr Signed64 off_diagonal_table = make_off_diagonal();
constexpr Bytes64 flip_diagonal_table = make_flip_diagonal();
constexpr KkTable kk_index_table = make_kk_index();

// C(n, k) by multiplication, as the slot set-up needs it.
std::uint64_t binomial_product(std::uint64_t n, std::uint64_t k) {
    if (k > n) return 0;
    std::uint64_t result = 1;
    // Multiplying before dividing keeps each step whole: C(5, 2) goes 5 / 1 = 5, then 5 * 4 / 2 =
    // 10.
    for (std::uint64_t i = 0; i < k; ++i) result = result * (n - i) / (i + 1);
    return result;
}

// Adds to idx the group of like men that starts at position k: its squares
// sorted, each numbered among the squares the men before position k leave
// free, less `lowest` (8 for pawns, which never stand on the first rank).
// Returns the position after the group, or 0 when the slot's group size
// does not fit the n men.
inline int add_group(int* p, const TbIndexSlot* slot, int k, int n, int lowest, std::uint64_t* idx) {
    int e = k + slot->group_size[k];
    // An empty group would keep index_remaining_groups looping on the same position.
    if (e <= k || e > n) return 0;
    std::sort(p + k, p + e);
    std::uint64_t s = 0;
    for (int i = k; i < e; ++i) {
        int skips = 0;
        for (int j = 0; j < k; ++j) skips += p[j] < p[i];
        // The usual numbering of combinations: two men on free squares 5 and 10 give C(5, 1) +
        // C(10, 2) = 5 + 45 = 50, whichever of them was listed first.
        s += tb_binomial[i - k + 1][p[i] - skips - lowest];
    }
    *idx += s * slot->factor[k];
    return e;
}

// Adds the groups from position k on.
std::uint64_t index_remaining_groups(int* p, const TbIndexSlot* slot, int k, int n, std::uint64_t idx) {
    while (k < n) {
        k = add_group(p, slot, k, n, 0, &idx);
        if (k == 0) return TB_INDEX_INVALID;
    }
    return idx;
}

bool pawn_rank_ok(int sq) { return sq >= 8 && sq < 56; }

// Expects the leading pawns first in p, then the other side's pawns, then the rest. The sort below
// leaves p[0] alone, so the caller decides which pawn leads. twist, lead_index and pawn_index must
// belong to the same numbering, by file or by rank.
std::uint64_t index_pawns(int* p, const TbIndexSlot* slot, const TbEntry* entry, const std::uint8_t* twist,
                          const std::uint8_t* lead_index, const std::uint64_t (*pawn_index)[24]) {
    int n = entry->piece_count, lead = entry->pawn_count[0];
    if (lead < 1 || lead > 6 || n > 7) return TB_INDEX_INVALID;
    int pawns = lead + entry->pawn_count[1];
    // A pawn on the first or last rank has no valid twist number, and could give add_group a
    // negative subscript.
    for (int i = 0; i < pawns && i < n; ++i)
        if (!pawn_rank_ok(p[i])) return TB_INDEX_INVALID;
    // The lead tables are numbered on files a to d, so a leading pawn on e to h mirrors all men.
    if (p[0] & 4)
        for (int i = 0; i < n; ++i) p[i] ^= 7;
    // Highest twist first, so like pawns give the same index in whatever order they were listed.
    for (int i = 1; i < lead - 1; ++i)
        for (int j = i + 1; j < lead; ++j)
            if (twist[p[i]] < twist[p[j]]) std::swap(p[i], p[j]);
    std::uint64_t idx = pawn_index[lead - 1][lead_index[p[0]]];
    // With three leading pawns, p[1] adds C(twist, 2) and p[2] adds C(twist, 1).
    for (int i = 1; i < lead; ++i) idx += tb_binomial[lead - i][twist[p[i]]];
    idx *= slot->factor[0];
    int k = lead;
    if (entry->pawn_count[1] > 0) {
        k = add_group(p, slot, k, n, 8, &idx);
        if (k == 0) return TB_INDEX_INVALID;
    }
    return index_remaining_groups(p, slot, k, n, idx);
}

// Numbers the 24 squares of the leading pawn (files a..d, ranks 2..7) in
// `slots` slots (files or ranks) of 24 / slots squares, square_of(slot, i)
// being the i-th square of a slot: a square's index counts the placements of
// `lead` leading pawns whose first pawn stands on an earlier square of its
// slot, and a slot's factor counts them all.
template <typename SquareOf>
void number_lead_squares(int lead, int slots, const std::uint8_t* twist, SquareOf square_of, std::uint64_t* index,
                         std::uint64_t* factor) {
    const int per_slot = 24 / slots;
    for (int slot = 0; slot < slots; ++slot) {
        std::uint64_t s = 0;
        for (int i = 0; i < per_slot; ++i) {
            index[per_slot * slot + i] = s;
            // The other leading pawns choose among the squares with a lower twist number. On the
            // a-file two pawns give 47 + 45 + 43 + 41 + 39 + 37 = 252 placements; one pawn gives 1
            // per square, 6 in all.
            s += tb_binomial[lead - 1][twist[square_of(slot, i)]];
        }
        factor[slot] = s;
    }
}

}  // namespace

const std::uint8_t (&TB_PAWN_TWIST_FILE)[64] = twist_file_table.v;
const std::uint8_t (&TB_PAWN_TWIST_RANK)[64] = twist_rank_table.v;
const std::uint8_t (&TB_LEAD_PAWN_INDEX_FILE)[64] = lead_file_table.v;
const std::uint8_t (&TB_LEAD_PAWN_INDEX_RANK)[64] = lead_rank_table.v;
const std::uint8_t (&TB_FILE_FOLD)[8] = file_fold_table.v;
const std::uint8_t (&TB_TRIANGLE)[64] = triangle_table.v;
const std::uint8_t (&TB_DIAGONAL)[64] = diagonal_table.v;
const std::uint8_t (&TB_LOWER)[64] = lower_table.v;
const std::int8_t (&TB_OFF_DIAGONAL)[64] = off_diagonal_table.v;
const std::uint8_t (&TB_FLIP_DIAGONAL)[64] = flip_diagonal_table.v;
const std::int16_t (&TB_KK_INDEX)[10][64] = kk_index_table.v;

// Builds the binomials by Pascal's rule first, since number_lead_squares reads them.
void tb_init_index_tables() {
    for (int n = 0; n < 64; ++n) tb_binomial[0][n] = 1;
    for (int k = 1; k < 7; ++k) {
        tb_binomial[k][0] = 0;
        for (int n = 1; n < 64; ++n) tb_binomial[k][n] = tb_binomial[k - 1][n - 1] + tb_binomial[k][n - 1];
    }
    for (int lead = 1; lead <= 6; ++lead) {
        // Here the slot is a file and the inner number a rank; the call below exchanges the two
        // roles.
        number_lead_squares(lead, 4, TB_PAWN_TWIST_FILE, [](int f, int r) { return (r + 1) * 8 + f; },
                            tb_pawn_index_by_file[lead - 1], tb_pawn_factor_by_file[lead - 1]);
        number_lead_squares(lead, 6, TB_PAWN_TWIST_RANK, [](int r, int f) { return (r + 1) * 8 + f; },
                            tb_pawn_index_by_rank[lead - 1], tb_pawn_factor_by_rank[lead - 1]);
    }
}

// Returns the number of index values of the slot, or 0 when header and material do not fit
// together. shift picks the low or high four bits of each header byte, one side each; t is the
// file or rank and matters only with pawns.
std::uint64_t tb_setup_index_slot(TbIndexSlot* slot, const TbEntry* entry, const std::uint8_t* header, int shift,
                                  int t, int encoding) {
    int n = entry->piece_count;
    if (n < 2 || n > 7) return 0;
    bool pawn_encoding = encoding != TB_ENC_PIECES;
    int more = pawn_encoding && entry->pawn_count[1] > 0;
    for (int i = 0; i < 7; ++i) {
        slot->piece[i] = 0;
        slot->group_size[i] = 0;
        slot->factor[i] = 0;
    }
    for (int i = 0; i < n; ++i) slot->piece[i] = std::uint8_t((header[1 + more + i] >> shift) & 15);
    int order = (header[0] >> shift) & 15;
    int order2 = more ? (header[1] >> shift) & 15 : 15;

    int k;
    if (pawn_encoding) {
        if (entry->pawn_count[0] < 1) return 0;
        k = entry->pawn_count[0];
    } else {
        // Without pawns the leading group is the two kings or three men, matching the two branches
        // of tb_index_no_pawns.
        k = entry->kk_encoding ? 2 : 3;
    }
    if (k > n) return 0;
    // A group's size is stored at the position of its first man: a lead of two followed by two
    // like men gives 2, 0, 2, 0.
    slot->group_size[0] = std::uint8_t(k);
    if (more) {
        if (k + entry->pawn_count[1] > n) return 0;
        slot->group_size[k] = entry->pawn_count[1];
        k += entry->pawn_count[1];
    }
    for (int i = k; i < n; i += slot->group_size[i]) {
        int run = 1;
        while (i + run < n && slot->piece[i + run] == slot->piece[i]) ++run;
        slot->group_size[i] = std::uint8_t(run);
    }

    int free_squares = 64 - k;
    std::uint64_t f = 1;
    bool order_seen = false, order2_seen = !more;
    // The header's order numbers say at which step the leading group, and the other side's pawns,
    // take their factor; the remaining groups fill the other steps in list order. Each factor is
    // the product of the placement counts so far: with order 0 and a KK lead, the lead gets 1 and
    // the next group 462.
    for (int i = 0; k < n || i == order || i == order2; ++i) {
        if (i > 15) return 0;
        if (i == order) {
            slot->factor[0] = f;
            int lead = slot->group_size[0];
            if (encoding == TB_ENC_FILE) f *= tb_pawn_factor_by_file[lead - 1][t];
            else if (encoding == TB_ENC_RANK) f *= tb_pawn_factor_by_rank[lead - 1][t];
            else f *= entry->kk_encoding ? 462 : 31332;
            order_seen = true;
        } else if (i == order2) {
            int g = slot->group_size[0];
            slot->factor[g] = f;
            // The other side's pawns have the 48 pawn squares less those of the leading pawns.
            f *= binomial_product(std::uint64_t(48 - g), slot->group_size[g]);
            order2_seen = true;
        } else {
            if (k >= n) return 0;
            slot->factor[k] = f;
            f *= binomial_product(std::uint64_t(free_squares), slot->group_size[k]);
            free_squares -= slot->group_size[k];
            k += slot->group_size[k];
        }
    }
    // An order number beyond the steps actually taken would leave its group without a factor.
    if (!order_seen || !order2_seen) return 0;
    return f;
}

std::uint64_t tb_index_no_pawns(int* p, const TbIndexSlot* slot, const TbEntry* entry) {
    int n = entry->piece_count;
    if (n < 3 || n > 7) return TB_INDEX_INVALID;
    // Two mirrorings bring the first man to files a to d and ranks 1 to 4, moving all men
    // together.
    if (p[0] & 4)
        for (int i = 0; i < n; ++i) p[i] ^= 7;
    if (p[0] & 32)
        for (int i = 0; i < n; ++i) p[i] ^= 56;
    int lead = entry->kk_encoding ? 2 : 3;
    // The first man off the diagonal decides: above it, and part of the leading group, it mirrors
    // the whole board across the diagonal.
    for (int i = 0; i < n; ++i) {
        if (!TB_OFF_DIAGONAL[p[i]]) continue;
        if (TB_OFF_DIAGONAL[p[i]] > 0 && i < lead)
            for (int j = 0; j < n; ++j) p[j] = TB_FLIP_DIAGONAL[p[j]];
        break;
    }
    std::uint64_t idx;
    int k;
    if (entry->kk_encoding) {
        int kk = TB_KK_INDEX[TB_TRIANGLE[p[0]]][p[1]];
        if (kk < 0) return TB_INDEX_INVALID;
        idx = std::uint64_t(kk);
        k = 2;
    } else {
        // Number the second and third man among the squares still free, 63 and 62 of them.
        int s1 = p[1] > p[0];
        int s2 = (p[2] > p[0]) + (p[2] > p[1]);
        // Four ranges by the first man off the diagonal. They hold 6 * 63 * 62 = 23436, 4 * 28 *
        // 62 = 6944, 4 * 7 * 28 = 784 and 4 * 7 * 6 = 168 placements, so they start at 0, 23436,
        // 30380 and 31164 and end at the 31332 used in tb_setup_index_slot.
        if (TB_OFF_DIAGONAL[p[0]])
            idx = TB_TRIANGLE[p[0]] * 3906 + (p[1] - s1) * 62 + (p[2] - s2);
        else if (TB_OFF_DIAGONAL[p[1]])
            idx = 23436 + TB_DIAGONAL[p[0]] * 1736 + TB_LOWER[p[1]] * 62 + (p[2] - s2);
        else if (TB_OFF_DIAGONAL[p[2]])
            idx = 30380 + TB_DIAGONAL[p[0]] * 196 + (TB_DIAGONAL[p[1]] - s1) * 28 + TB_LOWER[p[2]];
        else
            idx = 31164 + TB_DIAGONAL[p[0]] * 42 + (TB_DIAGONAL[p[1]] - s1) * 6 + (TB_DIAGONAL[p[2]] - s2);
        k = 3;
    }
    idx *= slot->factor[0];
    return index_remaining_groups(p, slot, k, n, idx);
}

// For slots set up with TB_ENC_FILE, whose factors come from the same file numbering.
std::uint64_t tb_index_pawns_by_file(int* p, const TbIndexSlot* slot, const TbEntry* entry) {
    return index_pawns(p, slot, entry, TB_PAWN_TWIST_FILE, TB_LEAD_PAWN_INDEX_FILE, tb_pawn_index_by_file);
}

// For slots set up with TB_ENC_RANK; using it on a file slot would mix two numberings.
std::uint64_t tb_index_pawns_by_rank(int* p, const TbIndexSlot* slot, const TbEntry* entry) {
    return index_pawns(p, slot, entry, TB_PAWN_TWIST_RANK, TB_LEAD_PAWN_INDEX_RANK, tb_pawn_index_by_rank);
}
