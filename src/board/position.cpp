#include "board/position.h"

#include "board/game_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

const std::uint64_t MATERIAL_KEY_INCREMENT[16] = {
    0,
    0x5CED000000000101ULL,  // white pawn
    0xE173000000001001ULL,  // white knight
    0xD64D000000010001ULL,  // white bishop
    0xAB88000000100001ULL,  // white rook
    0x680B000001000001ULL,  // white queen
    0x0000000000000001ULL,  // white king
    0,
    0,
    0xF219000010000001ULL,  // black pawn
    0xBB14000100000001ULL,  // black knight
    0x58DF001000000001ULL,  // black bishop
    0xA15F010000000001ULL,  // black rook
    0x7C94100000000001ULL,  // black queen
    0x0000000000000001ULL,  // black king
    0,
};

void copy_record_head(PlyRecord* dst, const PlyRecord* src) { std::memcpy(dst, src, PLY_RECORD_HEAD_BYTES); }

void mark_root_repetitions(Position* pos) {
    PlyRecord* cur = pos->current_record;
    int e = cur->reversible_plies;
    std::uint64_t root_key = cur->position_key;
    for (int j = 0; j <= e; ++j) {
        PlyRecord* rec = cur - j;
        if (j + 4 > e) {
            rec->position_key = 0;
            continue;
        }
        if (earlier_occurrences(rec, e - j, 1) != 0)
            pos->history_has_repetition = 1;
        else
            rec->position_key = 0;
    }
    pos->root_key_flip = cur->position_key ^ root_key;
    cur->position_key = root_key;
}

Bitboard line_blockers(const Position* pos, Bitboard sliders, int s, Bitboard* pinners) {
    Bitboard blockers = 0;
    *pinners = 0;
    Bitboard snipers = sliders & (((pos->by_type[ROOK] | pos->by_type[QUEEN]) & empty_board_attacks[ROOK][s]) |
                                  ((pos->by_type[BISHOP] | pos->by_type[QUEEN]) & empty_board_attacks[BISHOP][s]));
    Bitboard occupancy = pos->by_type[0] ^ snipers;
    Bitboard own = pos->by_colour[piece_colour(pos->board[s])];
    while (snipers) {
        int sniper = pop_lowest_square(snipers);
        Bitboard between = path_mask[s][sniper] & occupancy;
        if (between && !more_than_one(between)) {
            blockers |= between;
            if (between & own) *pinners |= square_mask[sniper];
        }
    }
    return blockers;
}

void refresh_check_info(Position* pos) {
    PlyRecord* r = pos->current_record;
    int us = pos->side_to_move, them = us ^ 1;
    int wk = king_square_of(pos, WHITE), bk = king_square_of(pos, BLACK);
    if (wk == NO_SQUARE || bk == NO_SQUARE) {  // only for texts that failed validation
        std::memset(r->king_blockers, 0, sizeof r->king_blockers);
        std::memset(r->pinners, 0, sizeof r->pinners);
        std::memset(r->checking_squares, 0, sizeof r->checking_squares);
        r->enemy_king_square = SQ_A1;
        return;
    }
    r->king_blockers[WHITE] = line_blockers(pos, pos->by_colour[BLACK], wk, &r->pinners[WHITE]);
    r->king_blockers[BLACK] = line_blockers(pos, pos->by_colour[WHITE], bk, &r->pinners[BLACK]);
    int ek = them == WHITE ? wk : bk;
    r->enemy_king_square = std::uint32_t(ek);
    Bitboard occ = pos->by_type[0];
    r->checking_squares[0] = 0;
    r->checking_squares[PAWN] = pawn_attack_mask[them][ek];
    r->checking_squares[KNIGHT] = empty_board_attacks[KNIGHT][ek];
    r->checking_squares[BISHOP] = bishop_attacks(ek, occ);
    r->checking_squares[ROOK] = rook_attacks(ek, occ);
    r->checking_squares[QUEEN] = r->checking_squares[BISHOP] | r->checking_squares[ROOK];
    r->checking_squares[KING] = 0;
}

namespace {

int piece_from_letter(char c) {
    const char* p = c ? std::strchr(PIECE_LETTERS, c) : nullptr;
    if (!p || c == ' ') return 0;
    return int(p - PIECE_LETTERS);
}

bool is_blank_or_end(char c) { return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Adds one castling right for the rook on rook_square (the colour's king on
// king_square).
void add_castling_right(Position* pos, PlyRecord* r, int colour, int king_square, int rook_square) {
    int king_side = rook_square > king_square;
    int right = colour == WHITE ? (king_side ? CASTLE_WHITE_KING_SIDE : CASTLE_WHITE_QUEEN_SIDE)
                                : (king_side ? CASTLE_BLACK_KING_SIDE : CASTLE_BLACK_QUEEN_SIDE);
    int back = colour == WHITE ? 0 : 56;
    int king_target = back + (king_side ? FILE_G : FILE_C);
    int rook_target = back + (king_side ? FILE_F : FILE_D);
    r->castling_rights |= std::uint8_t(right);
    pos->castling_loss_mask[king_square] |= std::uint8_t(right);
    pos->castling_loss_mask[rook_square] |= std::uint8_t(right);
    pos->castling_rook_from[right] = std::uint8_t(rook_square);
    Bitboard span = 0;
    for (int s = std::min(rook_square, rook_target); s <= std::max(rook_square, rook_target); ++s) span |= square_mask[s];
    for (int s = std::min(king_square, king_target); s <= std::max(king_square, king_target); ++s) span |= square_mask[s];
    pos->castling_clearance[right] |= span & ~square_mask[king_square] & ~square_mask[rook_square];
}

// Whether an en passant square ep (on the side to move's sixth rank) is
// kept: a pawn of the side to move attacks it, and, since the capture takes
// the enemy pawn in front of ep and lands on ep, that pawn stands there and
// ep is empty. Whatever else the position says (a check no double step could
// have given, an occupied start square) is left to the move generator.
bool en_passant_square_fits(const Position* pos, int ep) {
    int us = pos->side_to_move, them = us ^ 1;
    int pawn = us == WHITE ? ep - 8 : ep + 8;
    return pos->board[pawn] == make_piece(them, PAWN) && !pos->board[ep] &&
           (pawn_attack_mask[them][ep] & pieces_of(pos, us, PAWN));
}

// The rook square a castling letter (upper case) names for a colour: 'K'
// the first rook of that colour on its back rank from the h-file toward the
// a-file, 'Q' the same from the a-file, 'A' to 'H' the square of that file
// whether or not a rook stands there. NO_SQUARE for any other letter and
// when the scan finds no rook.
int castling_rook_square(const std::uint8_t board[64], int colour, char letter) {
    int back = colour == WHITE ? 0 : 56;
    int rook_code = make_piece(colour, ROOK);
    if (letter == 'K') {
        for (int f = FILE_H; f >= FILE_A; --f)
            if (board[back + f] == rook_code) return back + f;
    } else if (letter == 'Q') {
        for (int f = FILE_A; f <= FILE_H; ++f)
            if (board[back + f] == rook_code) return back + f;
    } else if (letter >= 'A' && letter <= 'H') {
        return back + (letter - 'A');
    }
    return NO_SQUARE;
}

void put_piece(Position* pos, int code, int s) {
    pos->board[s] = std::uint8_t(code);
    pos->by_type[0] |= square_mask[s];
    pos->by_type[piece_type(code)] |= square_mask[s];
    pos->by_colour[piece_colour(code)] |= square_mask[s];
    pos->piece_count[code]++;
}

}  // namespace

void set_position(Position* pos, const char* fen, int chess960) {
    PlyRecord* r = pos->current_record;
    std::memset(static_cast<void*>(pos), 0, offsetof(Position, node_count));
    pos->current_record = r;
    std::memset(static_cast<void*>(r), 0, PLY_RECORD_HEAD_BYTES);
    // The first record of a history: no network update may derive from the
    // records below it, which belong to no position of this history.
    r->accumulator_state[0] = r->accumulator_state[1] = ACCUMULATOR_REFRESH;

    const char* p = fen;
    int sq = SQ_A8;
    for (; *p && *p != ' '; ++p) {
        char c = *p;
        if (c == '/')
            sq -= 16;
        else if (c >= '0' && c <= '9')
            sq += c - '0';
        else if (int code = piece_from_letter(c)) {
            if (sq >= 0 && sq < 64 && !pos->board[sq]) put_piece(pos, code, sq);
            ++sq;
        }
    }

    int side_char = 0;
    if (*p == ' ') {
        ++p;
        side_char = *p;
    }
    pos->side_to_move = side_char == 'w' ? WHITE : BLACK;

    const char* counters = p + (*p ? 1 : 0);
    if (side_char && p[1]) {
        p += 2;  // past the side character and one separator
        for (; !is_blank_or_end(*p); ++p) {
            char c = *p;
            int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
            char u = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
            int king = king_square_of(pos, colour);
            int rook = castling_rook_square(pos->board, colour, u);
            // A missing rook or king happens only for texts that failed validation.
            if (rook == NO_SQUARE || king == NO_SQUARE) continue;
            add_castling_right(pos, r, colour, king, rook);
        }
        // En passant field: the character after the castling terminator.
        if (*p) {
            ++p;
            if (*p >= 'a' && *p <= 'h') {
                int file = *p - 'a';
                ++p;
                char rank = *p;
                if (*p) ++p;
                char wanted = pos->side_to_move == WHITE ? '6' : '3';
                if (rank == wanted) {
                    int ep = file + 8 * (rank - '1');
                    if (en_passant_square_fits(pos, ep)) r->en_passant_square = std::uint8_t(ep);
                }
            } else if (*p) {
                ++p;
            }
        }
        counters = p;
    } else {
        counters = p + std::strlen(p);
    }

    char* end = nullptr;
    long half = std::strtol(counters, &end, 10);
    // The counter saturates at 255 (any count from 100 on is a draw, unless
    // mated), so a large clock never wraps to a small one.
    r->fifty_move_counter = std::uint8_t(half < 0 ? 0 : half > 255 ? 255 : half);
    long full = std::strtol(end, nullptr, 10);
    long g = 2 * (full % 65536) - 2;
    pos->game_ply = std::uint16_t((g > 0 ? g : 0) + pos->side_to_move);
    pos->chess960 = std::uint8_t(chess960 ? 1 : 0);

    int us = pos->side_to_move;
    int own_king = king_square_of(pos, us);
    r->checkers = own_king == NO_SQUARE ? 0 : attackers_of_square(pos, own_king, pos->by_type[0]) & pos->by_colour[us ^ 1];
    refresh_check_info(pos);

    std::uint64_t key = 0, pawn_key = zobrist.no_pawns_key;
    PackedScore psq = 0;
    for (int s = 0; s < 64; ++s) {
        int code = pos->board[s];
        if (!code) continue;
        key ^= zobrist.psq_keys[code][s];
        psq = PackedScore(std::uint32_t(psq) + std::uint32_t(psq_table[code][s]));
        if (piece_type(code) == PAWN) pawn_key ^= zobrist.psq_keys[code][s];
    }
    if (r->en_passant_square) key ^= zobrist.en_passant_keys[square_file(r->en_passant_square)];
    if (us == BLACK) key ^= zobrist.side_key;
    key ^= zobrist.castling_keys[r->castling_rights];
    r->position_key = key;
    r->pawn_key = pawn_key;
    r->psq_score = psq;
    std::uint64_t material = 0;
    std::uint32_t npm = 0;
    for (int code = 0; code < 16; ++code) {
        material += std::uint64_t(pos->piece_count[code]) * MATERIAL_KEY_INCREMENT[code];
        npm += std::uint32_t(pos->piece_count[code]) * npm_increment[code];
    }
    r->material_key = material;
    set_npm_word(r, npm);
}

void position_to_fen(const Position* pos, char* out) {
    char* o = out;
    for (int rank = RANK_8; rank >= RANK_1; --rank) {
        int empty = 0;
        for (int file = FILE_A; file <= FILE_H; ++file) {
            int code = pos->board[make_square(file, rank)];
            if (!code) {
                ++empty;
                continue;
            }
            if (empty) *o++ = char('0' + empty);
            empty = 0;
            *o++ = PIECE_LETTERS[code];
        }
        if (empty) *o++ = char('0' + empty);
        if (rank > RANK_1) *o++ = '/';
    }
    *o++ = ' ';
    *o++ = pos->side_to_move == WHITE ? 'w' : 'b';
    *o++ = ' ';
    const PlyRecord* r = pos->current_record;
    if (!r->castling_rights) *o++ = '-';
    for (int right = 1; right <= 8; right <<= 1) {
        if (!(r->castling_rights & right)) continue;
        int colour = right <= 2 ? WHITE : BLACK;
        char letter = right == 1 || right == 4 ? 'K' : 'Q';
        int rook = pos->castling_rook_from[right];
        // Without Chess960 the letter K or Q, unless its back-rank scan would
        // find another rook than the castling one; then, as in Chess960, the
        // rook's file, so that the text reads back as the same position.
        if (!pos->chess960 && castling_rook_square(pos->board, colour, letter) == rook)
            *o++ = colour == WHITE ? letter : char(letter - 'A' + 'a');
        else
            *o++ = char((colour == WHITE ? 'A' : 'a') + square_file(rook));
    }
    *o++ = ' ';
    if (r->en_passant_square) {
        *o++ = char('a' + square_file(r->en_passant_square));
        *o++ = char('1' + square_rank(r->en_passant_square));
    } else {
        *o++ = '-';
    }
    char counters[32];
    int full = (pos->game_ply - pos->side_to_move) / 2 + 1;
    int n = 0;
    // " %d %d" without the formatted-output machinery.
    auto put_number = [&](unsigned v) {
        char digits[12];
        int k = 0;
        do {
            digits[k++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        counters[n++] = ' ';
        while (k) counters[n++] = digits[--k];
    };
    put_number(r->fifty_move_counter);
    put_number(unsigned(full));
    std::memcpy(o, counters, size_t(n));
    o[n] = 0;
}

// ---------------------------------------------------------------------------
// Validation of outside FEN texts.
// ---------------------------------------------------------------------------

namespace {

bool fail(const char** reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Promoted pieces of a colour: every knight, bishop and rook beyond two and
// every queen beyond one.
int promoted_pieces(const int count[7]) {
    int promoted = 0;
    for (int type = KNIGHT; type <= QUEEN; ++type) {
        int originals = type == QUEEN ? 1 : 2;
        if (count[type] > originals) promoted += count[type] - originals;
    }
    return promoted;
}
}  // namespace

// The fields are walked exactly as set_position reads them; a field the text
// does not reach reads as empty.
bool fen_is_valid(const char* fen, int chess960, const char** reason) {
    std::uint8_t board[64] = {};
    const char* p = fen;
    int rank = RANK_8, file = 0;
    for (; *p && *p != ' '; ++p) {
        char c = *p;
        if (c == '/') {
            if (file != 8) return fail(reason, "a rank does not describe 8 squares");
            if (--rank < RANK_1) return fail(reason, "more than 8 ranks");
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return fail(reason, "a rank describes more than 8 squares");
        } else if (int code = piece_from_letter(c)) {
            if (file >= 8) return fail(reason, "a rank describes more than 8 squares");
            board[make_square(file++, rank)] = std::uint8_t(code);
        } else {
            return fail(reason, "unexpected character in the board field");
        }
    }
    if (rank != RANK_1 || file != 8) return fail(reason, "the board field does not describe 8 ranks of 8 squares");

    int count[2][7] = {}, men[2] = {0, 0}, king_square[2] = {NO_SQUARE, NO_SQUARE};
    for (int s = 0; s < 64; ++s) {
        int code = board[s];
        if (!code) continue;
        int colour = piece_colour(code);
        men[colour]++;
        count[colour][piece_type(code)]++;
        if (piece_type(code) == KING) king_square[colour] = s;
        if (piece_type(code) == PAWN && (square_rank(s) == RANK_1 || square_rank(s) == RANK_8))
            return fail(reason, "a pawn stands on the first or last rank");
    }
    if (count[WHITE][KING] != 1 || count[BLACK][KING] != 1) return fail(reason, "each side needs exactly one king");
    if (men[WHITE] > 16 || men[BLACK] > 16) return fail(reason, "a side has more than 16 men");
    for (int colour = WHITE; colour <= BLACK; ++colour)
        if (count[colour][PAWN] > 8) return fail(reason, "a side has more than 8 pawns");
    for (int colour = WHITE; colour <= BLACK; ++colour)
        if (promoted_pieces(count[colour]) > 8 - count[colour][PAWN])
            return fail(reason, "more promoted pieces than missing pawns");

    // Side to move: only 'w' gives white, and a text that ends here is black
    // to move.
    int us = BLACK;
    if (*p == ' ') ++p;
    if (*p) {
        if (*p != 'w' && *p != 'b') return fail(reason, "bad side to move");
        us = *p == 'w' ? WHITE : BLACK;
        ++p;
        if (!is_blank_or_end(*p)) return fail(reason, "bad side to move");
    }

    if (*p && p[1]) {
        p++;
        // Castling field; '-' stands for no right and is passed over.
        for (; !is_blank_or_end(*p); ++p) {
            char c = *p;
            if (c == '-') continue;
            int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
            char u = colour == BLACK ? char(c - 'a' + 'A') : c;
            if (u != 'K' && u != 'Q' && (u < 'A' || u > 'H')) return fail(reason, "bad castling field");
            int king = king_square[colour];
            int rook = castling_rook_square(board, colour, u);
            if (rook == NO_SQUARE || board[rook] != make_piece(colour, ROOK))
                return fail(reason, "castling right without its rook");
            if (square_rank(king) != square_rank(rook)) return fail(reason, "castling right without the king on its back rank");
            bool king_side = rook > king;
            if ((u == 'K' && !king_side) || (u == 'Q' && king_side)) return fail(reason, "castling rook on the wrong side of the king");
        }
        // En passant field. A square on the wrong rank, or one without a
        // capturing pawn or the pawn to take, is read as no square
        // (set_position drops it).
        if (*p) {
            ++p;
            if (*p >= 'a' && *p <= 'h') {
                ++p;
                if (!is_blank_or_end(*p)) ++p;
            } else if (*p == '-' || (*p && is_blank_or_end(*p))) {
                ++p;
            } else if (*p) {
                return fail(reason, "bad en passant field");
            }
            if (!is_blank_or_end(*p)) return fail(reason, "bad en passant field");
            // Counters: the half-move clock and the full-move number, each a
            // number when present; text after the full-move number is ignored.
            for (int counter = 0; counter < 2; ++counter) {
                while (*p && is_blank_or_end(*p)) ++p;
                if (!*p) break;
                if (!is_digit(*p)) return fail(reason, "bad move counters");
                while (is_digit(*p)) ++p;
                if (counter == 0 && !is_blank_or_end(*p)) return fail(reason, "bad move counters");
            }
        }
    }

    // The side not to move must not be in check.
    PlyRecord record;
    Position pos;
    pos.current_record = &record;
    set_position(&pos, fen, chess960);
    int them = us ^ 1;
    if (attackers_of_square(&pos, king_square[them], pos.by_type[0]) & pos.by_colour[us])
        return fail(reason, "the side not to move is in check");
    return true;
}
