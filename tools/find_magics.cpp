// Finds fixed-shift slider magics (shift 52 for rooks, 55 for bishops) and
// packs the per-square windows into one shared table, overlapping wherever
// no slot would receive two different attack sets. Writes the constant
// header src/board/magic_constants.h.
//
//   find_magics [output path] [candidates per square] [seed]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/bitboard.h"
#include "board/slider_magic.h"

namespace {

// The two vectors run in parallel: attacks[i] is the attack set for the blockers in subsets[i]. A
// mask of n bits gives 2^n entries.
struct SquareJob {
    int type;
    int square;
    std::vector<Bitboard> subsets;
    std::vector<Bitboard> attacks;
};

// Slots and values run in parallel too. Slots are relative to the window start, distinct, and
// listed in first-use order; lowest_fit adds the offset.
struct Candidate {
    std::uint64_t magic;
    std::vector<std::uint32_t> slots;   // used window slots
    std::vector<Bitboard> values;       // attack set of each used slot
    std::uint32_t extent;               // highest used slot + 1
};

// The state must be nonzero, because the shifts and xors map zero to itself. The fixed start makes
// runs without a seed argument repeatable.
std::uint64_t rng_state = 0x9E3779B97F4A7C15ULL;

std::uint64_t next_random() {
    std::uint64_t x = rng_state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rng_state = x;
    return x * 0x2545F4914F6CDD1DULL;
}

// ANDing three draws leaves each bit set with probability 1/8, about 8 bits of 64. Sparse
// multipliers succeed as magics far more often than uniform ones.
std::uint64_t sparse_random() { return next_random() & next_random() & next_random(); }

// One magic without destructive collisions in the square's window.
bool try_magic(const SquareJob& job, std::uint64_t magic, Candidate* out, std::vector<Bitboard>& window,
               std::vector<std::uint32_t>& stamp, std::uint32_t epoch) {
    // A shift of 52 keeps 12 bits, so idx is at most 4095 and fits the 4096-entry scratch arrays;
    // 55 keeps 9 bits, at most 511.
    const int shift = job.type == ROOK ? ROOK_MAGIC_SHIFT : BISHOP_MAGIC_SHIFT;
    out->slots.clear();
    out->values.clear();
    out->extent = 0;
    for (std::size_t i = 0; i < job.subsets.size(); ++i) {
        std::uint32_t idx = std::uint32_t((job.subsets[i] * magic) >> shift);
        // A slot counts as empty unless its stamp equals this try's epoch, which saves clearing
        // the window before each try.
        if (stamp[idx] != epoch) {
            stamp[idx] = epoch;
            window[idx] = job.attacks[i];
            out->slots.push_back(idx);
            out->values.push_back(job.attacks[i]);
            out->extent = std::max(out->extent, idx + 1);
        } else if (window[idx] != job.attacks[i]) {
            // Two subsets may share a slot when their attack sets are equal; only differing sets
            // reject the magic. The candidate is then half filled and must not be used.
            return false;
        }
    }
    out->magic = magic;
    return true;
}

// Lowest offset at which the candidate fits the table built so far.
std::uint32_t lowest_fit(const std::vector<Bitboard>& table, const Candidate& c) {
    // The loop ends at the latest when offset reaches table.size(), where every slot lies past the
    // end.
    for (std::uint32_t offset = 0;; ++offset) {
        bool fits = true;
        for (std::size_t i = 0; i < c.slots.size(); ++i) {
            std::size_t slot = std::size_t(offset) + c.slots[i];
            // Zero marks a free slot, which works because a slider always attacks at least one
            // square. With table {A, 0, B}, slots {0, 2} and values {A, C}, offset 0 fails on B
            // against C, and offset 1 fits.
            if (slot < table.size() && table[slot] != 0 && table[slot] != c.values[i]) {
                fits = false;
                break;
            }
        }
        if (fits) return offset;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "src/board/magic_constants.h";
    int candidates = argc > 2 ? std::atoi(argv[2]) : 24;
    if (argc > 3) rng_state = std::strtoull(argv[3], nullptr, 0);
    // At least one candidate is needed, or best would stay empty and best_end would remain
    // UINT32_MAX for the resize.
    if (candidates < 1) candidates = 1;

    std::vector<SquareJob> jobs;
    for (int type : {ROOK, BISHOP})
        for (int s = 0; s < 64; ++s) {
            SquareJob job{type, s, {}, {}};
            Bitboard mask = slider_relevance_mask(type, s);
            Bitboard sub = 0;
            do {
                job.subsets.push_back(sub);
                job.attacks.push_back(sliding_attacks(type, s, sub));
                // Subtracting the mask steps to its next subset: mask 0b101 gives 0, 1, 4, 5, then
                // 0 again, which ends the loop. Testing at the bottom lets the empty subset
                // through.
                sub = (sub - mask) & mask;
            } while (sub);
            jobs.push_back(job);
        }

    // Largest windows first; they are the hardest to fit.
    std::vector<int> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // Stability keeps equal sizes in job order, so the same seed and candidate count give the same
    // packing.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return jobs[a].subsets.size() > jobs[b].subsets.size(); });

    std::vector<Bitboard> table;
    SliderMagic found[2][64];
    std::vector<Bitboard> window(4096);
    std::vector<std::uint32_t> stamp(4096, 0);
    std::uint32_t epoch = 0;

    for (int j : order) {
        const SquareJob& job = jobs[j];
        Candidate best{}, current{};
        std::uint32_t best_offset = 0, best_end = UINT32_MAX;
        for (int k = 0; k < candidates; ++k) {
            std::uint64_t magic;
            do {
                magic = sparse_random();
                // Incrementing before each try means the initial zero stamps never match.
                ++epoch;
            } while (!try_magic(job, magic, &current, window, stamp, epoch));
            std::uint32_t offset = lowest_fit(table, current);
            // The window's end is compared, not its offset: offset 300 with extent 3700 beats
            // offset 100 with extent 4000. Ties keep the earlier candidate.
            if (offset + current.extent < best_end) {
                best_end = offset + current.extent;
                best_offset = offset;
                best = current;
            }
        }
        if (table.size() < best_end) table.resize(best_end, 0);
        // Overlapped slots are rewritten with the value they already hold, since lowest_fit
        // accepts only free or equal ones.
        for (std::size_t i = 0; i < best.slots.size(); ++i) table[best_offset + best.slots[i]] = best.values[i];
        found[job.type == ROOK ? 0 : 1][job.square] = SliderMagic{best.magic, best_offset};
        std::fprintf(stderr, "%s %2d: offset %6u, table %zu\n", job.type == ROOK ? "rook  " : "bishop", job.square,
                     best_offset, table.size());
    }

    // Check the set with the engine's own fill.
    std::vector<Bitboard> check(table.size(), 0);
    SliderMagicLookup rook, bishop;
    // Both kinds fill the same array, as they share one table. Failure returns before the output
    // is opened, leaving an existing header untouched.
    if (!fill_magic_lookup(ROOK, found[0], &rook, check.data(), check.size()) ||
        !fill_magic_lookup(BISHOP, found[1], &bishop, check.data(), check.size())) {
        std::fprintf(stderr, "internal error: the packed set does not fill cleanly\n");
        return 1;
    }
    std::size_t written = 0;
    for (Bitboard b : check) written += b != 0;

    std::FILE* f = std::fopen(output, "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", output);
        return 1;
    }
    std::fprintf(f,
                 "// Fixed-shift slider magics (rook shift 52, bishop shift 55) with their\n"
                 "// offsets into the shared slider table. Generated by tools/find_magics;\n"
                 "// %zu of the %zu slots are written.\n"
                 "#pragma once\n\n#include <cstddef>\n\n",
                 written, table.size());
    std::fprintf(f, "constexpr std::size_t SLIDER_TABLE_ENTRIES = %zu;\n", table.size());
    for (int kind = 0; kind < 2; ++kind) {
        // The generated header uses SliderMagic but includes only <cstddef>, so that type must be
        // declared before it is included.
        std::fprintf(f, "\ninline constexpr SliderMagic %s[64] = {\n", kind == 0 ? "ROOK_MAGICS" : "BISHOP_MAGICS");
        for (int s = 0; s < 64; ++s)
            std::fprintf(f, "    {0x%016llXULL, %u},\n", (unsigned long long)found[kind][s].magic, found[kind][s].offset);
        std::fprintf(f, "};\n");
    }
    std::fclose(f);
    std::fprintf(stderr, "table size %zu, %zu slots written\n", table.size(), written);
    return 0;
}
