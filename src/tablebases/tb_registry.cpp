/*
 * Turns a directory list into a lookup from material key to table entry. A path change first
 * unloads and forgets the old tables, then generates the possible table names, looks for each
 * one's files, and gives a name an entry only if its WDL file is accepted. The entry is hashed
 * under its key and the colour-swapped key. No file is mapped here: the loaded flags, zero after
 * registration, tell the unload code what there is to release. The functions share the globals
 * below and take no lock, so a path change or unload must not overlap with a reader of the
 * entries.
 */
#include "tablebases/tb_registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "board/position.h"
#include "tablebases/tb_format.h"

const char* const TB_EXTENSIONS[3] = {".rtbw", ".rtbm", ".rtbz"};

TbHashSlot tb_hash[TB_HASH_SLOTS];
TbEntryPieces* tb_piece_entries = nullptr;
int tb_piece_entries_used = 0;
TbEntryPawns* tb_pawn_entries = nullptr;
int tb_pawn_entries_used = 0;
int tb_num_wdl = 0, tb_num_dtm = 0, tb_num_dtz = 0;
// Non-null after a successful scan, which is how tb_set_path knows there are old tables to drop.
// The tb_directories pointers point into this buffer.
char* tb_path_copy = nullptr;
char** tb_directories = nullptr;
int tb_directory_count = 0;
std::mutex tb_mutex;
// Largest number of men, kings included, among the registered tables; 0 when there are none.
int tb_max_pieces = 0;
int tb_max_pieces_dtm = 0;
bool tb_index_tables_ready = false;

namespace {

constexpr char LETTERS[5] = {'Q', 'R', 'B', 'N', 'P'};

// The tables of `own` men against `other` men besides the kings, each side's
// men in the order of LETTERS: calls visit(name) for each, in that order.
// With as many men on both sides the second side's never come before the
// first's, so that each table is named once. men[0 .. placed) are chosen.
template <typename Visit>
void enumerate_material(int own, int other, int* men, int placed, Visit& visit) {
    const int total = own + other;
    if (placed == total) {
        // Only equal splits can name a table twice. For one man each, men {0, 1} gives KQvKR,
        // while {1, 0} would be KRvKQ, the same table with colours exchanged, and is dropped.
        if (own == other && std::lexicographical_compare(men + own, men + total, men, men + own)) return;
        char name[16];
        char* p = name;
        *p++ = 'K';
        const int* theirs = men + own;
        for (const int* m = men; m != theirs; ++m) *p++ = LETTERS[*m];
        *p++ = 'v';
        *p++ = 'K';
        for (const int* m = theirs; m != men + total; ++m) *p++ = LETTERS[*m];
        *p = 0;
        visit(name);
        return;
    }
    // Each side starts at its previous man's letter, so its letters never go backwards: KQRvK is
    // produced, KRQvK is not. The index restarts at 0 where the second side begins.
    for (men[placed] = placed == 0 || placed == own ? 0 : men[placed - 1]; men[placed] < 5; ++men[placed])
        enumerate_material(own, other, men, placed + 1, visit);
}

// Calls visit(name) for every table name, in the scan's fixed order.
template <typename Visit>
void enumerate_table_names(Visit visit) {
    // Men besides the kings, for 3 to 7 men in total. These splits yield 650 pawnless names and
    // 861 with pawns, exactly the capacities of the two entry arrays, so another split needs
    // larger arrays.
    constexpr int SPLITS[][2] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {2, 2},
                                 {3, 1}, {4, 0}, {5, 0}, {4, 1}, {3, 2}};
    int men[5];
    for (const auto& split : SPLITS) enumerate_material(split[0], split[1], men, 0, visit);
}

int type_of_letter(char c) {
    switch (c) {
        case 'K': return KING;
        case 'Q': return QUEEN;
        case 'R': return ROOK;
        case 'B': return BISHOP;
        case 'N': return KNIGHT;
        case 'P': return PAWN;
        default: return 0;
    }
}

void hash_insert(std::uint64_t key, TbEntry* entry) {
    // The top 12 bits select one of the 4096 slots; collisions move to the next slot and wrap at
    // the end. The probe always finds a free slot, since 1511 entries with at most two keys each
    // fill 3022.
    int i = int(key >> 52);
    while (tb_hash[i].entry.load(std::memory_order_relaxed)) i = (i + 1) & (TB_HASH_SLOTS - 1);
    tb_hash[i].key.store(key, std::memory_order_relaxed);
    tb_hash[i].entry.store(entry, std::memory_order_relaxed);
}

// Array elements are reused by later scans, so every field must be cleared. A stale loaded flag
// would make tb_entry_unload release a view that is already gone.
void reset_head(TbEntry* e) {
    e->material_key = 0;
    for (int k = 0; k < 3; ++k) {
        e->mapped_base[k] = nullptr;
        e->mapping[k] = 0;
        e->mapped_size[k] = 0;
        e->loaded[k].store(0, std::memory_order_relaxed);
    }
    e->piece_count = e->symmetric = e->has_pawns = e->has_dtm = e->has_dtz = 0;
    e->kk_encoding = 0;
    e->pawn_count[0] = e->pawn_count[1] = 0;
    e->dtm_no_map = 0;
}

// Also serves a half-failed allocation, because free accepts null.
void free_directories() {
    std::free(tb_path_copy);
    std::free(tb_directories);
    tb_path_copy = nullptr;
    tb_directories = nullptr;
    tb_directory_count = 0;
}

}  // namespace

std::uint64_t tb_key_of_counts(const int* counts) {
    std::uint64_t key = 0;
    for (int code = 0; code < 16; ++code) key += std::uint64_t(counts[code]) * MATERIAL_KEY_INCREMENT[code];
    return key;
}

TbScanResult tb_set_path(const char* text) {
    TbScanResult scan;
    if (!tb_index_tables_ready) {
        tb_init_index_tables();
        tb_index_tables_ready = true;
    }
    // Unloading has to come before the used counts are reset below, since those counts are what
    // finds the entries holding mappings and decoders.
    if (tb_path_copy) {
        free_directories();
        for (int i = 0; i < tb_piece_entries_used; ++i) tb_entry_unload(&tb_piece_entries[i].head);
        for (int i = 0; i < tb_pawn_entries_used; ++i) tb_entry_unload(&tb_pawn_entries[i].head);
    }
    tb_max_pieces = tb_max_pieces_dtm = 0;
    tb_num_wdl = tb_num_dtm = tb_num_dtz = 0;
    tb_piece_entries_used = tb_pawn_entries_used = 0;
    for (auto& slot : tb_hash) {
        slot.key.store(0, std::memory_order_relaxed);
        slot.entry.store(nullptr, std::memory_order_relaxed);
    }
    if (!text || !*text || std::strcmp(text, "<empty>") == 0) return scan;
    tb_scan_directories(text, &scan);
    return scan;
}

void tb_scan_directories(const char* text, TbScanResult* scan) {
    scan->scanned = true;
    std::size_t length = std::strlen(text);
    tb_path_copy = static_cast<char*>(std::malloc(length + 1));
    // Each directory needs at least one character and a separator from the next, so length / 2 + 1
    // pointers suffice: "a;b;c" has length 5 and 3 directories.
    tb_directories = static_cast<char**>(std::malloc(sizeof(char*) * (length / 2 + 1)));
    if (!tb_path_copy || !tb_directories) {
        free_directories();
        scan->out_of_memory = true;
        return;
    }
    std::memcpy(tb_path_copy, text, length + 1);
    tb_directory_count = 0;
    for (std::size_t i = 0; i <= length; ++i)
        if (tb_path_copy[i] == ';') tb_path_copy[i] = 0;
    // A directory starts at a non-zero byte that is first or follows a zero, so empty parts as in
    // "a;;b" are skipped.
    for (std::size_t i = 0; i < length; ++i)
        if (tb_path_copy[i] && (i == 0 || !tb_path_copy[i - 1])) tb_directories[tb_directory_count++] = tb_path_copy + i;

    // Allocated by the first scan that gets this far and kept across path changes until
    // tb_shutdown.
    if (!tb_piece_entries) {
        tb_piece_entries = new (std::nothrow) TbEntryPieces[TB_MAX_PAWNLESS_ENTRIES]();
        tb_pawn_entries = new (std::nothrow) TbEntryPawns[TB_MAX_PAWN_ENTRIES]();
        if (!tb_piece_entries || !tb_pawn_entries) {
            delete[] tb_piece_entries;
            delete[] tb_pawn_entries;
            tb_piece_entries = nullptr;
            tb_pawn_entries = nullptr;
            free_directories();
            scan->out_of_memory = true;
            return;
        }
    }
    enumerate_table_names([scan](const char* name) {
        if (tb_file_present(name, ".rtbw", scan)) tb_entry_register(name, scan);
    });
    scan->wdl = tb_num_wdl;
    scan->dtm = tb_num_dtm;
    scan->dtz = tb_num_dtz;
}

// The first directory in which the file opens decides. If its size is wrong, the name is noted as
// incomplete and later directories are not tried. A size of 80 passes (80 % 64 = 16), 100 does not
// (36).
bool tb_file_present(const char* name, const char* extension, TbScanResult* scan) {
    for (int i = 0; i < tb_directory_count; ++i) {
        std::string path = std::string(tb_directories[i]) + "/" + name + extension;
        FileHandle file = file_open_read(path.c_str());
        if (file == INVALID_FILE_HANDLE) continue;
        std::uint64_t size = file_size(file);
        file_close(file);
        if (size % 64 == TB_COMPLETE_SIZE_MOD64) return true;
        scan->incomplete.push_back(std::string(name) + extension);
        return false;
    }
    return false;
}

void tb_entry_register(const char* name, TbScanResult* scan) {
    int counts[16] = {};
    int colour = WHITE, men = 0;
    for (const char* c = name; *c; ++c) {
        if (*c == 'v') {
            colour = BLACK;
            continue;
        }
        int type = type_of_letter(*c);
        if (!type) return;
        counts[make_piece(colour, type)]++;
        ++men;
    }
    int swapped[16] = {};
    // Flipping bit 3 of a piece code exchanges the colours, so swapped describes the same material
    // seen from the other side.
    for (int code = 0; code < 16; ++code) swapped[code ^ 8] = counts[code];
    std::uint64_t key = tb_key_of_counts(counts);
    std::uint64_t swapped_key = tb_key_of_counts(swapped);
    int white_pawns = counts[W_PAWN], black_pawns = counts[B_PAWN];

    TbEntry* entry;
    if (white_pawns + black_pawns > 0) {
        if (tb_pawn_entries_used >= TB_MAX_PAWN_ENTRIES) return;
        TbEntryPawns* e = &tb_pawn_entries[tb_pawn_entries_used++];
        reset_head(&e->head);
        std::memset(e->wdl, 0, sizeof e->wdl);
        std::memset(e->dtm, 0, sizeof e->dtm);
        std::memset(e->dtz, 0, sizeof e->dtz);
        e->dtm_map = nullptr;
        e->dtz_map = nullptr;
        e->dtm_colours_swapped = 0;
        entry = &e->head;
        entry->has_pawns = 1;
    } else {
        if (tb_piece_entries_used >= TB_MAX_PAWNLESS_ENTRIES) return;
        TbEntryPieces* e = &tb_piece_entries[tb_piece_entries_used++];
        reset_head(&e->head);
        std::memset(e->wdl, 0, sizeof e->wdl);
        std::memset(e->dtm, 0, sizeof e->dtm);
        std::memset(&e->dtz, 0, sizeof e->dtz);
        e->dtm_map = nullptr;
        e->dtz_map = nullptr;
        entry = &e->head;
        entry->has_pawns = 0;
    }
    entry->material_key = key;
    entry->symmetric = key == swapped_key;
    tb_num_wdl += 1;
    entry->piece_count = std::uint8_t(men);
    entry->has_dtm = tb_file_present(name, ".rtbm", scan);
    tb_num_dtm += entry->has_dtm;
    entry->has_dtz = tb_file_present(name, ".rtbz", scan);
    tb_num_dtz += entry->has_dtz;
    if (men > tb_max_pieces) tb_max_pieces = men;
    if (entry->has_dtm && men > tb_max_pieces_dtm) tb_max_pieces_dtm = men;
    if (entry->has_pawns) {
        // The leading colour is the one with fewer pawns, provided it has any: 2 white against 1
        // black gives {1, 2}, 0 against 1 gives {1, 0}, and 2 against 0 stays {2, 0}.
        bool exchange = black_pawns > 0 && (white_pawns > black_pawns || white_pawns == 0);
        entry->pawn_count[0] = std::uint8_t(exchange ? black_pawns : white_pawns);
        entry->pawn_count[1] = std::uint8_t(exchange ? white_pawns : black_pawns);
    } else {
        // Counts the piece codes present exactly once. The two kings always are, so a total of 2
        // means no other man is unique: KQQvK uses the king-pair encoding, KQvK (3 singles) does
        // not.
        int singles = 0;
        for (int code = 0; code < 16; ++code) singles += counts[code] == 1;
        entry->kk_encoding = singles == 2;
    }
    hash_insert(key, entry);
    // Both keys lead to one entry. For symmetric material such as KQvKQ they are equal, and a
    // second insertion would only waste a slot.
    if (!entry->symmetric) hash_insert(swapped_key, entry);
}

// Writes the men of colour first. A seven-man name takes exactly 8 characters with the 'v';
// letters beyond that are cut off. The 'v' and the terminator are not subject to the limit, so out
// needs room for 10 bytes.
void tb_material_name(const Position* position, char* out, int colour) {
    static const int TYPES[6] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
    char* p = out;
    for (int side = 0; side < 2; ++side) {
        int c = side == 0 ? colour : colour ^ 1;
        if (side == 1) *p++ = 'v';
        for (int type : TYPES) {
            int count = popcount(pieces_of(position, c, type));
            for (int i = 0; i < count && p < out + 8; ++i) *p++ = PIECE_LETTERS[type];
        }
    }
    *p = 0;
}

// Releases only the kinds marked loaded, so repeated calls are harmless. The entry stays
// registered, and the cleared flag marks the kind as not loaded.
void tb_entry_unload(TbEntry* entry) {
    for (int kind = 0; kind < 3; ++kind) {
        if (!entry->loaded[kind].load(std::memory_order_relaxed)) continue;
        file_unmap(entry->mapped_base[kind], entry->mapping[kind]);
        entry->mapped_base[kind] = nullptr;
        entry->mapping[kind] = 0;
        entry->mapped_size[kind] = 0;
        tb_free_kind_decoders(entry, kind);
        entry->loaded[kind].store(0, std::memory_order_relaxed);
    }
}

// Unlike tb_set_path, keeps the entries, hash and directory list.
void tb_unload_all() {
    for (int i = 0; i < tb_piece_entries_used; ++i) tb_entry_unload(&tb_piece_entries[i].head);
    for (int i = 0; i < tb_pawn_entries_used; ++i) tb_entry_unload(&tb_pawn_entries[i].head);
}

void tb_shutdown() {
    // Must precede the deletes: it unloads through the arrays and empties the hash, whose slots
    // point into them. The null pointers afterwards let a later scan allocate again.
    tb_set_path("");
    delete[] tb_piece_entries;
    delete[] tb_pawn_entries;
    tb_piece_entries = nullptr;
    tb_pawn_entries = nullptr;
}
