// Temporary bodies until the board core lands.
#include <cstring>

#include "board/position.h"

// Static storage starts zeroed and the fill functions below are empty, so every mask lookup yields
// an empty set and every distance is 0.
Bitboard square_mask[64];
Bitboard rank_mask[8];
Bitboard file_mask[8];
Bitboard ranks_ahead_mask[2][8];
Bitboard file_ahead_mask[2][64];
Bitboard pawn_attack_zone[2][64];
Bitboard passed_pawn_zone[2][64];
std::uint8_t king_distance[64][64];
Bitboard distance_ring_mask[64][8];
Bitboard pawn_attack_mask[2][64];
Bitboard empty_board_attacks[7][64];
Bitboard line_mask[64][64];
Bitboard path_mask[64][64];
#if defined(KORVEL_SLIDERS_PEXT)
SliderPext rook_pext;
SliderPext bishop_pext;
std::uint16_t rook_pext_entries[ROOK_PEXT_ENTRIES];
std::uint16_t bishop_pext_entries[BISHOP_PEXT_ENTRIES];
void init_bitboard_tables() {}
#else
SliderMagicLookup rook_magic_lookup;
SliderMagicLookup bishop_magic_lookup;
Bitboard slider_attack_table[1];
#if defined(KORVEL_BUILD_SSE41)
std::uint8_t popcount16_table[65536];
void init_bitboard_tables_sse41() {}
#else
void init_bitboard_tables_avx2() {}
#endif
#endif
void init_board_tables_for_build() {}
// Agrees with the zeroed tables: no square is ever attacked.
Bitboard sliding_attacks(int, int, Bitboard) { return 0; }
Bitboard slider_relevance_mask(int, int) { return 0; }

std::int32_t piece_value[2][16];
PackedScore psq_table[16][64];
std::uint32_t npm_increment[16];
const PackedScore PAWN_SQUARE_BONUS[64] = {};
const PackedScore PIECE_SQUARE_BONUS[7][8][4] = {};
void init_piece_square_scores() {}

ZobristKeys zobrist;
std::uint64_t cuckoo_keys[CUCKOO_SLOTS];
std::uint16_t cuckoo_moves[CUCKOO_SLOTS];
void init_zobrist_keys() {}

const std::uint64_t MATERIAL_KEY_INCREMENT[16] = {};
// Copies only the leading PLY_RECORD_HEAD_BYTES, so fields beyond that point keep what dst already
// held. The two records must not overlap.
void copy_record_head(PlyRecord* dst, const PlyRecord* src) { std::memcpy(dst, src, PLY_RECORD_HEAD_BYTES); }
void set_position(Position*, const char*, int) {}
// Writes just the terminator, so out needs room for at least one character.
void position_to_fen(const Position*, char* out) { out[0] = 0; }
bool fen_is_valid(const char*, int, const char**) { return false; }
// The output set is written as well as the result, so a caller never reads an uninitialised p; p
// must not be null.
Bitboard line_blockers(const Position*, Bitboard, int, Bitboard* p) { *p = 0; return 0; }
void refresh_check_info(Position*) {}

// A generator returns the end of the list it wrote. Handing back the start means no moves, and a
// loop from list to end runs zero times.
ScoredMove* generate_capture_moves(const Position*, ScoredMove* l) { return l; }
ScoredMove* generate_quiet_moves(const Position*, ScoredMove* l) { return l; }
ScoredMove* generate_evasion_moves(const Position*, ScoredMove* l) { return l; }
ScoredMove* generate_quiet_check_moves(const Position*, ScoredMove* l) { return l; }
ScoredMove* generate_non_evasion_moves(const Position*, ScoredMove* l) { return l; }
ScoredMove* generate_legal_moves(const Position*, ScoredMove* l) { return l; }

bool move_is_pseudo_legal(const Position*, Move) { return false; }
bool move_is_legal(const Position*, Move) { return false; }
bool move_gives_check(const Position*, const PlyRecord*, Move) { return false; }

// Only the record pointer moves, so a make and unmake pair leaves it where it began.
void make_move(Position* pos, Move, bool) { pos->current_record++; }
void unmake_move(Position* pos, Move) { pos->current_record--; }
void make_null_move(Position* pos) { pos->current_record++; pos->side_to_move ^= 1; }

// Treats every exchange as worth exactly zero: a threshold of 0 or less is met, 1 is not.
bool see_at_least(const Position*, Move, int t) { return t <= 0; }
bool draw_by_rule(Position*) { return false; }
bool repetition_reachable(const Position*, int) { return false; }

std::uint64_t perft_root_report(Position*, int) { return 0; }
std::uint64_t perft_count(Position*, int) { return 0; }
std::uint64_t perft_command(const Position*, int) { return 0; }
void print_position(Position*) {}

// Returns the caller's own buffer, which lets the call be used directly as a string argument.
char* format_score(char* b, int) { b[0] = 0; return b; }
char* format_square(char* b, int) { b[0] = 0; return b; }
// The result is a string literal, not the buffer passed in, so callers must use the return value
// and must not write to it.
const char* format_move(char*, Move, bool) { return "(none)"; }
Move parse_move(const Position*, char*) { return 0; }
void position_command_on(Position*, PlyRecord*, ScoredMove*, char*, int) {}
