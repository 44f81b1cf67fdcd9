// Incremental state against recomputation at every node of perft walks:
// keys, material, piece-square sums, check information, changed-piece
// lists, unmake, check detection, legality and pseudo-legality.
#include <algorithm>
#include <set>

#include "board_fixture.h"

using board_test::Board;
using board_test::move_text;

namespace {

// The second string is the Chess960 flag: the walk test reads its first character, and "1" turns
// on Chess960 reading of the castling field and Chess960 move text.
const char* const WALK_POSITIONS[][2] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "0"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "0"},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "0"},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", "0"},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", "0"},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", "0"},
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", "0"},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", "1"},
    {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "1"}, {"r3k3/8/8/8/8/8/8/4KR1R w Ha - 0 1", "1"},
    {"rk4r1/8/8/8/8/8/8/RK4R1 b GAga - 0 1", "1"},
    // Standard chess with king and rooks away from their usual squares.
    {"2r5/8/8/8/8/8/6PP/k2KR3 w K - 0 1", "0"},
    {"r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq - 0 1", "0"},
    {"r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQq - 0 1", "0"},
};

// Holds what make_move changes in the position itself: placement, piece counts, side to move and
// the current record pointer. The record is compared by address and not by contents, so unmake
// must step back to the very same record.
struct Snapshot {
    Bitboard by_type[7];
    Bitboard by_colour[2];
    std::uint8_t board[64];
    std::uint8_t piece_count[16];
    PlyRecord* current;
    std::uint8_t side;

    explicit Snapshot(const Position* p) : current(p->current_record), side(p->side_to_move) {
        std::copy(p->by_type, p->by_type + 7, by_type);
        std::copy(p->by_colour, p->by_colour + 2, by_colour);
        std::copy(p->board, p->board + 64, board);
        std::copy(p->piece_count, p->piece_count + 16, piece_count);
    }
    bool operator==(const Snapshot& o) const {
        return std::equal(by_type, by_type + 7, o.by_type) && std::equal(by_colour, by_colour + 2, o.by_colour) &&
               std::equal(board, board + 64, o.board) && std::equal(piece_count, piece_count + 16, o.piece_count) &&
               current == o.current && side == o.side;
    }
};

// Walks the legal move tree on the caller's board, which must outlive the walker. An ASSERT leaves
// just the function it stands in, so walk asks HasFatalFailure after the calls that can fail.
class Walker {
public:
    Board& b;
    // A second board with its own records, so that recomputing a node leaves the walked position
    // untouched.
    Board scratch;
    bool chess960;
    int nodes = 0;

    Walker(Board& board, bool c960) : b(board), chess960(c960) {}

    // Compares the current record with a from-scratch set-up of the same FEN.
    void check_against_scratch() {
        Position* p = &b.pos;
        // The position is rebuilt from its own FEN, so the comparison covers what a FEN
        // determines. History such as reversible_plies is not in the text and is not compared.
        Position* q = scratch.set(b.fen(), chess960);
        const PlyRecord* r = p->current_record;
        const PlyRecord* s = q->current_record;
        std::string where = b.fen();
        ASSERT_EQ(r->position_key, s->position_key) << where;
        ASSERT_EQ(r->pawn_key, s->pawn_key) << where;
        ASSERT_EQ(r->material_key, s->material_key) << where;
        ASSERT_EQ(r->psq_score, s->psq_score) << where;
        ASSERT_EQ(npm_word(r), npm_word(s)) << where;
        ASSERT_EQ(r->castling_rights, s->castling_rights) << where;
        ASSERT_EQ(r->en_passant_square, s->en_passant_square) << where;
        ASSERT_EQ(r->checkers, s->checkers) << where;
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(r->king_blockers[c], s->king_blockers[c]) << where;
            ASSERT_EQ(r->pinners[c], s->pinners[c]) << where;
        }
        for (int t = PAWN; t <= KING; ++t) ASSERT_EQ(r->checking_squares[t], s->checking_squares[t]) << where;
        ASSERT_EQ(r->enemy_king_square, s->enemy_king_square) << where;
        // Rebuilds the occupancy from the square array: an occupied square must be set in the
        // bitboards of its type and colour, and the union must equal by_type[0], which holds the
        // pieces of both sides.
        Bitboard all = 0;
        for (int sq = 0; sq < 64; ++sq) {
            int code = p->board[sq];
            if (!code) continue;
            all |= square_mask[sq];
            ASSERT_TRUE(p->by_type[piece_type(code)] & p->by_colour[piece_colour(code)] & square_mask[sq]) << where;
        }
        ASSERT_EQ(all, p->by_type[0]) << where;
        ASSERT_EQ(p->by_colour[WHITE] | p->by_colour[BLACK], p->by_type[0]) << where;
        ASSERT_TRUE(std::equal(p->piece_count, p->piece_count + 16, q->piece_count)) << where;
    }

    void walk(int depth) {
        ++nodes;
        check_against_scratch();
        if (depth == 0 || testing::Test::HasFatalFailure()) return;
        Position* p = &b.pos;
        PlyRecord* r = p->current_record;
        // Move lists are stacked in one buffer. This list starts where the previous record's list
        // ended, and its own end is stored before any move is made, so that a child appends behind
        // it and does not overwrite the moves still being looped over.
        ScoredMove* list = (r - 1)->list_end;
        ScoredMove* end = generate_legal_moves(p, list);
        r->list_end = end;
        for (ScoredMove* it = list; it != end; ++it) {
            Move m = it->move;
            Snapshot before(p);
            // make_move edits p->board in place, so the old placement is copied here for the
            // changed-piece check below.
            std::uint8_t parent_board[64];
            std::copy(p->board, p->board + 64, parent_board);
            // Both check predictions read the position before the move, so they must come ahead of
            // make_move.
            bool gives = move_gives_check(p, r, m);
            ASSERT_EQ(move_gives_check_quick(p, r, m), gives) << b.fen() << " " << move_text(m, chess960);
            // The predicted key is compared just for moves that change nothing but piece placement
            // and side. A special move, an en passant square before or after, or a lost castling
            // right changes the key further. The destination counts as well as the origin: a
            // capture on h8 can cost Black a right.
            bool simple = move_kind(m) == MOVE_KIND_PLAIN && !r->en_passant_square &&
                          !((p->castling_loss_mask[move_from(m)] | p->castling_loss_mask[move_to(m)]) & r->castling_rights);
            std::uint64_t guess = key_after_move(p, m);
            // Passing true and not the predicted value keeps the next comparison independent of
            // the prediction.
            make_move(p, m, true);  // computes the real checkers
            ASSERT_EQ(p->current_record->checkers != 0, gives) << "gives check " << move_text(m, chess960);
            if (simple && !p->current_record->en_passant_square) {
                ASSERT_EQ(guess, p->current_record->position_key) << move_text(m, chess960);
            }
            // The changed-piece list turns the parent board into the child board.
            const ChangedPieces& c = p->current_record->changed_pieces;
            ASSERT_GE(c.count, 1);
            // Three entries leave room for a promotion with capture: the pawn, the captured piece
            // and the new piece.
            ASSERT_LE(c.count, 3);
            ASSERT_EQ(c.piece[0], parent_board[move_from(m)]);
            // Origins are cleared in a first pass and targets filled in a second, because one
            // entry's target can be another's origin. When Chess960 castling takes the king e1 to
            // g1 and the rook g1 to f1, a single pass starting with the king would put it on g1
            // and then wipe it as the rook's origin.
            for (int i = 0; i < c.count; ++i)
                if (c.from[i] != NO_SQUARE) parent_board[c.from[i]] = 0;
            for (int i = 0; i < c.count; ++i)
                if (c.to[i] != NO_SQUARE) parent_board[c.to[i]] = std::uint8_t(c.piece[i]);
            ASSERT_TRUE(std::equal(parent_board, parent_board + 64, p->board)) << move_text(m, chess960);
            // Sibling moves reuse the same record slot, so the state left by an earlier sibling
            // must have been reset.
            ASSERT_EQ(p->current_record->accumulator_state[0], ACCUMULATOR_PENDING);
            walk(depth - 1);
            unmake_move(p, m);
            ASSERT_TRUE(Snapshot(p) == before) << "unmake " << move_text(m, chess960);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
};

// Whether making m leaves the mover's king attacked; castling also needs
// every square the king passes to be safe in the current placement.
bool king_attacked_after(Position* p, Move m) {
    int us = p->side_to_move;
    if (move_kind(m) == MOVE_KIND_CASTLING) {
        int from = move_from(m), to = move_to(m);
        // The rank comes from the origin and the side from the direction of the move. For e1 (4)
        // towards h1 (7) the target is 0 + 6 = g1, and the loop tests f1 and g1. A king already on
        // its target has no square to test.
        int target = (from & 56) + (to > from ? FILE_G : FILE_C);
        if (p->current_record->checkers) return true;
        for (int s = std::min(from, target); s <= std::max(from, target); ++s)
            if (s != from && (attackers_of_square(p, s, p->by_type[0]) & p->by_colour[us ^ 1])) return true;
    }
    // The final position is tested too, since castling also moves the rook. With a black rook on
    // a1, a white rook on b1 and the king on g1, the squares down to c1 look unattacked until the
    // b1 rook leaves. The false flag does not matter here, as the new record's checkers are not
    // read before the unmake.
    make_move(p, m, false);
    bool attacked = (attackers_of_square(p, king_square_of(p, us), p->by_type[0]) & p->by_colour[us ^ 1]) != 0;
    unmake_move(p, m);
    return attacked;
}

// The pseudo-legal set as the generators define it, including the check test.
std::set<Move> expected_pseudo_legal(Position* p) {
    const PlyRecord* r = p->current_record;
    // Room for two lists, because the quiet moves are appended behind the captures.
    ScoredMove list[2 * MAX_MOVES];
    std::set<Move> out;
    int us = p->side_to_move, ksq = king_square_of(p, us);
    ScoredMove* end = generate_capture_moves(p, list);
    end = generate_quiet_moves(p, end);
    for (ScoredMove* it = list; it != end; ++it) {
        Move m = it->move;
        int from = move_from(m), to = move_to(m);
        if (r->checkers) {
            if (move_kind(m) == MOVE_KIND_CASTLING) continue;
            if (from == ksq) {
                // The king is taken out of the occupancy so that a slider sees through its old
                // square. Otherwise a king on e2 checked by a rook on e8 would seem to escape by
                // stepping back to e1.
                if (attackers_of_square(p, to, p->by_type[0] ^ square_mask[from]) & p->by_colour[us ^ 1]) continue;
            } else {
                // In double check no single capture or block answers both checkers, so just king
                // moves remain.
                if (more_than_one(r->checkers)) continue;
                // The mask must include the checker's own square, since a capture of the checker
                // passes the same test as a block.
                Bitboard path = path_mask[ksq][lowest_square(r->checkers)];
                if (move_kind(m) == MOVE_KIND_EN_PASSANT) {
                    // It takes the checker or lands between, and never
                    // answers a check through the captured pawn's start square.
                    int taken = to ^ 8, start = taken ^ 16;
                    // For e3 (20) the pawn to take stands on 20 ^ 8 = 28 (e4) and started on 28 ^
                    // 16 = 12 (e2). The same steps lead from e6 (44) to e5 (36) and e7 (52).
                    if (path & square_mask[start]) continue;
                    if (!(r->checkers & square_mask[taken]) && !(path & square_mask[to])) continue;
                } else if (!(path & square_mask[to])) {
                    continue;
                }
            }
        }
        out.insert(m);
    }
    return out;
}

// Tries every 16-bit word as a move, including words no generator would produce, so
// pseudo-legality is checked in both directions. Legality is asked just of words that passed, and
// is compared with really making the move.
void check_all_words(Position* p, const std::string& where) {
    std::set<Move> expected = expected_pseudo_legal(p);
    for (std::uint32_t w = 0; w < 65536; ++w) {
        bool pseudo = move_is_pseudo_legal(p, w);
        ASSERT_EQ(pseudo, expected.count(w) == 1) << where << " word " << w << " " << move_text(w);
        if (pseudo) {
            ASSERT_EQ(move_is_legal(p, w), !king_attacked_after(p, w)) << where << " " << move_text(w);
        }
    }
    // Every evasion of a check passes, and the legal list is exactly the legal pseudo-legal moves.
    ScoredMove list[MAX_MOVES];
    if (p->current_record->checkers) {
        ScoredMove* end = generate_evasion_moves(p, list);
        for (ScoredMove* it = list; it != end; ++it) {
            // An evasion that leaves the king attacked may be absent from the expected set, as a
            // king step onto an attacked square is, so it is passed over. En passant evasions get
            // no such exemption and must be in the set even if they expose the king.
            if (move_kind(it->move) == MOVE_KIND_EN_PASSANT || !king_attacked_after(p, it->move)) {
                ASSERT_TRUE(expected.count(it->move)) << where << " evasion " << move_text(it->move);
            }
        }
    }
    ScoredMove* end = generate_legal_moves(p, list);
    std::set<Move> legal;
    for (ScoredMove* it = list; it != end; ++it) legal.insert(it->move);
    std::set<Move> want;
    for (Move m : expected)
        if (!king_attacked_after(p, m)) want.insert(m);
    ASSERT_EQ(legal, want) << where;
}

}  // namespace

TEST(Consistency, IncrementalStateMatchesRecomputationAtEveryNode) {
    for (const auto& entry : WALK_POSITIONS) {
        Board b;
        bool c960 = entry[1][0] == '1';
        ASSERT_TRUE(fen_is_valid(entry[0], c960, nullptr)) << entry[0];
        b.set(entry[0], c960);
        Walker w(b, c960);
        // Depth 3 from the start position visits 1 + 20 + 400 + 8902 = 9323 nodes, each with a
        // full recomputation.
        w.walk(3);
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << entry[0];
        // The root counts as one node, so more than one shows that the walk really made a move.
        EXPECT_GT(w.nodes, 1);
    }
}

TEST(Consistency, PseudoLegalityOfEveryWordMatchesTheGenerators) {
    const char* positions[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
        "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
        "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 1",
        // En passant fields with a check: ones no double step explains (from
        // a knight, from another pawn, from a rook, one the capture blocks),
        // one the step gives, one it uncovers.
        "4k3/8/8/3pP3/8/5n2/8/4K3 w - d6",
        "4k3/8/8/2pP1p2/4K3/8/8/8 w - c6",
        "4k2R/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
        "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3",
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
        "8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1",
        // Standard-chess castling: a rook that shields the king's target, and
        // king and rooks off their usual squares.
        "4k3/8/8/8/8/8/8/rR4K1 w Q - 0 1",
        "2r5/8/8/8/8/8/6PP/k2KR3 w K - 0 1",
        "r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq - 0 1",
    };
    for (const char* fen : positions) {
        Board b;
        Position* p = b.set(fen);
        check_all_words(p, fen);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        // And one ply further, where checks and en passant arise.
        for (Move m : b.legal()) {
            // The flag is worked out on the parent before the move is made. It has to be right,
            // because the checks that follow filter moves by the checkers of the new record.
            make_move(p, m, move_gives_check(p, p->current_record, m));
            check_all_words(p, std::string(fen) + " after " + move_text(m));
            unmake_move(p, m);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
        }
    }
}

TEST(Consistency, NullMoveKeepsKeysConsistent) {
    Board b, scratch;
    Position* p = b.set("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
    b.play("f2f4");
    b.play("f7f5");  // e5 attacks f6: en passant square set
    ASSERT_EQ(p->current_record->en_passant_square, SQ_F6);
    std::uint64_t fifty = p->current_record->fifty_move_counter;
    make_null_move(p);
    // Zero means no en passant square; it can stand for none because a1 can never be one.
    EXPECT_EQ(p->current_record->en_passant_square, 0);
    EXPECT_EQ(p->current_record->reversible_plies, 0);
    // Passing still counts towards the fifty-move rule: f7f5 reset the counter to 0, so it is 1
    // here, although the reversible plies start again from 0.
    EXPECT_EQ(p->current_record->fifty_move_counter, fifty + 1);
    EXPECT_EQ(p->current_record->changed_pieces.count, 0);
    // The FEN now has Black to move and no en passant square, so equal keys show that the null
    // move updated both parts.
    Position* q = scratch.set(b.fen());
    EXPECT_EQ(p->current_record->position_key, q->current_record->position_key);
    EXPECT_EQ(p->current_record->enemy_king_square, q->current_record->enemy_king_square);
    unmake_null_move(p);
    EXPECT_EQ(p->side_to_move, BLACK ^ 1);
    EXPECT_EQ(p->current_record->en_passant_square, SQ_F6);
}

TEST(Consistency, NodeCounterCountsMadeMoves) {
    Board b;
    Position* p = b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // The counter is compared as a difference, so the test does not depend on its value after set.
    std::uint64_t start = p->node_count;
    EXPECT_EQ(perft_count(p, 3), 8902u);
    EXPECT_EQ(p->node_count - start, 20u + 400u);  // the last ply is counted by list length
}
