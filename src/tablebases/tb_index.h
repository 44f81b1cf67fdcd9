// Position index of the endgame table files: symmetry reduction and
// numbering of the men's squares group by group.
#pragma once

#include <cstdint>

struct TbPairsDecoder;
struct TbEntry;

enum : int {
    TB_ENC_PIECES = 0,  // pawnless tables
    TB_ENC_FILE = 1,    // WDL and DTZ tables with pawns: one slot per file a..d
    TB_ENC_RANK = 2,    // DTM tables with pawns: one slot per rank 2..7
};

// Returned by the index functions for a placement that the tables cannot
// encode (adjacent kings in the king-pair numbering, pawns on the first or
// last rank). Never a valid index: lookups reject it.
constexpr std::uint64_t TB_INDEX_INVALID = ~std::uint64_t(0);

struct TbIndexSlot {
    TbPairsDecoder* decoder;
    std::uint64_t factor[7];
    std::uint8_t piece[7];
    std::uint8_t group_size[7];
};

extern std::uint64_t tb_binomial[7][64];
extern std::uint64_t tb_pawn_index_by_file[6][24];
extern std::uint64_t tb_pawn_factor_by_file[6][4];
extern std::uint64_t tb_pawn_index_by_rank[6][24];
extern std::uint64_t tb_pawn_factor_by_rank[6][6];

extern const std::uint8_t (&TB_PAWN_TWIST_FILE)[64];
extern const std::uint8_t (&TB_PAWN_TWIST_RANK)[64];
extern const std::uint8_t (&TB_LEAD_PAWN_INDEX_FILE)[64];
extern const std::uint8_t (&TB_LEAD_PAWN_INDEX_RANK)[64];
extern const std::uint8_t (&TB_FILE_FOLD)[8];
extern const std::uint8_t (&TB_TRIANGLE)[64];
extern const std::uint8_t (&TB_DIAGONAL)[64];
extern const std::uint8_t (&TB_LOWER)[64];
extern const std::int8_t (&TB_OFF_DIAGONAL)[64];
extern const std::uint8_t (&TB_FLIP_DIAGONAL)[64];
extern const std::int16_t (&TB_KK_INDEX)[10][64];

void tb_init_index_tables();

// Fills piece, group_size and factor of one slot from its header bytes.
// Returns the number of index values, or 0 when the header does not describe
// a consistent group structure for the entry's material.
std::uint64_t tb_setup_index_slot(TbIndexSlot* slot, const TbEntry* entry, const std::uint8_t* header,
                                  int shift, int t, int encoding);

// The squares are reordered and mirrored in place. TB_INDEX_INVALID for a
// placement outside the encoding.
std::uint64_t tb_index_no_pawns(int* squares, const TbIndexSlot* slot, const TbEntry* entry);
std::uint64_t tb_index_pawns_by_file(int* squares, const TbIndexSlot* slot, const TbEntry* entry);
std::uint64_t tb_index_pawns_by_rank(int* squares, const TbIndexSlot* slot, const TbEntry* entry);
