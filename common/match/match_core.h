// The parts of the match tool (tools/match.cpp) that do not talk to
// engines: time controls and clocks, the rules that end a game, move texts
// for PGN, the scores of an engine's info lines, adjudication, and the
// score and Elo estimate of a match.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/position.h"
#include "frontend/uci_text.h"
#include "rules/game_rules.h"

namespace korvel_match {

// ---------------------------------------------------------------------------
// Time control "[moves/]base[+increment]", seconds with up to three decimals.
// ---------------------------------------------------------------------------
struct TimeControl {
    long long base_ms = 0;
    long long increment_ms = 0;
    int moves_to_go = 0;  // 0: the base is for the rest of the game
};

// Seconds with at most three decimals ("10", "0.1", "2.05") as milliseconds.
inline std::optional<long long> parse_seconds(const std::string& text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long whole = 0, fraction = 0;
    int decimals = -1;
    for (char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            if (decimals < 0) {
                whole = whole * 10 + (c - '0');
            } else {
                if (++decimals > 3) return std::nullopt;
                fraction = fraction * 10 + (c - '0');
            }
        } else {
            return std::nullopt;
        }
    }
    if (decimals == 0 || text[0] == '.') return std::nullopt;  // "10." or ".5"
    for (int d = decimals < 0 ? 0 : decimals; d < 3; ++d) fraction *= 10;
    return whole * 1000 + fraction;
}

inline std::optional<TimeControl> parse_time_control(const std::string& text) {
    TimeControl tc;
    std::string rest = text;
    std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        std::string moves = rest.substr(0, slash);
        if (moves.empty() || moves.size() > 4 || moves.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        tc.moves_to_go = std::stoi(moves);
        if (tc.moves_to_go <= 0) return std::nullopt;
        rest = rest.substr(slash + 1);
    }
    std::size_t plus = rest.find('+');
    auto base = parse_seconds(rest.substr(0, plus));
    if (!base || *base <= 0) return std::nullopt;
    tc.base_ms = *base;
    if (plus != std::string::npos) {
        auto inc = parse_seconds(rest.substr(plus + 1));
        if (!inc) return std::nullopt;
        tc.increment_ms = *inc;
    }
    return tc;
}

// The same text back, as a PGN TimeControl tag writes it ("40/60", "10+0.1").
inline std::string time_control_text(const TimeControl& tc) {
    auto seconds = [](long long ms) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld.%03lld", ms / 1000, ms % 1000);
        std::string s = buffer;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    std::string text = tc.moves_to_go ? std::to_string(tc.moves_to_go) + "/" : "";
    text += seconds(tc.base_ms);
    if (tc.increment_ms) text += "+" + seconds(tc.increment_ms);
    return text;
}

// One side's clock, kept by the match in microseconds.
struct GameClock {
    long long remaining_us = 0;
    int moves_left = 0;  // of the current period; 0 without moves to go

    explicit GameClock(const TimeControl& tc)
        : remaining_us(tc.base_ms * 1000), moves_left(tc.moves_to_go) {}

    // The time sent in `go`: whole milliseconds, at least 1, since an engine
    // reads 0 on both clocks as no clock at all.
    long long go_ms() const { return remaining_us >= 1000 ? remaining_us / 1000 : 1; }

    // Charges a move that took elapsed_us. False when the flag fell, that is
    // when the clock went below -margin; otherwise the increment is added and,
    // at the end of a period, the next period's base.
    bool charge(const TimeControl& tc, long long elapsed_us, long long margin_us) {
        remaining_us -= elapsed_us;
        if (remaining_us < -margin_us) return false;
        remaining_us += tc.increment_ms * 1000;
        if (tc.moves_to_go && --moves_left == 0) {
            moves_left = tc.moves_to_go;
            remaining_us += tc.base_ms * 1000;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// How a game ended.
// ---------------------------------------------------------------------------
enum class Ending {
    None,
    Checkmate,
    Stalemate,
    Repetition,
    FiftyMoves,
    InsufficientMaterial,
    DrawAdjudication,
    ResignAdjudication,
    PlyCap,
    TimeForfeit,
    IllegalMove,
    NoReply,
    Count
};

inline const char* ending_name(Ending e) {
    static const char* const NAMES[] = {"none", "checkmate", "stalemate", "threefold repetition", "fifty moves",
                                        "insufficient material", "draw adjudication", "resign adjudication",
                                        "ply cap", "time forfeit", "illegal move", "no reply"};
    return NAMES[static_cast<int>(e)];
}

// ---------------------------------------------------------------------------
// The board of a game, with the rules that end it and SAN move texts.
// ---------------------------------------------------------------------------
class GameBoard {
public:
    GameBoard() = default;
    GameBoard(const GameBoard&) = delete;  // the position points into records_
    GameBoard& operator=(const GameBoard&) = delete;

    // False when the FEN does not describe a legal position.
    bool set(const std::string& fen, std::string* why = nullptr) {
        const char* reason = nullptr;
        if (!fen_is_valid(fen.c_str(), 0, &reason)) {
            if (why) *why = reason ? reason : "invalid FEN";
            return false;
        }
        pos_ = Position{};
        pos_.current_record = &records_[0];
        set_position(&pos_, fen.c_str(), 0);
        keys_.assign(1, pos_.current_record->position_key);
        return true;
    }

    const Position& position() const { return pos_; }
    int side_to_move() const { return pos_.side_to_move; }
    int fullmove_number() const { return pos_.game_ply / 2 + 1; }
    std::string fen() const {
        char text[128];
        position_to_fen(&pos_, text);
        return text;
    }

    std::vector<Move> legal_moves() const {
        ScoredMove list[MAX_MOVES];
        ScoredMove* end = generate_legal_moves(&pos_, list);
        std::vector<Move> moves;
        for (ScoredMove* m = list; m != end; ++m) moves.push_back(m->move);
        return moves;
    }

    // The legal move of a coordinate text, or 0.
    Move parse(const std::string& text) const {
        char buffer[16];
        if (text.empty() || text.size() >= sizeof buffer) return 0;
        std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
        return parse_move(&pos_, buffer);
    }

    // Captures and pawn moves cannot be taken back.
    bool irreversible(Move m) const {
        return move_kind(m) == MOVE_KIND_EN_PASSANT ||
               (move_kind(m) != MOVE_KIND_CASTLING && pos_.board[move_to(m)] != NO_PIECE) ||
               piece_type(pos_.board[move_from(m)]) == PAWN;
    }

    // Plays a legal move and returns its SAN text.
    std::string play(Move m) {
        std::string san = san_without_check(m);
        make_move(&pos_, m, move_gives_check(&pos_, pos_.current_record, m));
        pos_.game_ply++;
        // Two records are enough: the rules below look back through keys_.
        copy_record_head(&records_[0], pos_.current_record);
        pos_.current_record = &records_[0];
        refresh_check_info(&pos_);
        keys_.push_back(pos_.current_record->position_key);
        if (pos_.current_record->checkers) san += legal_moves().empty() ? "#" : "+";
        return san;
    }

    // The ending by the rules of chess in the current position, or None.
    Ending rule_ending() const {
        const std::size_t n = keys_.size() - 1;
        const korvel_rules::RuleEnding e = korvel_rules::rule_ending(
            &pos_, static_cast<int>(n), [this, n](int back) { return keys_[n - static_cast<std::size_t>(back)]; });
        switch (e) {
            case korvel_rules::RuleEnding::Checkmate: return Ending::Checkmate;
            case korvel_rules::RuleEnding::Stalemate: return Ending::Stalemate;
            case korvel_rules::RuleEnding::FiftyMoves: return Ending::FiftyMoves;
            case korvel_rules::RuleEnding::Repetition: return Ending::Repetition;
            case korvel_rules::RuleEnding::InsufficientMaterial: return Ending::InsufficientMaterial;
            case korvel_rules::RuleEnding::None: break;
        }
        return Ending::None;
    }

private:
    std::string san_without_check(Move m) const {
        int from = move_from(m), to = move_to(m);
        int type = piece_type(pos_.board[from]);
        if (move_kind(m) == MOVE_KIND_CASTLING) return to > from ? "O-O" : "O-O-O";
        char square[3];
        format_square(square, to);
        bool capture = pos_.board[to] != NO_PIECE || move_kind(m) == MOVE_KIND_EN_PASSANT;
        std::string san;
        if (type == PAWN) {
            if (capture) san += char('a' + square_file(from));
        } else {
            san += " PNBRQK"[type];
            bool other = false, same_file = false, same_rank = false;
            for (Move o : legal_moves()) {
                int of = move_from(o);
                if (o == m || move_to(o) != to || of == from || piece_type(pos_.board[of]) != type) continue;
                other = true;
                same_file |= square_file(of) == square_file(from);
                same_rank |= square_rank(of) == square_rank(from);
            }
            if (other && (!same_file || same_rank)) san += char('a' + square_file(from));
            if (other && same_file) san += char('1' + square_rank(from));
        }
        if (capture) san += 'x';
        san += square;
        if (move_kind(m) == MOVE_KIND_PROMOTION) {
            san += '=';
            san += " PNBRQK"[move_promotion_type(m)];
        }
        return san;
    }

    Position pos_{};
    PlyRecord records_[2]{};
    std::vector<std::uint64_t> keys_;  // every position of the game, the first one included
};

// ---------------------------------------------------------------------------
// The score of an engine's search, from its info lines.
// ---------------------------------------------------------------------------
struct SearchScore {
    bool known = false;
    bool mate = false;
    int value = 0;  // centipawns, or moves to mate (negative: being mated)
    int depth = 0;

    // Centipawns for adjudication; a mate lies beyond every bound.
    int centipawns() const {
        if (!mate) return value;
        return value > 0 ? 100000 - value : -100000 - value;
    }
};

// Reads the score of an info line of the first (or only) principal line;
// false for any other line.
inline bool read_info_score(const std::string& line, SearchScore* out) {
    if (line.compare(0, 5, "info ") != 0) return false;
    SearchScore s;
    bool have = false;
    std::size_t i = 5;
    auto next = [&](std::string* word) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        *word = line.substr(start, i - start);
        return !word->empty();
    };
    auto number = [](const std::string& w, int* v) {
        if (w.empty() || w.size() > 9) return false;
        std::size_t k = w[0] == '-' ? 1 : 0;
        if (k == w.size() || w.find_first_not_of("0123456789", k) != std::string::npos) return false;
        *v = std::stoi(w);
        return true;
    };
    std::string word, value;
    while (next(&word)) {
        if (word == "string") return false;
        if (word == "pv") break;
        if (word == "depth" && next(&value)) {
            number(value, &s.depth);
        } else if (word == "multipv" && next(&value)) {
            if (value != "1") return false;
        } else if (word == "score" && next(&word) && next(&value)) {
            if (word != "cp" && word != "mate") return false;
            if (!number(value, &s.value)) return false;
            s.mate = word == "mate";
            have = true;
        }
    }
    if (!have) return false;
    s.known = true;
    *out = s;
    return true;
}

// ---------------------------------------------------------------------------
// Adjudication on the engines' scores.
// ---------------------------------------------------------------------------
struct AdjudicationRules {
    int draw_move = 40;     // draws only from this full move on
    int draw_count = 8;     // moves of each side with |score| <= draw_score; 0: never
    int draw_score = 10;    // centipawns
    int resign_count = 4;   // moves of each side beyond resign_score for the same side; 0: never
    int resign_score = 600; // centipawns
    int max_plies = 800;    // plies played in the game before it is drawn; 0: no cap
};

class Adjudicator {
public:
    explicit Adjudicator(const AdjudicationRules& rules) : rules_(rules) {}

    // After each move: the mover's score (from its own side), the mover's
    // colour, and whether the move was a capture or pawn move.
    void record(const SearchScore& score, int mover, bool irreversible) {
        ++plies_;
        if (!score.known) {
            draw_streak_ = white_streak_ = black_streak_ = 0;
            return;
        }
        int white_cp = mover == WHITE ? score.centipawns() : -score.centipawns();
        draw_streak_ = irreversible || std::abs(white_cp) > rules_.draw_score ? 0 : draw_streak_ + 1;
        white_streak_ = white_cp >= rules_.resign_score ? white_streak_ + 1 : 0;
        black_streak_ = white_cp <= -rules_.resign_score ? black_streak_ + 1 : 0;
    }

    // The adjudicated ending, if any; for a resignation *winner is the
    // winning colour.
    Ending decide(int fullmove_number, int* winner) const {
        if (rules_.resign_count > 0 && white_streak_ >= 2 * rules_.resign_count) {
            *winner = WHITE;
            return Ending::ResignAdjudication;
        }
        if (rules_.resign_count > 0 && black_streak_ >= 2 * rules_.resign_count) {
            *winner = BLACK;
            return Ending::ResignAdjudication;
        }
        if (rules_.draw_count > 0 && draw_streak_ >= 2 * rules_.draw_count && fullmove_number >= rules_.draw_move)
            return Ending::DrawAdjudication;
        if (rules_.max_plies > 0 && plies_ >= rules_.max_plies) return Ending::PlyCap;
        return Ending::None;
    }

private:
    AdjudicationRules rules_;
    int plies_ = 0;
    int draw_streak_ = 0, white_streak_ = 0, black_streak_ = 0;
};

// ---------------------------------------------------------------------------
// Score and Elo of a match.
// ---------------------------------------------------------------------------
struct MatchTally {
    int wins = 0, draws = 0, losses = 0;  // of side A
    // Complete pairs (one opening with both colours) by A's points in the
    // pair times two: 0 (two losses) .. 4 (two wins).
    int pairs[5] = {0, 0, 0, 0, 0};

    int games() const { return wins + draws + losses; }
    int pair_count() const { return pairs[0] + pairs[1] + pairs[2] + pairs[3] + pairs[4]; }
    double points() const { return wins + 0.5 * draws; }
};

// Elo difference of a score fraction; infinite at 0 and 1.
inline double elo_of_score(double score) {
    if (score <= 0) return -INFINITY;
    if (score >= 1) return INFINITY;
    return -400.0 * std::log10(1.0 / score - 1.0);
}

struct EloEstimate {
    double score = 0;          // A's points per game
    double elo = 0;            // of A relative to B
    double lower = 0, upper = 0;  // 95 % interval
    bool pentanomial = false;  // from the variance of the pair scores, else of the game scores
    int samples = 0;           // pairs or games
};

// The 95 % interval comes from the variance of the pair scores when every
// game belongs to a complete pair (paired games are not independent, so
// this is the honest variance), else from the variance of the game scores.
inline EloEstimate estimate_elo(const MatchTally& t) {
    constexpr double Z95 = 1.959963984540054;
    EloEstimate e;
    int n = t.games();
    if (n == 0) return e;
    e.score = t.points() / n;
    double variance = 0;
    e.pentanomial = t.pair_count() > 0 && 2 * t.pair_count() == n;
    if (e.pentanomial) {
        e.samples = t.pair_count();
        for (int k = 0; k < 5; ++k) {
            double d = k / 4.0 - e.score;
            variance += t.pairs[k] * d * d;
        }
    } else {
        e.samples = n;
        double dw = 1 - e.score, dd = 0.5 - e.score, dl = -e.score;
        variance = t.wins * dw * dw + t.draws * dd * dd + t.losses * dl * dl;
    }
    variance /= e.samples;
    double margin = Z95 * std::sqrt(variance / e.samples);
    e.elo = elo_of_score(e.score);
    e.lower = elo_of_score(e.score - margin);
    e.upper = elo_of_score(e.score + margin);
    return e;
}

// "+12.3", "-4.0", "+inf", "-inf".
inline std::string elo_text(double elo) {
    if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
    elo += 0.0;  // no "-0.0"
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%+.1f", elo);
    return buffer;
}

}  // namespace korvel_match
