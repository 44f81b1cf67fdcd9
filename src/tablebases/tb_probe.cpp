// Reading one stored value of the position's own table.
#include "board/position.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_format.h"

// Indexed by wdl + 2, this picks which of the four sub-maps of a DTZ table holds the value: wdl -2
// reads class 1 and wdl 1 reads class 2, while a draw shares class 0 with a win.
const int TB_DTZ_MAP_CLASS[5] = {1, 3, 0, 2, 0};
// Also indexed by wdl + 2: the bit in the table's flags that says the values are already in plies.
// Wdl -1, 0 and 1 have no bit, so their values are always doubled.
const std::uint8_t TB_DTZ_PLY_FLAG[5] = {8, 0, 0, 0, 4};

namespace {

// Walks the open-addressed table from the slot given by the key's top 12 bits until a zero key
// marks a slot never filled. A slot whose table failed to load keeps its key, so the walk stops
// there and returns null.
TbEntry* find_entry(std::uint64_t key, TbHashSlot** found) {
    int i = int(key >> 52);
    for (;;) {
        std::uint64_t k = tb_hash[i].key.load(std::memory_order_relaxed);
        if (k == key) {
            *found = &tb_hash[i];
            return tb_hash[i].entry.load(std::memory_order_relaxed);
        }
        if (k == 0) return nullptr;
        i = (i + 1) & (TB_HASH_SLOTS - 1);
    }
}

bool ensure_loaded(const Position* pos, TbEntry* entry, TbHashSlot* hash_slot, int kind) {
    if (entry->loaded[kind].load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(tb_mutex);
    if (entry->loaded[kind].load(std::memory_order_acquire)) return true;
    char name[16];
    // The file is named with the entry's own white side first. When the keys differ the position
    // has the colours exchanged, so black's men are written first: a black queen against a bare
    // king still gives KQvK.
    int colour = pos->current_record->material_key != entry->material_key ? BLACK : WHITE;
    tb_material_name(pos, name, colour);
    if (tb_table_load(entry, name, kind)) {
        // The release store pairs with the acquire loads above: a thread that reads 1 also sees
        // everything tb_table_load wrote.
        entry->loaded[kind].store(1, std::memory_order_release);
        return true;
    }
    // Later lookups of this key then return null for every kind, so a bad file is not opened again
    // on each probe.
    hash_slot->entry.store(nullptr, std::memory_order_relaxed);
    return false;
}

// Entry of the position's material with the given kind loaded, or null.
TbEntry* loaded_entry(const Position* pos, int kind) {
    TbHashSlot* hash_slot = nullptr;
    TbEntry* entry = find_entry(pos->current_record->material_key, &hash_slot);
    if (!entry) return nullptr;
    // Asking for a kind that was not found at registration must stop here; a failed load would
    // clear the slot and take the WDL table away with it.
    if (kind == TB_KIND_DTZ && !entry->has_dtz) return nullptr;
    if (kind == TB_KIND_DTM && !entry->has_dtm) return nullptr;
    if (!ensure_loaded(pos, entry, hash_slot, kind)) return nullptr;
    return entry;
}

struct Orientation {
    int flip;   // exchange the position's colours to reach the table's
    int side;   // slot side: 1 = the table's black to move
};

Orientation orientation_of(const Position* pos, const TbEntry* entry) {
    // Equal material on both sides needs only one side slot, so the side to move is always
    // presented as the table's white.
    if (entry->symmetric) return {pos->side_to_move == BLACK, 0};
    int flip = pos->current_record->material_key != entry->material_key;
    // With KQvK stored and a black queen on the board, flip is 1; black to move then gives side 1
    // ^ 1 = 0, the table's white.
    return {flip, pos->side_to_move ^ flip};
}

// Lists the squares of the men of piece list positions from..n-1 of the
// slot; returns the number of squares written, or -1 when the material does
// not fit the list.
int list_squares(const Position* pos, const std::uint8_t* piece, int from, int n, int flip, int mirror,
                 int* squares) {
    int i = from;
    // Each pass lists all men of one piece code and skips that many positions, so equal codes must
    // be adjacent in the slot's list. A code with no man on the board has to fail, or i would
    // never advance.
    while (i < n) {
        int g = piece[i];
        Bitboard b = pieces_of(pos, piece_colour(g) ^ flip, piece_type(g));
        int listed = 0;
        while (b) {
            if (i + listed >= n) return -1;
            squares[i + listed] = lowest_square(b) ^ mirror;
            b &= b - 1;
            ++listed;
        }
        if (!listed) return -1;
        i += listed;
    }
    return i;
}

// For tables with pawns: lists the leading pawns at squares[0..] and puts
// the leading one first. Returns their number, or -1.
int list_leading_pawns(const Position* pos, int lead_code, int flip, const std::uint8_t* lead_index, int* squares) {
    Bitboard b = pieces_of(pos, piece_colour(lead_code) ^ flip, piece_type(lead_code));
    int count = 0, mirror = flip ? 56 : 0;
    while (b && count < 7) {
        squares[count++] = lowest_square(b) ^ mirror;
        b &= b - 1;
    }
    if (!count) return -1;
    for (int i = 0; i < count; ++i)
        if (squares[i] < 8 || squares[i] >= 56) return -1;
    // One pass of swaps leaves the pawn with the smallest lead_index in squares[0]; the callers
    // pick the file or rank slot from that square.
    for (int i = 1; i < count; ++i)
        if (lead_index[squares[i]] < lead_index[squares[0]]) {
            int x = squares[0];
            squares[0] = squares[i];
            squares[i] = x;
        }
    return count;
}

// Decoded 12-bit value (DTM, DTZ) or WDL byte of the position in one slot.
const std::uint8_t* lookup(const Position* pos, const TbEntry* entry, const TbIndexSlot* slot, int listed_from,
                           int flip, int* squares, int encoding) {
    if (!slot->decoder) return nullptr;  // the file does not hold this side to move
    int n = entry->piece_count;
    // Pawns move in one direction, so a colour exchange must also turn the ranks (square 8 becomes
    // 48). list_leading_pawns mirrors the leading pawns the same way, and both parts of squares
    // have to agree.
    int mirror = entry->has_pawns && flip ? 56 : 0;
    if (list_squares(pos, slot->piece, listed_from, n, flip, mirror, squares) != n) return nullptr;
    std::uint64_t index = encoding == TB_ENC_PIECES ? tb_index_no_pawns(squares, slot, entry)
                          : encoding == TB_ENC_FILE ? tb_index_pawns_by_file(squares, slot, entry)
                                                    : tb_index_pawns_by_rank(squares, slot, entry);
    if (index == TB_INDEX_INVALID) return nullptr;
    return tb_pairs_lookup(slot->decoder, index);
}

}  // namespace

int tb_table_probe_wdl(Position* pos, int* success) {
    if (pos->current_record->material_key == 2) return 0;
    TbEntry* entry = loaded_entry(pos, TB_KIND_WDL);
    const std::uint8_t* r = nullptr;
    if (entry) {
        Orientation o = orientation_of(pos, entry);
        int squares[7];
        if (!entry->has_pawns) {
            r = lookup(pos, entry, &reinterpret_cast<TbEntryPieces*>(entry)->wdl[o.side], 0, o.flip, squares,
                       TB_ENC_PIECES);
        } else {
            auto* e = reinterpret_cast<TbEntryPawns*>(entry);
            int lead = list_leading_pawns(pos, e->wdl[0][0].piece[0], o.flip, TB_LEAD_PAWN_INDEX_FILE, squares);
            if (lead > 0)
                r = lookup(pos, entry, &e->wdl[o.side][TB_FILE_FOLD[squares[0] & 7]], lead, o.flip, squares,
                           TB_ENC_FILE);
        }
    }
    // Only bytes 0 to 4 are results; they map to -2 to 2, so 3 is returned as 1.
    if (!r || r[0] > 4) {
        *success = TB_STATUS_FAILED;
        return 0;
    }
    return r[0] - 2;
}

int tb_table_probe_dtz(Position* pos, int wdl, int* success) {
    TbEntry* entry = loaded_entry(pos, TB_KIND_DTZ);
    if (!entry || wdl < -2 || wdl > 2) {
        *success = TB_STATUS_FAILED;
        return 0;
    }
    Orientation o = orientation_of(pos, entry);
    int squares[7];
    std::uint8_t flags;
    const TbIndexSlot* slot;
    const std::uint8_t* map;
    const std::uint16_t *map_start, *map_count;
    int lead = 0;
    if (!entry->has_pawns) {
        auto* e = reinterpret_cast<TbEntryPieces*>(entry);
        flags = e->dtz_flags;
        slot = &e->dtz;
        map = e->dtz_map;
        map_start = e->dtz_map_start;
        map_count = e->dtz_map_count;
    } else {
        auto* e = reinterpret_cast<TbEntryPawns*>(entry);
        lead = list_leading_pawns(pos, e->dtz[0].piece[0], o.flip, TB_LEAD_PAWN_INDEX_FILE, squares);
        if (lead <= 0) {
            *success = TB_STATUS_FAILED;
            return 0;
        }
        int t = TB_FILE_FOLD[squares[0] & 7];
        flags = e->dtz_flags[t];
        slot = &e->dtz[t];
        map = e->dtz_map;
        map_start = e->dtz_map_start[t];
        map_count = e->dtz_map_count[t];
    }
    // A DTZ table holds one side to move, named by bit 0 of the flags. Symmetric material skips
    // the test because its two sides are the same.
    if (!entry->symmetric && (flags & 1) != o.side) {
        *success = TB_STATUS_OTHER_SIDE;
        return 0;
    }
    const std::uint8_t* r =
        lookup(pos, entry, slot, lead, o.flip, squares, entry->has_pawns ? TB_ENC_FILE : TB_ENC_PIECES);
    if (!r) {
        *success = TB_STATUS_FAILED;
        return 0;
    }
    // The value has 12 bits: bytes 44 and 1 give 44 + 256 = 300.
    int v = r[0] + 256 * (r[1] & 15);
    if (flags & 2) {
        int m = TB_DTZ_MAP_CLASS[wdl + 2];
        if (v >= map_count[m]) {
            *success = TB_STATUS_FAILED;
            return 0;
        }
        // Map starts count entries, not bytes, so with 16-bit entries the sum is doubled.
        v = flags & 16 ? tb_read_u16(map + 2 * (std::size_t(map_start[m]) + v)) : map[map_start[m] + v];
    }
    if ((flags & TB_DTZ_PLY_FLAG[wdl + 2]) && !(wdl & 1)) return v;
    return 2 * v;
}

std::uint16_t tb_table_probe_dtm(Position* pos, int* success) {
    TbEntry* entry = loaded_entry(pos, TB_KIND_DTM);
    if (!entry) {
        *success = TB_STATUS_FAILED;
        return 0;
    }
    Orientation o = orientation_of(pos, entry);
    int squares[7];
    const std::uint8_t* r = nullptr;
    const std::uint16_t* map;
    std::uint16_t start = 0, count = 0;
    if (!entry->has_pawns) {
        auto* e = reinterpret_cast<TbEntryPieces*>(entry);
        r = lookup(pos, entry, &e->dtm[o.side], 0, o.flip, squares, TB_ENC_PIECES);
        map = e->dtm_map;
        start = e->dtm_map_start[o.side][0];
        count = e->dtm_map_count[o.side][0];
    } else {
        auto* e = reinterpret_cast<TbEntryPawns*>(entry);
        // This has to happen before the pawns are listed, because flip decides both whose pawns
        // lead and how they are mirrored.
        if (!entry->symmetric && e->dtm_colours_swapped) {
            o.flip ^= 1;
            o.side ^= 1;
        }
        int lead = list_leading_pawns(pos, e->dtm[0][0].piece[0], o.flip, TB_LEAD_PAWN_INDEX_RANK, squares);
        map = e->dtm_map;
        if (lead > 0) {
            // Leading pawns stand on squares 8 to 55, so t is 0 to 5; square 28 gives 3 - 1 = 2.
            int t = (squares[0] >> 3) - 1;
            r = lookup(pos, entry, &e->dtm[o.side][t], lead, o.flip, squares, TB_ENC_RANK);
            start = e->dtm_map_start[t][o.side][0];
            count = e->dtm_map_count[t][o.side][0];
        }
    }
    if (!r) {
        *success = TB_STATUS_FAILED;
        return 0;
    }
    int v = r[0] + 256 * (r[1] & 15);
    if (entry->dtm_no_map) return std::uint16_t(v);
    if (v >= count) {
        *success = TB_STATUS_FAILED;
        return 0;
    }
    return tb_read_u16(map + start + v);
}
