// Small distance-to-mate table files for tests: a retrograde solver of the
// endings king and queen (or rook) against king, its own index encoder for
// three men without pawns, and a writer of the DTM file format.
//
// Nothing here uses the engine's board or index code, so the solver and
// encoder are an independent reading of the chess rules and of the file
// format. check_against_wdl compares both with the published WDL files
// (through the engine's decoder only) before any fixture is trusted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tablebases/tb_format.h"
#include "tablebases/tb_registry.h"

namespace dtm_fixture {

constexpr int N = 64 * 64 * 64;

inline int file_of(int s) { return s & 7; }
inline int rank_of(int s) { return s >> 3; }
inline bool near(int a, int b) {
    int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}
inline int pos_index(int wk, int wx, int bk) { return (wk * 64 + wx) * 64 + bk; }

// Squares reached by the strong piece ('Q' or 'R') from s, stopping at (and
// including) the first occupied square of occ.
inline std::vector<int> slides(char piece, int s, std::uint64_t occ) {
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    std::vector<int> out;
    for (int d = 0; d < (piece == 'Q' ? 8 : 4); ++d) {
        int f = file_of(s), r = rank_of(s);
        for (;;) {
            f += dirs[d][0];
            r += dirs[d][1];
            if (f < 0 || f > 7 || r < 0 || r > 7) break;
            int t = r * 8 + f;
            out.push_back(t);
            if (occ >> t & 1) break;
        }
    }
    return out;
}

inline bool piece_attacks(char piece, int from, int target, std::uint64_t occ) {
    for (int t : slides(piece, from, occ))
        if (t == target) return true;
    return false;
}

struct Solution {
    char piece;
    // Plies to mate: odd for white (the strong side) to move and winning,
    // even for black to move and losing; -1 for draws and illegal positions.
    std::vector<std::int16_t> plies[2];
    std::vector<std::uint8_t> legal[2];
    std::vector<std::uint8_t> black_can_capture;  // black to move: the king may take the piece
};

inline Solution solve(char piece) {
    Solution sol;
    sol.piece = piece;
    for (int s = 0; s < 2; ++s) {
        sol.plies[s].assign(N, -1);
        sol.legal[s].assign(N, 0);
    }
    sol.black_can_capture.assign(N, 0);
    // Move lists of every legal position, kept for the level passes.
    std::vector<std::vector<int>> white_children(N), black_children(N);
    for (int wk = 0; wk < 64; ++wk)
        for (int wx = 0; wx < 64; ++wx)
            for (int bk = 0; bk < 64; ++bk) {
                if (wk == wx || wk == bk || wx == bk || near(wk, bk)) continue;
                int i = pos_index(wk, wx, bk);
                std::uint64_t occ = (1ULL << wk) | (1ULL << wx) | (1ULL << bk);
                bool black_in_check = piece_attacks(piece, wx, bk, occ);
                // White to move is legal only when black is not in check.
                if (!black_in_check) {
                    sol.legal[0][i] = 1;
                    for (int t = 0; t < 64; ++t)
                        if (near(wk, t) && t != wk && t != wx && !near(t, bk))
                            white_children[i].push_back(pos_index(t, wx, bk));
                    for (int t : slides(piece, wx, occ))
                        if (t != wk && t != bk) white_children[i].push_back(pos_index(wk, t, bk));
                }
                sol.legal[1][i] = 1;
                for (int t = 0; t < 64; ++t) {
                    if (!near(bk, t) || t == bk || near(t, wk)) continue;
                    if (t == wx) {
                        sol.black_can_capture[i] = 1;  // undefended: the wk is not next to it
                        continue;
                    }
                    std::uint64_t occ2 = (1ULL << wk) | (1ULL << wx) | (1ULL << t);
                    if (piece_attacks(piece, wx, t, occ2)) continue;
                    black_children[i].push_back(pos_index(wk, wx, t));
                }
                if (black_in_check && black_children[i].empty() && !sol.black_can_capture[i]) sol.plies[1][i] = 0;
            }
    int idle = 0;
    for (int d = 1; idle < 2; ++d) {
        bool changed = false;
        if (d & 1) {
            for (int i = 0; i < N; ++i) {
                if (!sol.legal[0][i] || sol.plies[0][i] >= 0) continue;
                for (int c : white_children[i])
                    if (sol.plies[1][c] == d - 1) {
                        sol.plies[0][i] = std::int16_t(d);
                        changed = true;
                        break;
                    }
            }
        } else {
            for (int i = 0; i < N; ++i) {
                if (!sol.legal[1][i] || sol.plies[1][i] >= 0 || sol.black_can_capture[i] || black_children[i].empty())
                    continue;
                bool all_won = true;
                for (int c : black_children[i])
                    if (sol.plies[0][c] < 0 || sol.plies[0][c] >= d) {
                        all_won = false;
                        break;
                    }
                if (all_won) {
                    sol.plies[1][i] = std::int16_t(d);
                    changed = true;
                }
            }
        }
        idle = changed ? 0 : idle + 1;
    }
    return sol;
}

// Index of three men without pawns, none of them a pair of like men, the
// squares given in the table's order.
inline std::uint64_t encode3(int a, int b, int c) {
    if (file_of(a) > 3) a ^= 7, b ^= 7, c ^= 7;
    if (rank_of(a) > 3) a ^= 56, b ^= 56, c ^= 56;
    auto transpose = [](int s) { return file_of(s) * 8 + rank_of(s); };
    auto off = [](int s) { return file_of(s) != rank_of(s); };
    int first_off = off(a) ? a : off(b) ? b : c;
    if (off(first_off) && rank_of(first_off) > file_of(first_off)) a = transpose(a), b = transpose(b), c = transpose(c);
    static const int triangle[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
    int tri = 0;
    while (triangle[tri] != a) ++tri;
    auto lower = [](int s) {  // below the diagonal, numbered in square order
        int n = 0;
        for (int q = 0; q < s; ++q) n += file_of(q) > rank_of(q);
        return n;
    };
    int bb = b - (b > a), cc = c - (c > a) - (c > b);
    if (off(a)) return std::uint64_t(tri * 63 * 62 + bb * 62 + cc);
    if (off(b)) return std::uint64_t(6 * 3906 + file_of(a) * 28 * 62 + lower(b) * 62 + cc);
    if (off(c)) return std::uint64_t(30380 + file_of(a) * 196 + (file_of(b) - (b > a)) * 28 + lower(c));
    return std::uint64_t(31164 + file_of(a) * 42 + (file_of(b) - (b > a)) * 6 + (file_of(c) - (c > a) - (c > b)));
}
constexpr std::uint64_t VALUES3 = 31332;

// The squares of (wk, wx, bk) in the order of a slot's piece list, given in
// the table's colours (6 white king, 5 or 4 the piece, 14 black king).
inline bool order_squares(const std::uint8_t* piece, int wk, int wx, int bk, int* out) {
    for (int i = 0; i < 3; ++i) {
        if (piece[i] == 6) out[i] = wk;
        else if (piece[i] == 14) out[i] = bk;
        else if (piece[i] == 5 || piece[i] == 4) out[i] = wx;
        else return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

struct Bytes {
    std::vector<std::uint8_t> v;
    void u8(int x) { v.push_back(std::uint8_t(x)); }
    void u16(int x) { u8(x & 255), u8((x >> 8) & 255); }
    void u32(std::uint32_t x) { u16(int(x & 0xFFFF)), u16(int(x >> 16)); }
    void pad_even() { if (v.size() & 1) u8(0); }
    void align64() { while (v.size() % 64) u8(0); }
};

// Huffman code lengths of the symbol frequencies (at least two symbols).
inline std::vector<int> code_lengths(const std::vector<std::uint64_t>& freq) {
    struct Node { std::uint64_t w; std::vector<int> members; };
    std::vector<Node> nodes;
    for (std::size_t i = 0; i < freq.size(); ++i) nodes.push_back({freq[i] + 1, {int(i)}});
    std::vector<int> length(freq.size(), 0);
    while (nodes.size() > 1) {
        std::sort(nodes.begin(), nodes.end(), [](const Node& x, const Node& y) { return x.w > y.w; });
        Node a = nodes.back();
        nodes.pop_back();
        Node b = nodes.back();
        nodes.pop_back();
        for (int m : a.members) ++length[m];
        for (int m : b.members) ++length[m];
        a.members.insert(a.members.end(), b.members.begin(), b.members.end());
        nodes.push_back({a.w + b.w, a.members});
    }
    return length;
}

// One compressed side: pair header, index table, size table and blocks for
// the given symbol per index; each symbol is a literal with its value.
struct PackedSide {
    Bytes header, index_table, size_table, blocks;
};

inline PackedSide pack(const std::vector<int>& symbols_of_index, const std::vector<int>& literal_values,
                       int block_size_log2, int index_bits) {
    int n = int(literal_values.size());
    std::vector<std::uint64_t> freq(n, 0);
    for (int s : symbols_of_index) freq[s]++;
    std::vector<int> len = code_lengths(freq);
    int min_len = *std::min_element(len.begin(), len.end()), max_len = *std::max_element(len.begin(), len.end());
    // Symbol numbers: longest codes first. sym_of[original] = number.
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return len[x] > len[y]; });
    std::vector<int> number(n);
    for (int i = 0; i < n; ++i) number[order[i]] = i;
    std::vector<int> count(64, 0), offset(64, 0);
    std::vector<std::uint64_t> first_code(64, 0);
    for (int l : len) count[l]++;
    offset[max_len] = 0;
    first_code[max_len] = 0;
    for (int l = max_len - 1; l >= min_len; --l) {
        offset[l] = offset[l + 1] + count[l + 1];
        first_code[l] = (first_code[l + 1] + std::uint64_t(count[l + 1])) / 2;
    }
    std::vector<std::uint64_t> code(n);
    for (int i = 0; i < n; ++i) code[i] = first_code[len[i]] + std::uint64_t(number[i] - offset[len[i]]);

    // Blocks.
    const std::uint64_t capacity = std::uint64_t(8) << block_size_log2;
    std::vector<std::uint64_t> block_start;
    std::vector<std::uint8_t> bits;
    PackedSide out;
    std::uint64_t used = capacity;
    auto flush_block = [&]() {
        if (block_start.empty()) return;
        std::vector<std::uint8_t> block(std::size_t(1) << block_size_log2, 0);
        for (std::size_t b = 0; b < bits.size(); ++b)
            if (bits[b]) block[b / 8] |= std::uint8_t(0x80 >> (b % 8));
        out.blocks.v.insert(out.blocks.v.end(), block.begin(), block.end());
        bits.clear();
    };
    for (std::size_t i = 0; i < symbols_of_index.size(); ++i) {
        int s = symbols_of_index[i];
        if (used + std::uint64_t(len[s]) > capacity) {
            flush_block();
            block_start.push_back(i);
            used = 0;
        }
        for (int b = len[s] - 1; b >= 0; --b) bits.push_back(std::uint8_t((code[s] >> b) & 1));
        used += std::uint64_t(len[s]);
    }
    flush_block();
    std::uint64_t values = symbols_of_index.size();
    int blocks = int(block_start.size());
    for (int b = 0; b < blocks; ++b) {
        std::uint64_t end = b + 1 < blocks ? block_start[b + 1] : values;
        out.size_table.u16(int(end - block_start[b] - 1));
    }
    std::uint64_t entries = (values + (1ULL << index_bits) - 1) >> index_bits;
    for (std::uint64_t e = 0; e < entries; ++e) {
        std::uint64_t x = e * (1ULL << index_bits) + (1ULL << (index_bits - 1));
        int b = blocks - 1;
        if (x < values)
            while (block_start[b] > x) --b;
        out.index_table.u32(std::uint32_t(b));
        out.index_table.u16(int(x - block_start[b]));
    }

    Bytes& h = out.header;
    h.u8(0);
    h.u8(block_size_log2);
    h.u8(index_bits);
    h.u8(0);  // extra blocks
    h.u32(std::uint32_t(blocks));
    h.u8(max_len);
    h.u8(min_len);
    for (int l = min_len; l <= max_len; ++l) h.u16(offset[l]);
    h.u16(n);
    for (int i = 0; i < n; ++i) {
        int value = literal_values[order[i]];
        h.u8(value & 255);
        h.u8(((value >> 8) & 15) | 0xF0);
        h.u8(0xFF);
    }
    if (n & 1) h.u8(0);
    return out;
}

// Writes the DTM file of KQvK or KRvK. Side 0 (the strong side to move) is a
// single value; side 1 stores for every lost position the number of moves
// the loser makes before the mate. With maps, the stored symbols are
// positions in a value map kept in descending order, so that a reader that
// skips the map reads wrong distances.
inline bool write_dtm_file(const char* path, const Solution& sol, bool with_maps) {
    static const std::uint8_t side0_pieces[3] = {6, 0, 14};
    static const std::uint8_t side1_pieces[3] = {0, 14, 6};
    const int x_code = sol.piece == 'Q' ? 5 : 4;
    std::uint8_t p0[3], p1[3];
    for (int i = 0; i < 3; ++i) {
        p0[i] = side0_pieces[i] ? side0_pieces[i] : std::uint8_t(x_code);
        p1[i] = side1_pieces[i] ? side1_pieces[i] : std::uint8_t(x_code);
    }
    std::vector<int> moves_of_index(VALUES3, 0);
    for (int wk = 0; wk < 64; ++wk)
        for (int wx = 0; wx < 64; ++wx)
            for (int bk = 0; bk < 64; ++bk) {
                int i = pos_index(wk, wx, bk);
                if (!sol.legal[1][i] || sol.plies[1][i] < 0) continue;
                int sq[3];
                order_squares(p1, wk, wx, bk, sq);
                moves_of_index[encode3(sq[0], sq[1], sq[2])] = sol.plies[1][i] / 2;
            }
    int longest = *std::max_element(moves_of_index.begin(), moves_of_index.end());
    std::vector<int> symbols(VALUES3), literals;
    if (with_maps) {
        // Symbol v is the literal of map position longest - v, where the
        // descending map holds v again.
        for (int v = 0; v <= longest; ++v) literals.push_back(longest - v);
        for (std::uint64_t i = 0; i < VALUES3; ++i) symbols[i] = moves_of_index[i];
    } else {
        for (int v = 0; v <= longest; ++v) literals.push_back(v);
        for (std::uint64_t i = 0; i < VALUES3; ++i) symbols[i] = moves_of_index[i];
    }
    PackedSide side1 = pack(symbols, literals, 6, 8);

    Bytes f;
    f.u32(DTM_MAGIC);
    f.u8(1 | (with_maps ? 0 : 4));
    f.u8(0 | (0 << 4));  // order nibbles of both sides
    for (int i = 0; i < 3; ++i) f.u8(p0[i] | (p1[i] << 4));
    f.pad_even();
    f.u8(0x80);  // side 0: single value
    f.u8(0);
    f.v.insert(f.v.end(), side1.header.v.begin(), side1.header.v.end());
    if (with_maps) {
        // side 0: map 0 [0], map 1 [0]; side 1: map 0 descending, map 1 [0]
        f.u16(1), f.u16(0), f.u16(1), f.u16(0);
        f.u16(longest + 1);
        for (int v = longest; v >= 0; --v) f.u16(v);
        f.u16(1), f.u16(0);
    }
    f.v.insert(f.v.end(), side1.index_table.v.begin(), side1.index_table.v.end());
    f.v.insert(f.v.end(), side1.size_table.v.begin(), side1.size_table.v.end());
    f.align64();  // side 0's empty block section
    f.align64();
    f.v.insert(f.v.end(), side1.blocks.v.begin(), side1.blocks.v.end());
    while (f.v.size() % 64 != 16) f.u8(0);
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    bool ok = std::fwrite(f.v.data(), 1, f.v.size(), out) == f.v.size();
    return std::fclose(out) == 0 && ok;
}

// ---------------------------------------------------------------------------
// Cross-check with the published WDL file of the same ending
// ---------------------------------------------------------------------------

// Loads the WDL table of K<piece>vK from the registered directories and
// compares, for every legal position and both sides to move, the solver's
// result with the stored value at the index of encode3 (a stored value may
// understate a position whose best move is the capture of the piece).
// Returns the number of mismatches; -1 when the table is not available.
inline long check_against_wdl(const Solution& sol, long* compared) {
    int counts[16] = {};
    counts[6] = 1;
    counts[14] = 1;
    counts[sol.piece == 'Q' ? 5 : 4] = 1;
    std::uint64_t key = tb_key_of_counts(counts);
    TbEntry* entry = nullptr;
    for (int i = 0; i < tb_piece_entries_used; ++i)
        if (tb_piece_entries[i].head.material_key == key) entry = &tb_piece_entries[i].head;
    if (!entry) return -1;
    {
        std::lock_guard<std::mutex> lock(tb_mutex);
        if (!entry->loaded[TB_KIND_WDL].load()) {
            char name[8] = {'K', sol.piece, 'v', 'K', 0};
            if (!tb_table_load(entry, name, TB_KIND_WDL)) return -1;
            entry->loaded[TB_KIND_WDL].store(1, std::memory_order_release);
        }
    }
    auto* e = reinterpret_cast<TbEntryPieces*>(entry);
    long bad = 0;
    *compared = 0;
    for (int side = 0; side < 2; ++side) {
        const TbIndexSlot* slot = &e->wdl[side];
        if (!slot->decoder) continue;
        for (int wk = 0; wk < 64; ++wk)
            for (int wx = 0; wx < 64; ++wx)
                for (int bk = 0; bk < 64; ++bk) {
                    int i = pos_index(wk, wx, bk);
                    if (!sol.legal[side][i]) continue;
                    int sq[3];
                    if (!order_squares(slot->piece, wk, wx, bk, sq)) return -1;
                    const std::uint8_t* r = tb_pairs_lookup(slot->decoder, encode3(sq[0], sq[1], sq[2]));
                    if (!r) {
                        ++bad;
                        continue;
                    }
                    int stored = r[0] - 2;
                    int expected = side == 0 ? (sol.plies[0][i] > 0 ? 2 : 0) : (sol.plies[1][i] >= 0 ? -2 : 0);
                    int capture = side == 1 && sol.black_can_capture[i] ? 0 : -3;
                    bad += std::max(stored, capture) != expected;
                    ++*compared;
                }
    }
    return bad;
}

inline int longest_win_plies(const Solution& sol) {
    return *std::max_element(sol.plies[0].begin(), sol.plies[0].end());
}

}  // namespace dtm_fixture
