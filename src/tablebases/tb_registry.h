// Registry of the endgame tables found on the SyzygyPath directories:
// entries by material, the key hash, the directory list and the counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "system/files.h"
#include "tablebases/tb_index.h"

struct Position;

enum : int { TB_KIND_WDL = 0, TB_KIND_DTM = 1, TB_KIND_DTZ = 2 };

constexpr int TB_HASH_SLOTS = 4096;
constexpr int TB_MAX_PAWNLESS_ENTRIES = 650;
constexpr int TB_MAX_PAWN_ENTRIES = 861;
constexpr std::uint64_t TB_COMPLETE_SIZE_MOD64 = 16;

extern const char* const TB_EXTENSIONS[3];

struct TbEntry {
    std::uint64_t material_key;
    const std::uint8_t* mapped_base[3];
    MappingHandle mapping[3];
    std::uint64_t mapped_size[3];    // length of each kind's view (bounds of every read)
    std::atomic<std::uint8_t> loaded[3];
    std::uint8_t piece_count;
    std::uint8_t symmetric;
    std::uint8_t has_pawns;
    std::uint8_t has_dtm;
    std::uint8_t has_dtz;
    std::uint8_t kk_encoding;        // pawnless entries
    std::uint8_t pawn_count[2];      // pawn entries: leading colour first
    std::uint8_t dtm_no_map;
};

struct TbEntryPieces {
    TbEntry head;
    TbIndexSlot wdl[2];
    TbIndexSlot dtm[2];
    TbIndexSlot dtz;
    const std::uint16_t* dtm_map;            // unaligned view data: read with tb_read_u16
    std::uint16_t dtm_map_start[2][2];
    std::uint16_t dtm_map_count[2][2];
    const std::uint8_t* dtz_map;
    std::uint16_t dtz_map_start[4];
    std::uint16_t dtz_map_count[4];
    std::uint8_t dtz_flags;
};

struct TbEntryPawns {
    TbEntry head;
    TbIndexSlot wdl[2][4];
    TbIndexSlot dtm[2][6];
    TbIndexSlot dtz[4];
    const std::uint16_t* dtm_map;
    std::uint16_t dtm_map_start[6][2][2];
    std::uint16_t dtm_map_count[6][2][2];
    const std::uint8_t* dtz_map;
    std::uint16_t dtz_map_start[4][4];
    std::uint16_t dtz_map_count[4][4];
    std::uint8_t dtz_flags[4];
    std::uint8_t dtm_colours_swapped;
};

struct TbHashSlot {
    std::atomic<std::uint64_t> key;
    std::atomic<TbEntry*> entry;   // null: free, or the table failed to load
};

extern TbHashSlot tb_hash[TB_HASH_SLOTS];
extern TbEntryPieces* tb_piece_entries;
extern int tb_piece_entries_used;
extern TbEntryPawns* tb_pawn_entries;
extern int tb_pawn_entries_used;
extern int tb_num_wdl, tb_num_dtm, tb_num_dtz;
extern char* tb_path_copy;
extern char** tb_directories;
extern int tb_directory_count;
extern std::mutex tb_mutex;
extern int tb_max_pieces;
extern int tb_max_pieces_dtm;
extern bool tb_index_tables_ready;

// What a scan of the SyzygyPath directories found.
struct TbScanResult {
    bool scanned = false;        // false for an empty path: nothing was looked for
    bool out_of_memory = false;  // the registry found no room: the tables are unusable
    int wdl = 0, dtm = 0, dtz = 0;
    // Files whose size is not that of a complete table ("KQvK.rtbw"), in
    // the order the scan met them; they are left out.
    std::vector<std::string> incomplete;
};

// Drops every table and registers those of the directories in text
// (separated by ';'; empty or "<empty>" for none).
TbScanResult tb_set_path(const char* text);
void tb_scan_directories(const char* text, TbScanResult* scan);
bool tb_file_present(const char* name, const char* extension, TbScanResult* scan);
void tb_entry_register(const char* name, TbScanResult* scan);
void tb_material_name(const Position* position, char* out, int colour);
void tb_entry_unload(TbEntry* entry);
void tb_unload_all();
void tb_shutdown();

// Material key of a material given as men per piece code (16 codes).
std::uint64_t tb_key_of_counts(const int* counts);
