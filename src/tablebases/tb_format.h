// Table files: loading (map, check, walk the sections) and the pair decoder
// that turns a position index into its stored value.
#pragma once

#include <cstdint>
#include <cstring>

struct TbEntry;

constexpr std::uint32_t WDL_MAGIC = 0x5D23E871;
constexpr std::uint32_t DTM_MAGIC = 0x88AC504B;
constexpr std::uint32_t DTZ_MAGIC = 0xA50C66D7;
extern const std::uint32_t TB_MAGIC[3];

struct TbPairsDecoder {
    const std::uint8_t* index_table;
    const std::uint8_t* size_table;     // 16-bit little-endian values, one per block
    const std::uint8_t* data;
    const std::uint8_t* offset;         // 16-bit offsets of the header, one per code length
    std::uint8_t* symbol_length;
    const std::uint8_t* symbol_pattern;
    std::uint8_t block_size_log2;
    std::uint8_t index_bits;            // 0: single-value decoder
    std::uint8_t min_length;
    std::uint8_t const_value[2];
    std::uint8_t max_length;
    std::uint16_t symbol_count;
    std::uint32_t block_count;          // real blocks plus extra blocks (entries of size_table)
    std::uint32_t real_blocks;
    std::uint64_t value_count;          // index values this decoder answers
    std::uint64_t index_entries;
    const std::uint8_t* view_end;       // end of the mapped file
    std::uint64_t* base;                // one per code length, left-aligned first codes
};

inline std::uint16_t tb_read_u16(const void* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::uint32_t tb_read_u32(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool tb_table_load(TbEntry* entry, const char* name, int kind);

// Parses the pair header at *cursor (bounded by end); null with *ok false when
// the header does not fit the file or is inconsistent.
TbPairsDecoder* tb_pairs_decoder_setup(const std::uint8_t** cursor, const std::uint8_t* end,
                                       std::uint64_t value_count, std::uint64_t* sizes, std::uint8_t* flags,
                                       int kind, bool* ok);

// Fills the symbol lengths; false for a symbol reference outside the table,
// a cycle, or an expansion longer than 256 values.
bool tb_pair_symbol_length(TbPairsDecoder* decoder, std::uint8_t* done);

// The 3-byte record (or const_value) holding the value of the index; null
// when the index or the compressed data leads outside the table.
const std::uint8_t* tb_pairs_lookup(const TbPairsDecoder* decoder, std::uint64_t index);

void tb_pairs_decoder_free(TbPairsDecoder* decoder);

// The index slot of one kind, slot number t (file or rank of the leading
// pawn; 0 for pawnless tables) and side; DTZ has side 0 only.
struct TbIndexSlot;
TbIndexSlot* tb_kind_slot(TbEntry* entry, int kind, int t, int side);
int tb_kind_slot_count(const TbEntry* entry, int kind);
void tb_free_kind_decoders(TbEntry* entry, int kind);
