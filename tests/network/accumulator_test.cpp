// Feature accumulators: incremental updates along random legal games equal a
// fresh refresh for both perspectives at every node, and the walk writes and
// reads exactly the records it should.
#include <cstring>
#include <vector>

#include "frontend/uci_text.h"
#include "network_fixture.h"

using namespace network_test;

namespace {

// Transformer values large enough that 30 rows leave the 16-bit range, so the
// accumulators wrap; all weight bytes in the layers.
class AccumulatorTest : public ::testing::Test {
protected:
    static NetworkImage* net;

    static void SetUpTestSuite() {
        korvel_test::init_board_tables_once();
        net = new NetworkImage;
        nnue_image_random(net->bytes.data(), 2024, 3000, 128, 40000);
    }
    static void TearDownTestSuite() {
        delete net;
        net = nullptr;
    }

    void SetUp() override {
        net->install();
        records.assign(400, PlyRecord{});
        std::memset(static_cast<void*>(records.data()), 0, records.size() * sizeof(PlyRecord));
    }

    // Sets the position on record 1; record 0 below it is marked like the
    // records before a search root.
    void start(const char* fen) {
        records[0].accumulator_state[0] = records[0].accumulator_state[1] = ACCUMULATOR_REFRESH;
        pos.current_record = &records[1];
        set_position(&pos, fen, 0);
        records[1].accumulator_state[0] = records[1].accumulator_state[1] = ACCUMULATOR_REFRESH;
    }

    PlyRecord* rec(int i) { return &records[i]; }
    int ply() const { return int(pos.current_record - records.data()) - 1; }

    // The current accumulators against the scalar refresh from the file image
    // and against the engine's own refresh in a scratch record.
    void expect_fresh(const char* where) {
        for (int side = 0; side < 2; ++side) {
            Accumulator expected;
            nnue_reference_refresh(net->bytes.data(), &pos, side, expected.values);
            ASSERT_EQ(0, std::memcmp(expected.values, pos.current_record->accumulator[side], sizeof expected.values))
                << where << ": perspective " << side << " at ply " << ply();
            ASSERT_EQ(pos.current_record->accumulator_state[side], ACCUMULATOR_VALID);
        }
        PlyRecord* saved = pos.current_record;
        scratch = *saved;
        scratch.accumulator_state[0] = scratch.accumulator_state[1] = ACCUMULATOR_REFRESH;
        pos.current_record = &scratch;
        nnue_update_accumulator(&pos, WHITE);
        nnue_update_accumulator(&pos, BLACK);
        pos.current_record = saved;
        ASSERT_EQ(0, std::memcmp(scratch.accumulator, saved->accumulator, sizeof scratch.accumulator)) << where;
    }

    void play(const char* uci_move) {
        char text[8] = {};
        std::strncpy(text, uci_move, sizeof text - 1);
        Move m = parse_move(&pos, text);
        ASSERT_NE(m, MOVE_NONE) << uci_move;
        make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
    }

    int evaluate() { return nnue_compute_value(&pos); }

    int reference_value() {
        int stm = pos.side_to_move;
        return nnue_reference_layers(net->layers, pos.current_record->accumulator[stm],
                                     pos.current_record->accumulator[stm ^ 1], NNUE_HIDDEN1_PAIR_DISTANCE);
    }

    // Overwrites a valid record's accumulators with a pattern: whatever is
    // derived from it incrementally shows the pattern, a refresh does not.
    static void poison(PlyRecord* r) {
        for (int side = 0; side < 2; ++side)
            for (int j = 0; j < NNUE_HALF_SIZE; ++j) r->accumulator[side][j] = std::int16_t(1000 + 7 * j + side);
        r->accumulator_state[0] = r->accumulator_state[1] = ACCUMULATOR_VALID;
    }
    bool shows_poison(int side) const {
        // Pattern plus at most a few rows; compare against the fresh value instead.
        Accumulator fresh;
        nnue_reference_refresh(net->bytes.data(), &pos, side, fresh.values);
        return std::memcmp(fresh.values, pos.current_record->accumulator[side], sizeof fresh.values) != 0;
    }

    std::vector<PlyRecord> records;
    Position pos{};
    PlyRecord scratch{};
};

NetworkImage* AccumulatorTest::net = nullptr;

struct GameStart {
    const char* fen;
};

// Starting points rich in castling, en passant, promotions with capture and
// king moves.
const GameStart GAME_STARTS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"r3k2r/pppq1ppp/2npbn2/4p3/2B1P3/2NP1N2/PPPQ1PPP/R3K2R w KQkq - 0 1"},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
    {"r1b1k2r/1P3ppp/8/8/8/8/1p3PPP/R1B1K2R w KQkq - 0 1"},
    {"2r1r3/1P1P1P1P/8/k7/8/7K/1p1p1p1p/2R1R3 b - - 0 1"},
    {"r3k2r/8/8/2pP4/8/8/8/R3K2R w KQkq c6 0 1"},
    {"8/8/4k3/8/3P4/8/4K3/8 w - - 0 1"},
};

// Random walks through the game tree (moves, null moves, unmakes), checking
// the accumulators at most nodes and skipping some so that updates span
// several records.
TEST_F(AccumulatorTest, IncrementalEqualsRefreshAlongRandomGames) {
    std::uint64_t state = 0x1234567;
    int specials = 0, nulls = 0, checks = 0;
    for (const GameStart& g : GAME_STARTS) {
        for (int game = 0; game < 6; ++game) {
            start(g.fen);
            std::vector<Move> line;
            for (int step = 0; step < 160; ++step) {
                std::uint64_t r = prng_next(&state);
                if (!line.empty() && r % 5 == 0) {
                    Move back = line.back();
                    line.pop_back();
                    if (back == MOVE_NULL)
                        unmake_null_move(&pos);
                    else
                        unmake_move(&pos, back);
                } else {
                    ScoredMove moves[MAX_MOVES];
                    ScoredMove* end = generate_legal_moves(&pos, moves);
                    int count = int(end - moves);
                    bool in_check = pos.current_record->checkers != 0;
                    if (count == 0 || ply() > 300) break;
                    if (!in_check && (r >> 8) % 9 == 0 && (line.empty() || line.back() != MOVE_NULL)) {
                        make_null_move(&pos);
                        line.push_back(MOVE_NULL);
                        ++nulls;
                    } else {
                        // Prefer special moves and captures half of the time.
                        std::vector<Move> special;
                        for (int i = 0; i < count; ++i) {
                            Move m = moves[i].move;
                            if (move_kind(m) != MOVE_KIND_PLAIN || pos.board[move_to(m)] != 0 ||
                                piece_type(pos.board[move_from(m)]) == KING)
                                special.push_back(m);
                        }
                        Move m = (!special.empty() && (r >> 16) % 2 == 0)
                                     ? special[(r >> 20) % special.size()]
                                     : moves[(r >> 20) % std::uint64_t(count)].move;
                        if (move_kind(m) != MOVE_KIND_PLAIN) ++specials;
                        make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
                        line.push_back(m);
                    }
                }
                if ((r >> 40) % 3 != 0) {
                    int value = evaluate();
                    ASSERT_NO_FATAL_FAILURE(expect_fresh(g.fen));
                    ASSERT_EQ(value, reference_value());
                    ++checks;
                }
            }
        }
    }
    EXPECT_GT(specials, 50);
    EXPECT_GT(nulls, 20);
    EXPECT_GT(checks, 2000);
}

// Three plies below the last valid record: the first record after it and the
// current one are written, the one between stays pending.
TEST_F(AccumulatorTest, UpdateWritesTheFirstRecordAfterTheSourceAndTheCurrentOne) {
    start("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    evaluate();
    play("g1f3");
    play("g8f6");
    play("b1c3");
    evaluate();
    ASSERT_NO_FATAL_FAILURE(expect_fresh("three plies"));
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(rec(2)->accumulator_state[side], ACCUMULATOR_VALID);
        EXPECT_EQ(rec(3)->accumulator_state[side], ACCUMULATOR_PENDING);
        EXPECT_EQ(rec(4)->accumulator_state[side], ACCUMULATOR_VALID);
    }
    // One ply further: only the new record is written.
    play("e7e5");
    evaluate();
    EXPECT_EQ(rec(3)->accumulator_state[0], ACCUMULATOR_PENDING);
    EXPECT_EQ(rec(5)->accumulator_state[0], ACCUMULATOR_VALID);
}

// A king move refreshes its own colour's perspective; the other perspective
// is still derived from the earlier record.
TEST_F(AccumulatorTest, KingMoveRefreshesOnlyTheKingsPerspective) {
    start("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    evaluate();
    play("e1g1");  // castling
    play("a7a6");
    evaluate();
    ASSERT_NO_FATAL_FAILURE(expect_fresh("after castling"));
    EXPECT_EQ(rec(2)->accumulator_state[WHITE], ACCUMULATOR_PENDING);
    EXPECT_EQ(rec(2)->accumulator_state[BLACK], ACCUMULATOR_VALID);
}

// The source's contents are really used by an update and ignored by a
// refresh: with kings and one pawn (budget 1) a move refreshes, a null move
// (cost 1) is still derived from its predecessor.
TEST_F(AccumulatorTest, BudgetOfOneRefreshesAfterMovesButNotAfterNullMoves) {
    start("8/8/4k3/8/3P4/8/4K3/8 w - - 0 1");
    evaluate();
    poison(rec(1));
    play("d4d5");
    evaluate();
    EXPECT_FALSE(shows_poison(WHITE));
    EXPECT_FALSE(shows_poison(BLACK));

    poison(rec(2));
    make_null_move(&pos);
    evaluate();
    EXPECT_EQ(0, std::memcmp(rec(3)->accumulator, rec(2)->accumulator, sizeof rec(3)->accumulator));
}

// A promotion with capture removes the pawn and the captured piece and adds
// the promoted piece, for either perspective.
TEST_F(AccumulatorTest, PromotionWithCaptureChangesThreeFeatures) {
    start("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    evaluate();
    play("b7a8q");
    for (int side = 0; side < 2; ++side) {
        FeatureList removed{}, added{};
        nnue_append_feature_changes(&pos, side, pos.current_record->changed_pieces, &removed, &added);
        EXPECT_EQ(removed.count, 2u);
        EXPECT_EQ(added.count, 1u);
    }
    evaluate();
    ASSERT_NO_FATAL_FAILURE(expect_fresh("promotion with capture"));
}

// Feature indices: own pawns take 1-64 of a king block, enemy queens 577-640;
// black's view mirrors the squares.
TEST_F(AccumulatorTest, FeatureIndicesFollowTheKingBlocks) {
    EXPECT_EQ(nnue_feature_index(WHITE, SQ_A1, SQ_A2, W_PAWN), 1u + SQ_A2);
    EXPECT_EQ(nnue_feature_index(WHITE, SQ_H8, SQ_H8, B_QUEEN), 641u * 63 + 63 + 577);
    EXPECT_EQ(nnue_feature_index(BLACK, SQ_E8, SQ_E7, B_PAWN), 641u * (SQ_E8 ^ 56) + (SQ_E7 ^ 56) + 1);
    EXPECT_EQ(nnue_feature_index(BLACK, SQ_E8, SQ_D1, W_QUEEN), 641u * (SQ_E8 ^ 56) + (SQ_D1 ^ 56) + 577);
    EXPECT_LT(nnue_feature_index(BLACK, SQ_A1, SQ_A1, W_QUEEN), std::uint32_t(NNUE_FEATURE_COUNT));
}

// Positions outside the network's domain stay within the weight rows and the
// lists: no king of a colour gives that perspective the biases alone, and a
// board full of men (more than the lists hold) still refreshes and updates.
TEST_F(AccumulatorTest, PositionsWithoutKingOrWithTooManyMenStayInBounds) {
    // (Board code needs both kings, so the position is only evaluated here.)
    start("4k3/8/8/8/8/8/PPPP4/8 w - - 0 1");  // no white king
    evaluate();
    EXPECT_EQ(0, std::memcmp(rec(1)->accumulator[WHITE], nnue_network.transformer_biases,
                             NNUE_HALF_SIZE * sizeof(std::int16_t)));
    ASSERT_NO_FATAL_FAILURE(expect_fresh("no white king"));

    start("rnbqkbnr/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/RNBQKBNR w - - 0 1");
    evaluate();
    ASSERT_NO_FATAL_FAILURE(expect_fresh("64 men"));
    make_null_move(&pos);
    evaluate();
    ASSERT_NO_FATAL_FAILURE(expect_fresh("64 men, null move"));
}

// Outside a search nothing marks the records before the first one: the walk
// must not go below the record set_position wrote (the records below hold
// valid-looking accumulators of another position here).
TEST_F(AccumulatorTest, EvaluationAfterSetPositionNeverWalksBelowItsRecord) {
    for (int i = 0; i < 5; ++i) {
        poison(rec(i));
        rec(i)->changed_pieces = ChangedPieces{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    }
    pos.current_record = &records[5];
    set_position(&pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0);
    play("e2e4");
    play("e7e5");
    evaluate();
    ASSERT_NO_FATAL_FAILURE(expect_fresh("from record 0"));
}

}  // namespace
