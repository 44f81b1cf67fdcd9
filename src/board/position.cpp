#include "board/position.h"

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
            int back = colour == WHITE ? 0 : 56;
            int king = king_square_of(pos, colour);
            int rook = NO_SQUARE;
            Bitboard rooks = pieces_of(pos, colour, ROOK);
            if (u == 'K') {
                for (int f = FILE_H; f >= FILE_A; --f)
                    if (rooks & square_mask[back + f]) {
                        rook = back + f;
                        break;
                    }
            } else if (u == 'Q') {
                for (int f = FILE_A; f <= FILE_H; ++f)
                    if (rooks & square_mask[back + f]) {
                        rook = back + f;
                        break;
                    }
            } else if (u >= 'A' && u <= 'H') {
                rook = back + (u - 'A');
            } else {
                continue;
            }
            if (rook == NO_SQUARE || king == NO_SQUARE) continue;  // only for texts that failed validation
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
                    if (attackers_of_square(pos, ep, pos->by_type[0]) & pieces_of(pos, pos->side_to_move, PAWN))
                        r->en_passant_square = std::uint8_t(ep);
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
    r->fifty_move_counter = std::uint8_t(half & 0xFF);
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
        if (!pos->chess960)
            *o++ = "KQkq"[right == 1 ? 0 : right == 2 ? 1 : right == 4 ? 2 : 3];
        else
            *o++ = char((right <= 2 ? 'A' : 'a') + square_file(pos->castling_rook_from[right]));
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

}  // namespace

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

    int kings[2] = {0, 0}, men[2] = {0, 0}, king_square[2] = {NO_SQUARE, NO_SQUARE};
    for (int s = 0; s < 64; ++s) {
        int code = board[s];
        if (!code) continue;
        int colour = piece_colour(code);
        men[colour]++;
        if (piece_type(code) == KING) {
            kings[colour]++;
            king_square[colour] = s;
        }
        if (piece_type(code) == PAWN && (square_rank(s) == RANK_1 || square_rank(s) == RANK_8))
            return fail(reason, "a pawn stands on the first or last rank");
    }
    if (kings[WHITE] != 1 || kings[BLACK] != 1) return fail(reason, "each side needs exactly one king");
    if (men[WHITE] > 16 || men[BLACK] > 16) return fail(reason, "a side has more than 16 men");

    if (*p != ' ' || (p[1] != 'w' && p[1] != 'b')) return fail(reason, "missing or bad side to move");
    int us = p[1] == 'w' ? WHITE : BLACK;
    p += 2;

    if (*p == ' ' && p[1]) {
        p++;
        // Castling field.
        int rook_of_right[16] = {};
        bool any = false;
        for (; !is_blank_or_end(*p); ++p) {
            char c = *p;
            if (c == '-') {
                if (any || !is_blank_or_end(p[1])) return fail(reason, "bad castling field");
                continue;
            }
            any = true;
            int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
            char u = colour == BLACK ? char(c - 'a' + 'A') : c;
            int back = colour == WHITE ? 0 : 56;
            int king = king_square[colour];
            int rook_code = make_piece(colour, ROOK);
            int rook = NO_SQUARE;
            if (u == 'K') {
                for (int f = FILE_H; f >= FILE_A && rook == NO_SQUARE; --f)
                    if (board[back + f] == rook_code) rook = back + f;
            } else if (u == 'Q') {
                for (int f = FILE_A; f <= FILE_H && rook == NO_SQUARE; ++f)
                    if (board[back + f] == rook_code) rook = back + f;
            } else if (u >= 'A' && u <= 'H') {
                rook = back + (u - 'A');
                if (board[rook] != rook_code) return fail(reason, "castling right without its rook");
            } else {
                return fail(reason, "bad castling field");
            }
            if (rook == NO_SQUARE) return fail(reason, "castling right without its rook");
            if (square_rank(king) != square_rank(rook)) return fail(reason, "castling right without the king on its back rank");
            bool king_side = rook > king;
            if ((u == 'K' && !king_side) || (u == 'Q' && king_side)) return fail(reason, "castling rook on the wrong side of the king");
            if (!chess960 && (square_file(king) != FILE_E || (square_file(rook) != FILE_A && square_file(rook) != FILE_H)))
                return fail(reason, "castling right without king and rook on their squares");
            int right = colour == WHITE ? (king_side ? 1 : 2) : (king_side ? 4 : 8);
            if (rook_of_right[right] && rook_of_right[right] != rook + 1) return fail(reason, "castling right named twice");
            rook_of_right[right] = rook + 1;
        }
        // En passant field.
        if (*p == ' ' && p[1]) {
            ++p;
            if (*p >= 'a' && *p <= 'h') {
                char wanted = us == WHITE ? '6' : '3';
                if (p[1] != wanted) return fail(reason, "bad en passant square");
                int ep = (*p - 'a') + 8 * (p[1] - '1');
                int forward = us == WHITE ? 8 : -8;
                int pusher = make_piece(us ^ 1, PAWN);
                if (board[ep] || board[ep + forward] || board[ep - forward] != pusher)
                    return fail(reason, "en passant square without the pawn that made the double step");
                p += 2;
            } else if (*p == '-') {
                ++p;
            } else {
                return fail(reason, "bad en passant field");
            }
            if (!is_blank_or_end(*p)) return fail(reason, "bad en passant field");
            // Counters: optional, digits only.
            for (; *p; ++p)
                if (!is_blank_or_end(*p) && !(*p >= '0' && *p <= '9')) return fail(reason, "bad move counters");
        } else if (*p && !is_blank_or_end(*p)) {
            return fail(reason, "bad castling field");
        }
    } else if (*p && !is_blank_or_end(*p)) {
        return fail(reason, "bad side to move");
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
