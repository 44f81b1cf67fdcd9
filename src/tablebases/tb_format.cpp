/*
 * Loads one table file and finds the value stored for a position index in its compressed data.
 * tb_table_load maps the file and checks its magic, then parse_table walks the sections in file
 * order with a Cursor: slot headers, pair headers, value maps, index tables, size tables, data.
 * The decoders it builds point into the mapped view, so the mapping has to outlive them, and a
 * failed load frees them before it unmaps. tb_pairs_lookup works on a finished decoder and changes
 * nothing in it.
 */
#include "tablebases/tb_format.h"

#include <cstdlib>
#include <string>

#include "system/fatal.h"
#include "system/files.h"
#include "tablebases/tb_registry.h"
#include "tablebases/tb_report.h"

// Indexed by kind in tb_table_load, so the order must match the TB_KIND_ values.
const std::uint32_t TB_MAGIC[3] = {WDL_MAGIC, DTM_MAGIC, DTZ_MAGIC};

namespace {

// Big-endian read of n bytes (n <= 8) into the low bytes of the result;
// bytes at or past end read as zero.
inline std::uint64_t read_be(const std::uint8_t* p, int n, const std::uint8_t* end) {
    std::uint64_t v = 0;
    // The direct load handles widths 8 and 4 only, the two that tb_pairs_lookup asks for; the byte
    // swap turns a little-endian load into the big-endian value.
    if (p + n <= end) {
        if (n == 8) {
            std::uint64_t x;
            std::memcpy(&x, p, 8);
            return __builtin_bswap64(x);
        }
        std::uint32_t x;
        std::memcpy(&x, p, 4);
        return __builtin_bswap32(x);
    }
    // Near the end of the file the value is built byte by byte, because an 8-byte load there would
    // leave the mapping.
    for (int i = 0; i < n; ++i) v = (v << 8) | (p + i < end ? p[i] : 0);
    return v;
}

// The number of the first symbol whose code has this length; the table starts at min_length.
inline std::uint16_t offset_at(const TbPairsDecoder* d, int length) {
    return tb_read_u16(d->offset + 2 * (length - d->min_length));
}

}  // namespace

// has_pawns tells which entry type stands behind the pointer, so it must be right before the cast.
// For DTZ the side is ignored, and without pawns t is ignored.
TbIndexSlot* tb_kind_slot(TbEntry* entry, int kind, int t, int side) {
    if (!entry->has_pawns) {
        auto* e = reinterpret_cast<TbEntryPieces*>(entry);
        return kind == TB_KIND_WDL ? &e->wdl[side] : kind == TB_KIND_DTM ? &e->dtm[side] : &e->dtz;
    }
    auto* e = reinterpret_cast<TbEntryPawns*>(entry);
    return kind == TB_KIND_WDL ? &e->wdl[side][t] : kind == TB_KIND_DTM ? &e->dtm[side][t] : &e->dtz[t];
}

int tb_kind_slot_count(const TbEntry* entry, int kind) {
    // With pawns, DTM tables have a slot for each rank 2 to 7 of the leading pawn; the others have
    // one for each file a to d, files e to h being mirrored onto them.
    return !entry->has_pawns ? 1 : kind == TB_KIND_DTM ? 6 : 4;
}

// Also cleans up after a parse that stopped halfway, provided the slots it did not reach hold
// null. Clearing each pointer keeps a second call from freeing twice.
void tb_free_kind_decoders(TbEntry* entry, int kind) {
    int slots = tb_kind_slot_count(entry, kind);
    for (int t = 0; t < slots; ++t)
        for (int side = 0; side < (kind == TB_KIND_DTZ ? 1 : 2); ++side) {
            TbIndexSlot* slot = tb_kind_slot(entry, kind, t, side);
            tb_pairs_decoder_free(slot->decoder);
            slot->decoder = nullptr;
        }
}

namespace {

struct Cursor {
    const std::uint8_t* base;
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool has(std::uint64_t n) const { return std::uint64_t(end - p) >= n; }
    // Skips the filler byte when the offset from the start of the file is odd.
    void pad_even() { if ((p - base) & 1) ++p; }
    // One block of a value map: the count of its values, `width` bytes each
    // (2 or 1), then the values. *start is where the values begin, counted in
    // values from `map`. False when the block runs past the file or begins
    // beyond what 16 bits count.
    bool map_block(const std::uint8_t* map, int width, std::uint16_t* start, std::uint16_t* count) {
        if (!has(std::uint64_t(width))) return false;
        std::uint16_t n = width == 2 ? tb_read_u16(p) : p[0];
        // A two-byte block at map + 8 has its values at map + 10, so its start is 10 / 2 = 5.
        std::uint64_t first = std::uint64_t(p + width - map) / std::uint64_t(width);
        // The count itself plus the values: width 2 with three values takes 2 + 6 = 8 bytes.
        std::uint64_t bytes = std::uint64_t(width) + std::uint64_t(width) * n;
        if (first > 0xFFFF || !has(bytes)) return false;
        *start = std::uint16_t(first);
        *count = n;
        p += bytes;
        return true;
    }
};

// Sum of the material-key increments of a slot's piece list, with the
// colours exchanged when `swapped`.
std::uint64_t slot_material_key(const TbIndexSlot* slot, int n, bool swapped = false) {
    // Bit 8 of a piece code is its colour, so the exclusive or exchanges the two sides.
    const int flip = swapped ? 8 : 0;
    int counts[16] = {};
    for (int i = 0; i < n; ++i) counts[slot->piece[i] ^ flip]++;
    return tb_key_of_counts(counts);
}

// Walks every section of a mapped file and builds its decoders and maps.
bool parse_table(TbEntry* entry, int kind, const std::uint8_t* view, std::uint64_t size) {
    // Four magic bytes and the flag byte at offset 4 come before the first slot header.
    Cursor c{view, view + 5, view + size};
    if (size < 6) return false;
    // Bit 0 says that each side to move has its own data. DTZ tables store one side only, whatever
    // the bit says.
    bool split = kind != TB_KIND_DTZ && (view[4] & 1);
    if (kind == TB_KIND_DTM) entry->dtm_no_map = (view[4] >> 2) & 1;
    int slots = tb_kind_slot_count(entry, kind);
    int encoding = !entry->has_pawns ? TB_ENC_PIECES : kind == TB_KIND_DTM ? TB_ENC_RANK : TB_ENC_FILE;
    int n = entry->piece_count;
    int more = entry->has_pawns && entry->pawn_count[1] > 0;
    int sides = split ? 2 : 1;

    std::uint64_t values[6][2] = {};
    for (int t = 0; t < slots; ++t) {
        // One order byte, a second one when both sides have pawns, and one byte per man: four men
        // with pawns on both sides take 6 bytes.
        if (!c.has(std::uint64_t(1 + more + n))) return false;
        for (int side = 0; side < sides; ++side) {
            TbIndexSlot* slot = tb_kind_slot(entry, kind, t, side);
            // Both sides share the same header bytes, side 0 in the low four bits and side 1 in
            // the high four, so the cursor moves on only after both are read.
            values[t][side] = tb_setup_index_slot(slot, entry, c.p, side ? 4 : 0, t, encoding);
            if (values[t][side] == 0) return false;
            // The slot's men must be the entry's material, in either colour order.
            std::uint64_t key = slot_material_key(slot, n);
            if (key != entry->material_key && slot_material_key(slot, n, true) != entry->material_key) return false;
        }
        c.p += 1 + more + n;
    }
    // The slot headers can add up to an odd length. Pair headers are always of even length, so
    // this padding also puts the value maps that follow them at an even offset, as their 16-bit
    // values need.
    c.pad_even();

    // Kept until all pair headers are read, because the file groups its sections by type and not
    // by slot.
    std::uint64_t sizes[6][2][3] = {};
    for (int t = 0; t < slots; ++t) {
        for (int side = 0; side < sides; ++side) {
            std::uint8_t flags = 0;
            bool ok = false;
            TbIndexSlot* slot = tb_kind_slot(entry, kind, t, side);
            slot->decoder = tb_pairs_decoder_setup(&c.p, c.end, values[t][side], sizes[t][side], &flags, kind, &ok);
            if (!ok) return false;
            // The lookup reads ahead of the code it decodes and needs this limit to stop at the
            // end of the file.
            slot->decoder->view_end = c.end;
            if (kind == TB_KIND_DTZ) {
                if (entry->has_pawns) reinterpret_cast<TbEntryPawns*>(entry)->dtz_flags[t] = flags;
                else reinterpret_cast<TbEntryPieces*>(entry)->dtz_flags = flags;
            }
        }
    }

    if (kind == TB_KIND_DTM && !entry->dtm_no_map) {
        const std::uint8_t* map = c.p;
        for (int t = 0; t < slots; ++t)
            for (int side = 0; side < sides; ++side)
                for (int m = 0; m < 2; ++m) {
                    std::uint16_t start, count;
                    if (!c.map_block(map, 2, &start, &count)) return false;
                    if (entry->has_pawns) {
                        auto* e = reinterpret_cast<TbEntryPawns*>(entry);
                        // Every slot and side shares one map pointer; the starts are counted from
                        // it.
                        e->dtm_map = reinterpret_cast<const std::uint16_t*>(map);
                        e->dtm_map_start[t][side][m] = start;
                        e->dtm_map_count[t][side][m] = count;
                    } else {
                        auto* e = reinterpret_cast<TbEntryPieces*>(entry);
                        e->dtm_map = reinterpret_cast<const std::uint16_t*>(map);
                        e->dtm_map_start[side][m] = start;
                        e->dtm_map_count[side][m] = count;
                    }
                }
    }

    if (kind == TB_KIND_DTZ) {
        const std::uint8_t* map = c.p;
        for (int t = 0; t < slots; ++t) {
            std::uint8_t flags;
            std::uint16_t *starts, *counts;
            if (entry->has_pawns) {
                auto* e = reinterpret_cast<TbEntryPawns*>(entry);
                e->dtz_map = map;
                flags = e->dtz_flags[t];
                starts = e->dtz_map_start[t];
                counts = e->dtz_map_count[t];
            } else {
                auto* e = reinterpret_cast<TbEntryPieces*>(entry);
                e->dtz_map = map;
                flags = e->dtz_flags;
                starts = e->dtz_map_start;
                counts = e->dtz_map_count;
            }
            // A slot without a map keeps zero counts and takes no bytes in this section.
            for (int j = 0; j < 4; ++j) counts[j] = starts[j] = 0;
            if (!(flags & 2)) continue;
            // Flag 16: values of two bytes, from an even offset.
            const int width = flags & 16 ? 2 : 1;
            // One-byte blocks before this slot can end at an odd offset: counts of 3, 0, 0 and 0
            // take 4 + 1 + 1 + 1 = 7 bytes.
            if (width == 2) c.pad_even();
            for (int j = 0; j < 4; ++j)
                if (!c.map_block(map, width, &starts[j], &counts[j])) return false;
        }
        c.pad_even();
    }

    // All index tables come first, then all size tables, then all data. A single-value decoder has
    // three zero sizes and so takes no room of its own.
    for (int section = 0; section < 3; ++section)
        for (int t = 0; t < slots; ++t)
            for (int side = 0; side < sides; ++side) {
                TbPairsDecoder* d = tb_kind_slot(entry, kind, t, side)->decoder;
                if (section == 2) {
                    std::uint64_t at = std::uint64_t(c.p - view);
                    // Data starts on a multiple of 64 bytes from the start of the file: offset 130
                    // becomes 192, and 128 stays.
                    std::uint64_t aligned = (at + 63) & ~std::uint64_t(63);
                    if (aligned > size) return false;
                    c.p = view + aligned;
                }
                // With whole sections known to lie inside the file, tb_pairs_lookup only has to
                // check index and block numbers against their counts.
                if (!c.has(sizes[t][side][section])) return false;
                if (section == 0) d->index_table = c.p;
                else if (section == 1) d->size_table = c.p;
                else d->data = c.p;
                c.p += sizes[t][side][section];
            }

    if (kind == TB_KIND_DTM && entry->has_pawns) {
        auto* e = reinterpret_cast<TbEntryPawns*>(entry);
        // The slot check above accepts either colour order; this records which one the file uses.
        // Material that is the same for both sides counts as not swapped.
        e->dtm_colours_swapped = slot_material_key(&e->dtm[0][0], n) != entry->material_key;
    }
    return true;
}

}  // namespace

void tb_pairs_decoder_free(TbPairsDecoder* decoder) { std::free(decoder); }

// The cursor moves past the header only on success. The caller owns the result and releases it
// with tb_pairs_decoder_free.
TbPairsDecoder* tb_pairs_decoder_setup(const std::uint8_t** cursor, const std::uint8_t* end,
                                       std::uint64_t value_count, std::uint64_t* sizes, std::uint8_t* flags,
                                       int kind, bool* ok) {
    *ok = false;
    const std::uint8_t* h = *cursor;
    if (end - h < 2) return nullptr;
    *flags = h[0];
    sizes[0] = sizes[1] = sizes[2] = 0;
    // The top flag bit marks a table with the same value everywhere: the header is two bytes, and
    // index_bits 0 tells the lookup to return const_value.
    if (h[0] & 0x80) {
        if (kind == TB_KIND_WDL && h[1] > 4) return nullptr;
        auto* d = static_cast<TbPairsDecoder*>(std::calloc(1, sizeof(TbPairsDecoder)));
        if (!d) return nullptr;
        d->index_bits = 0;
        d->const_value[0] = kind == TB_KIND_WDL ? h[1] : 0;
        d->const_value[1] = 0;
        d->value_count = value_count;
        *cursor = h + 2;
        *ok = true;
        return d;
    }
    if (end - h < 12) return nullptr;
    int block_size_log2 = h[1], index_bits = h[2], extra_blocks = h[3];
    std::uint32_t real_blocks = tb_read_u32(h + 4);
    int max_length = h[8], min_length = h[9];
    // A length of 0 would make the lookup shift by 64 bits, and its refill scheme can hold codes
    // of at most 32 bits.
    if (min_length < 1 || max_length > 32 || min_length > max_length) return nullptr;
    // index_bits 0 is reserved for single-value decoders, and the lookup shifts by index_bits - 1.
    // The upper limit keeps its position within a span inside 32 signed bits.
    if (index_bits < 1 || index_bits > 31 || block_size_log2 > 24) return nullptr;
    int lengths = max_length - min_length + 1;
    if (std::uint64_t(end - h) < std::uint64_t(12 + 2 * lengths)) return nullptr;
    std::uint32_t n = tb_read_u16(h + 10 + 2 * lengths);
    // Fixed fields, one offset per code length, three bytes per symbol and a filler byte for an
    // odd count: 5 lengths and 7 symbols give 12 + 10 + 21 + 1 = 44.
    std::uint64_t header_size = 12 + 2 * std::uint64_t(lengths) + 3 * std::uint64_t(n) + (n & 1);
    if (n == 0 || std::uint64_t(end - h) < header_size) return nullptr;

    // The decoder, its base array and the symbol lengths share one allocation, so one free
    // releases them all. The 64-bit array comes first to stay aligned.
    std::size_t bytes = sizeof(TbPairsDecoder) + 8 * std::size_t(lengths) + n;
    auto* d = static_cast<TbPairsDecoder*>(std::calloc(1, bytes));
    if (!d) return nullptr;
    d->base = reinterpret_cast<std::uint64_t*>(d + 1);
    d->symbol_length = reinterpret_cast<std::uint8_t*>(d->base + lengths);
    d->block_size_log2 = std::uint8_t(block_size_log2);
    d->index_bits = std::uint8_t(index_bits);
    d->min_length = std::uint8_t(min_length);
    d->max_length = std::uint8_t(max_length);
    d->offset = h + 10;
    d->symbol_pattern = h + 12 + 2 * lengths;
    d->symbol_count = std::uint16_t(n);
    d->real_blocks = real_blocks;
    d->block_count = real_blocks + std::uint32_t(extra_blocks);
    d->value_count = value_count;
    // Rounded up, so a last partial span has its entry: 100 values with index_bits 6 give 163 >> 6
    // = 2.
    d->index_entries = (value_count + (std::uint64_t(1) << index_bits) - 1) >> index_bits;
    sizes[0] = 6 * d->index_entries;
    sizes[1] = 2 * std::uint64_t(d->block_count);
    // Extra blocks have an entry in the size table but no data.
    sizes[2] = std::uint64_t(real_blocks) << block_size_log2;

    auto* done = static_cast<std::uint8_t*>(std::calloc(n, 1));
    bool lengths_ok = done && tb_pair_symbol_length(d, done);
    std::free(done);
    if (!lengths_ok) {
        std::free(d);
        return nullptr;
    }

    // Longer codes have the smaller values. Each shorter length starts at half of what the next
    // longer one leaves off at. With lengths 1 and 2 and offsets 2 and 0, base becomes 1 and 0:
    // codes 00 and 01 are symbols 0 and 1, code 1 is symbol 2.
    d->base[lengths - 1] = 0;
    for (int i = lengths - 2; i >= 0; --i)
        d->base[i] = (d->base[i + 1] + tb_read_u16(d->offset + 2 * i) - tb_read_u16(d->offset + 2 * (i + 1))) / 2;
    // Moved to the top of 64 bits, so the lookup can compare its window directly. The longest
    // length keeps base 0, which ends the search for a code's length.
    for (int i = 0; i < lengths; ++i) d->base[i] <<= 64 - (min_length + i);

    *cursor = h + header_size;
    *ok = true;
    return d;
}

bool tb_pair_symbol_length(TbPairsDecoder* d, std::uint8_t* done) {
    // done: 0 untouched, 1 on the work stack, 2 finished. Iterative, so a
    // deep or cyclic symbol structure cannot exhaust the thread's stack.
    const int n = d->symbol_count;
    // A symbol is pushed only while untouched, so n places are enough.
    auto* stack = static_cast<std::uint16_t*>(std::malloc(sizeof(std::uint16_t) * std::size_t(n)));
    if (!stack) return false;
    bool ok = true;
    for (int s0 = 0; s0 < n && ok; ++s0) {
        if (done[s0] == 2) continue;
        int top = 0;
        stack[top++] = std::uint16_t(s0);
        done[s0] = 1;
        while (top > 0) {
            int s = stack[top - 1];
            const std::uint8_t* w = d->symbol_pattern + 3 * s;
            // Two 12-bit symbol numbers in three bytes: 0x34, 0x12, 0x05 give left 0x234 and right
            // 0x051.
            int left = w[0] | ((w[1] & 15) << 8);
            int right = (w[1] >> 4) | (w[2] << 4);
            // This marker means the symbol stands for a single value. Lengths are stored as the
            // number of values less one, hence 0.
            if (right == 0xFFF) {
                d->symbol_length[s] = 0;
                done[s] = 2;
                --top;
                continue;
            }
            if (left >= n || right >= n) { ok = false; break; }
            // An unfinished child goes on the stack first; the parent stays below it and is looked
            // at again when the child is done.
            int pending = done[left] != 2 ? left : done[right] != 2 ? right : -1;
            if (pending >= 0) {
                if (done[pending] == 1) { ok = false; break; }  // a cycle
                done[pending] = 1;
                stack[top++] = std::uint16_t(pending);
                continue;
            }
            // Two single values give 0 + 0 + 1 = 1, meaning two values. The sum has to fit the
            // byte it is stored in.
            int length = d->symbol_length[left] + d->symbol_length[right] + 1;
            if (length > 255) { ok = false; break; }
            d->symbol_length[s] = std::uint8_t(length);
            done[s] = 2;
            --top;
        }
    }
    std::free(stack);
    return ok;
}

const std::uint8_t* tb_pairs_lookup(const TbPairsDecoder* d, std::uint64_t index) {
    if (!d->index_bits) return d->const_value;
    if (index >= d->value_count) return nullptr;
    // Each index entry describes the middle of a span of 2^index_bits values, so lit starts as a
    // signed distance from there: index 100 with index_bits 6 uses entry 1 and 36 - 32 = 4.
    std::uint64_t main_entry = index >> d->index_bits;
    std::int32_t lit = std::int32_t(index & ((std::uint64_t(1) << d->index_bits) - 1)) -
                       (std::int32_t(1) << (d->index_bits - 1));
    const std::uint8_t* entry = d->index_table + 6 * main_entry;
    std::uint32_t block = tb_read_u32(entry);
    lit += tb_read_u16(entry + 4);
    if (block >= d->block_count) return nullptr;
    // The size table stores the number of values less one. At -3, stepping back into a block with
    // 99 stored gives place 97.
    while (lit < 0) {
        if (block == 0) return nullptr;
        --block;
        lit += tb_read_u16(d->size_table + 2 * block) + 1;
    }
    // The same walk forwards: place 100 after a block with 99 stored is place 0 of the next block.
    while (lit > tb_read_u16(d->size_table + 2 * block)) {
        lit -= tb_read_u16(d->size_table + 2 * block) + 1;
        if (++block >= d->block_count) return nullptr;
    }
    if (block >= d->real_blocks) return nullptr;

    const std::uint8_t* p = d->data + (std::uint64_t(block) << d->block_size_log2);
    const std::uint8_t* read_limit = p + (std::uint64_t(1) << d->block_size_log2) + 4;
    const std::uint8_t* end = d->view_end;
    // The window holds the next code at its top. Fewer than 32 of its bits are used up before each
    // decode, so at least 33 real bits remain, enough for the longest code.
    std::uint64_t code = read_be(p, 8, end);
    p += 8;
    int bits = 0;
    int sym;
    const int min_length = d->min_length;
    for (;;) {
        int l = min_length;
        while (code < d->base[l - min_length]) ++l;
        sym = offset_at(d, l) + int((code - d->base[l - min_length]) >> (64 - l));
        if (sym >= d->symbol_count) return nullptr;
        // The wanted value lies inside this symbol once lit is within its length; otherwise all
        // its values are skipped.
        if (lit <= d->symbol_length[sym]) break;
        lit -= d->symbol_length[sym] + 1;
        code <<= l;
        bits += l;
        if (bits >= 32) {
            bits -= 32;
            if (p > read_limit) return nullptr;  // the block holds fewer values than its size says
            // After 40 used bits the window has 24 left, so the 32 new ones go in shifted by 40 -
            // 32 = 8.
            code |= read_be(p, 4, end) << bits;
            p += 4;
        }
    }
    // Goes down the pairs to a single value: with lit 2 and a left half of two values, it takes
    // the right half with lit 0.
    while (d->symbol_length[sym]) {
        const std::uint8_t* w = d->symbol_pattern + 3 * sym;
        int left = w[0] | ((w[1] & 15) << 8);
        if (lit <= d->symbol_length[left]) {
            sym = left;
        } else {
            lit -= d->symbol_length[left] + 1;
            sym = (w[1] >> 4) | (w[2] << 4);
        }
    }
    return d->symbol_pattern + 3 * sym;
}

bool tb_table_load(TbEntry* entry, const char* name, int kind) {
    const char* extension = TB_EXTENSIONS[kind];
    FileHandle file = INVALID_FILE_HANDLE;
    // The first directory where the file opens wins; if that file turns out corrupted, later
    // directories are not tried.
    for (int i = 0; i < tb_directory_count && file == INVALID_FILE_HANDLE; ++i) {
        std::string path = std::string(tb_directories[i]) + "/" + name + extension;
        file = file_open_read(path.c_str());
    }
    if (file == INVALID_FILE_HANDLE) return false;
    std::uint64_t size = file_size(file);
    MappingHandle mapping = 0;
    const void* view = file_map(file, &mapping);
    if (!view) {
        // A worker may be here holding the tablebase lock: leave at once,
        // without running exit handlers that could wait on other threads.
        report_table_not_mapped(name, extension);
        fatal_exit();
    }
    file_close(file);
    const auto* bytes = static_cast<const std::uint8_t*>(view);
    // The order of the tests matters: the size guards the read of the magic, and the magic decides
    // whether the rest is parsed.
    bool ok = size >= 4 && tb_read_u32(bytes) == TB_MAGIC[kind] && parse_table(entry, kind, bytes, size);
    if (!ok) {
        // The decoders point into the view, so they go before it is unmapped.
        tb_free_kind_decoders(entry, kind);
        report_corrupted_table();
        file_unmap(view, mapping);
        return false;
    }
    // Set only after a successful parse, so a failed load leaves no pointer to an unmapped view
    // here.
    entry->mapped_base[kind] = bytes;
    entry->mapping[kind] = mapping;
    entry->mapped_size[kind] = size;
    return true;
}
