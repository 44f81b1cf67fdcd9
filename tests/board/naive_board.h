// A deliberately simple board for checking the engine's move generator: a
// mailbox of piece letters, every move tried by playing it on a copy and
// asking whether the mover's king is attacked. It shares no code with the
// engine, so its counts and move texts are an independent opinion.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace naive_board {

// Pieces sit in 64 letters indexed rank * 8 + file, a1 being 0, next to the side to move, the
// castling rooks and the en passant square. pseudo_moves() lists candidates for that side,
// is_legal() filters them with after() and attacked(), and legal_moves() feeds perft(), divide()
// and play(). A board changes only while it is constructed or when play() assigns a successor, as
// after() returns a new one. after() acts on a move's flags without checking them, so moves should
// come from this generator and this same position.
struct NaiveMove {
    int from, to;      // castling: to is the rook's square
    char promotion;    // 'n', 'b', 'r', 'q' or 0
    bool en_passant, castling;
};

class NaiveBoard {
public:
    // Reads a FEN: board, side, castling letters (K and Q name the outermost
    // rook of the back rank on that side, A to H a file), en passant field
    // and nothing else.
    explicit NaiveBoard(const std::string& fen) {
        // The array has no initialiser and the loop below writes occupied squares only, so it has
        // to be cleared first.
        for (char& c : squares_) c = 0;
        std::size_t i = 0;
        // A FEN begins with the eighth rank, so the first letter of the start position lands on 7
        // * 8 + 0 = 56, which is a8.
        int rank = 7, file = 0;
        for (; i < fen.size() && fen[i] != ' '; ++i) {
            char c = fen[i];
            if (c == '/') {
                --rank;
                file = 0;
            } else if (c >= '1' && c <= '8') {
                file += c - '0';
            } else {
                squares_[rank * 8 + file++] = c;
            }
        }
        // Returns the next space-separated word, or an empty string at the end of the text. It
        // advances the same i as the board loop, so the calls below have to stay in FEN order.
        auto field = [&]() {
            while (i < fen.size() && fen[i] == ' ') ++i;
            std::size_t start = i;
            while (i < fen.size() && fen[i] != ' ') ++i;
            return fen.substr(start, i - start);
        };
        white_to_move_ = field() == "w";
        // The pieces must already be placed, because the king and the outermost rooks are looked
        // up on the board. A "-" matches neither branch, leaves square at -1 and grants nothing.
        for (char c : field()) {
            bool white = c >= 'A' && c <= 'Z';
            char u = white ? c : char(c - 'a' + 'A');
            int back = white ? 0 : 56, king = find(white ? 'K' : 'k');
            char rook = white ? 'R' : 'r';
            int square = -1;
            if (u == 'K' || u == 'Q')
                for (int f = 0; f < 8 && square < 0; ++f) {
                    // K scans from the h-file inwards and Q from the a-file. With R1K1R2Q on the
                    // first rank, K finds e1 and Q finds a1.
                    int s = back + (u == 'K' ? 7 - f : f);
                    if (squares_[s] == rook) square = s;
                }
            else if (u >= 'A' && u <= 'H')
                square = back + (u - 'A');
            // The slot depends on which side of the king the rook stands, not on the letter. With
            // the king on g1, H gives 7 > 6 and slot 0, while F gives 5 < 6 and slot 1.
            if (square >= 0) castling_rook_[(white ? 0 : 2) + (square > king ? 0 : 1)] = square;
        }
        std::string ep = field();
        // "d3" becomes 2 * 8 + 3 = 19. Whether a pawn can really be taken there is decided in
        // pseudo_moves().
        if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h') en_passant_ = (ep[1] - '1') * 8 + (ep[0] - 'a');
    }

    std::vector<NaiveMove> legal_moves() const {
        std::vector<NaiveMove> out;
        for (const NaiveMove& m : pseudo_moves())
            if (is_legal(m)) out.push_back(m);
        return out;
    }

    NaiveBoard after(const NaiveMove& m) const {
        NaiveBoard b = *this;
        char piece = squares_[m.from];
        b.en_passant_ = -1;
        // A right goes when its rook leaves or is captured. A rook going from h1 to take the rook
        // on h8 ends one right of each side.
        for (int& rook : b.castling_rook_)
            if (rook == m.from || rook == m.to) rook = -1;
        if (upper(piece) == 'K')
            for (int k = 0; k < 2; ++k) b.castling_rook_[(white_to_move_ ? 0 : 2) + k] = -1;
        if (m.castling) {
            int back = m.from & 56;
            bool king_side = m.to > m.from;
            // Both squares are emptied before either piece is put down, since one may land where
            // the other stood. With the king on f1 and the rook on g1 they swap places, and
            // clearing later would erase them.
            b.squares_[m.from] = b.squares_[m.to] = 0;
            b.squares_[back + (king_side ? 6 : 2)] = piece;
            b.squares_[back + (king_side ? 5 : 3)] = white_to_move_ ? 'R' : 'r';
        } else {
            b.squares_[m.from] = 0;
            b.squares_[m.to] = m.promotion ? (white_to_move_ ? char(m.promotion - 'a' + 'A') : m.promotion) : piece;
            // The captured pawn is one rank behind the target: a white capture on d6 (43) empties
            // d5 (35).
            if (m.en_passant) b.squares_[m.to + (white_to_move_ ? -8 : 8)] = 0;
            // Recorded after every double step, even if no enemy pawn can capture. For e2 to e4,
            // (12 + 28) / 2 = 20, which is e3.
            if (upper(piece) == 'P' && std::abs(m.to - m.from) == 16) b.en_passant_ = (m.from + m.to) / 2;
        }
        b.white_to_move_ = !white_to_move_;
        return b;
    }

    std::uint64_t perft(int depth) const {
        std::vector<NaiveMove> moves = legal_moves();
        // At depth 1 the moves are counted without being played. Depth 0 counts the position
        // itself as 1, which gives divide(1) one leaf per move.
        if (depth <= 1) return depth == 1 ? moves.size() : 1;
        std::uint64_t total = 0;
        for (const NaiveMove& m : moves) total += after(m).perft(depth - 1);
        return total;
    }

    // Coordinate text: castling as the king's two-square step when the king
    // stands on the e-file in standard chess, otherwise (and always in
    // Chess960) as the king taking its rook.
    static std::string text(const NaiveMove& m, bool chess960) {
        int to = m.to;
        // From e1 a target of g1 or c1 can't be mistaken for a single king step. From f1, castling
        // written as f1g1 would match the ordinary king move, so the rook's square is kept.
        if (m.castling && !chess960 && (m.from & 7) == 4) to = (m.from & 56) + (m.to > m.from ? 6 : 2);
        std::string t = square_text(m.from) + square_text(to);
        if (m.promotion) t += m.promotion;
        return t;
    }

    // Leaf counts per root move text (perft divide); a text shared by two
    // moves is counted under both, so compare the size with legal_moves().
    std::map<std::string, std::uint64_t> divide(int depth, bool chess960) const {
        std::map<std::string, std::uint64_t> out;
        for (const NaiveMove& m : legal_moves()) out[text(m, chess960)] += after(m).perft(depth - 1);
        return out;
    }

    // Plays the legal move with this text; false when there is none.
    bool play(const std::string& move_text, bool chess960) {
        for (const NaiveMove& m : legal_moves())
            if (text(m, chess960) == move_text) {
                *this = after(m);
                return true;
            }
        return false;
    }

    bool in_check() const { return attacked(find(white_to_move_ ? 'K' : 'k'), !white_to_move_); }
    char at(int square) const { return squares_[square]; }

private:
    // 0 is an empty square, upper case is white and lower case is black.
    char squares_[64];
    bool white_to_move_ = true;
    // Each entry is the rook's square, or -1 when the right is gone.
    int castling_rook_[4] = {-1, -1, -1, -1};  // white king side, white queen side, black king side, black queen side
    int en_passant_ = -1;

    static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
    static bool is_white(char c) { return c >= 'A' && c <= 'Z'; }
    static std::string square_text(int s) { return {char('a' + (s & 7)), char('1' + (s >> 3))}; }
    static bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

    int find(char piece) const {
        for (int s = 0; s < 64; ++s)
            if (squares_[s] == piece) return s;
        return -1;
    }
    // The test for a piece comes first because is_white(0) is false, which would make empty
    // squares count as black.
    bool own(int s) const { return squares_[s] && is_white(squares_[s]) == white_to_move_; }
    bool enemy(int s) const { return squares_[s] && is_white(squares_[s]) != white_to_move_; }

    // Whether a piece of the given colour attacks square s.
    bool attacked(int s, bool by_white) const {
        int file = s & 7, rank = s >> 3;
        auto is = [&](int f, int r, const char* types) {
            if (!on_board(f, r)) return false;
            char c = squares_[r * 8 + f];
            if (!c || is_white(c) != by_white) return false;
            for (const char* t = types; *t; ++t)
                if (upper(c) == *t) return true;
            return false;
        };
        // A pawn attacks forwards, so a white attacker of e4 stands one rank lower, on d3 or f3.
        int pawn_rank = by_white ? rank - 1 : rank + 1;
        if (is(file - 1, pawn_rank, "P") || is(file + 1, pawn_rank, "P")) return true;
        static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        for (const auto& d : knight)
            if (is(file + d[0], rank + d[1], "N")) return true;
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr) {
                if (!df && !dr) continue;
                if (is(file + df, rank + dr, "K")) return true;
                const char* sliders = df && dr ? "BQ" : "RQ";
                for (int f = file + df, r = rank + dr; on_board(f, r); f += df, r += dr) {
                    // Empty squares let the ray run on. The first piece met decides it, either as
                    // a matching slider or as a blocker.
                    if (!squares_[r * 8 + f]) continue;
                    if (is(f, r, sliders)) return true;
                    break;
                }
            }
        return false;
    }

    // Candidates may leave the mover's king attacked, and castling is listed whenever the right
    // remains. is_legal() does the rejecting.
    std::vector<NaiveMove> pseudo_moves() const {
        std::vector<NaiveMove> out;
        auto add = [&](int from, int to) { out.push_back({from, to, 0, false, false}); };
        for (int from = 0; from < 64; ++from) {
            if (!own(from)) continue;
            char type = upper(squares_[from]);
            int file = from & 7, rank = from >> 3;
            if (type == 'P') {
                int dir = white_to_move_ ? 1 : -1, last = white_to_move_ ? 7 : 0, start = white_to_move_ ? 1 : 6;
                auto pawn_to = [&](int to) {
                    if ((to >> 3) != last) return add(from, to);
                    for (char p : {'q', 'r', 'b', 'n'}) out.push_back({from, to, p, false, false});
                };
                // Needs a board without pawns on their own last rank, since ahead is used as an
                // index without a range check.
                int ahead = from + 8 * dir;
                if (!squares_[ahead]) {
                    pawn_to(ahead);
                    // Nested so that a double step needs both squares empty.
                    if (rank == start && !squares_[ahead + 8 * dir]) add(from, ahead + 8 * dir);
                }
                for (int df : {-1, 1}) {
                    if (!on_board(file + df, rank + dir)) continue;
                    int to = ahead + df;
                    if (enemy(to)) pawn_to(to);
                    int taken = to - 8 * dir;
                    // The field comes straight from the FEN and may not fit the board, so the
                    // target must be empty and an enemy pawn must stand beside the capturer.
                    if (to == en_passant_ && !squares_[to] && enemy(taken) && upper(squares_[taken]) == 'P')
                        out.push_back({from, to, 0, true, false});
                }
                continue;
            }
            static const int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
            static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
            const int(*dirs)[2] = type == 'N' ? knight : steps;
            // Picks a slice of steps: the first four are straight and the last four diagonal, so a
            // bishop takes 4 to 7, a rook 0 to 3, and the queen and king all eight.
            int first = type == 'B' ? 4 : 0, last = type == 'R' ? 4 : 8;
            bool slides = type == 'B' || type == 'R' || type == 'Q';
            for (int d = first; d < last; ++d)
                for (int f = file + dirs[d][0], r = rank + dirs[d][1]; on_board(f, r); f += dirs[d][0], r += dirs[d][1]) {
                    int to = r * 8 + f;
                    if (own(to)) break;
                    add(from, to);
                    if (!slides || squares_[to]) break;
                }
        }
        for (int k = 0; k < 2; ++k) {
            int rook = castling_rook_[(white_to_move_ ? 0 : 2) + k];
            if (rook >= 0) out.push_back({find(white_to_move_ ? 'K' : 'k'), rook, 0, false, true});
        }
        return out;
    }

    bool is_legal(const NaiveMove& m) const {
        if (m.castling) {
            int king = m.from, rook = m.to, back = king & 56;
            // A file letter in the FEN is stored without checking that a rook stands there, so
            // that is tested here.
            if (squares_[rook] != (white_to_move_ ? 'R' : 'r') || (rook & 56) != back) return false;
            bool king_side = rook > king;
            int king_target = back + (king_side ? 6 : 2), rook_target = back + (king_side ? 5 : 3);
            auto clear = [&](int a, int b) {
                // The king and the castling rook don't block each other, but everything else
                // between start and target does. With king b1 and rook a1, c1 and d1 must be
                // empty.
                for (int s = std::min(a, b); s <= std::max(a, b); ++s)
                    if (s != king && s != rook && squares_[s]) return false;
                return true;
            };
            if (!clear(king, king_target) || !clear(rook, rook_target)) return false;
            // Covers the king's start, path and target, so castling out of or through check is
            // refused. From e1 to c1 an attack on b1 doesn't matter.
            for (int s = std::min(king, king_target); s <= std::max(king, king_target); ++s)
                if (attacked(s, !white_to_move_)) return false;
        }
        // Needed for castling too, because moving the rook can open a line: with king c1, rook b1
        // and an enemy rook on a1, the king is attacked only afterwards. The colours are this
        // board's, since after() has already switched the side in b.
        NaiveBoard b = after(m);
        return !b.attacked(b.find(white_to_move_ ? 'K' : 'k'), !white_to_move_);
    }
};

}  // namespace naive_board
