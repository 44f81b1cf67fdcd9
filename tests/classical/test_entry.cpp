// The choice of evaluator in evaluate_position, branch by branch, with
// stand-in values for both evaluators; the network scaling, the Chess960
// corner correction, the fifty-move damping and the clamp.
#include <gtest/gtest.h>

#include <memory>

#include "evaluation/evaluate_entry.h"
#include "eval_test_board.h"
#include "search/worker.h"

using eval_test::TestBoard;

namespace {

// Passed to evaluate_position_using as the tempo. With a network output of 0 and a clock of 0, it
// is all that remains of the value in ordinary chess.
constexpr int NETWORK_TEMPO = 20;
constexpr int NET_OUTPUT = 1000;

// The returned value plus which callbacks ran. Both flags can end up true, because the hybrid rule
// may read the classical value and then still choose the network.
struct Outcome {
    int value;
    bool classical_called;
    bool network_called;
};

Outcome run_entry(TestBoard& b, int mode, int classical_value, int network_output = NET_OUTPUT) {
    Outcome o{0, false, false};
    o.value = evaluation_entry::evaluate_position_using(
        &b.pos, mode, NETWORK_TEMPO,
        [&] {
            o.classical_called = true;
            return classical_value;
        },
        [&] {
            o.network_called = true;
            return network_output;
        });
    return o;
}

// Inputs of the hybrid rule read from the position, to check that a fixture
// sits in the branch it is meant for.
struct HybridInputs {
    int e, t, npm, pawns;
};

HybridInputs inputs_of(const TestBoard& b) {
    const PlyRecord* rec = b.pos.current_record;
    HybridInputs in;
    in.npm = rec->non_pawn_material[0] + rec->non_pawn_material[1];
    in.pawns = popcount(b.pos.by_type[PAWN]);
    int eg = packed_eg(rec->psq_score);
    in.e = eg < 0 ? -eg : eg;
    // Integer division comes first, then the clock raises the threshold. QUEEN_UP at clock 0: npm
    // 16604 - 2538 = 14066, / 64 = 219, (682 + 219) x 16 = 14416, so LARGE_E needs e of at least
    // 902.
    in.t = (682 + in.npm / 64) * (16 + rec->fifty_move_counter);
    return in;
}

enum Branch { CLASSICAL, NETWORK };
enum Side { LARGE_E, SMALL_E };

struct HybridCase {
    const char* name;
    const char* fen;
    Side side;  // 16e > T or not
    int classical_value;
    std::uint64_t node_count;
    Branch expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const HybridCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* QUEEN_UP = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* OPPOSITE_BISHOPS = "2b1k3/pp6/8/8/8/8/PPPPPPPP/2B1K3 w - - 0 1";
constexpr const char* PAWN_UP = "rnbqkbnr/ppppppp1/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Node counts 0, 4 and 16 pass the node test; 1, 2, 3 and 8 fail it. Passing sends
// OPPOSITE_BISHOPS to the network as long as the classical value is not too large, but sends
// PAWN_UP to the classical evaluator.
const HybridCase HYBRID_CASES[] = {
    // 16e > T
    {"one bishop of material", "4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", LARGE_E, 5, 0, CLASSICAL},
    {"few men small value", "4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", LARGE_E, 5, 0, CLASSICAL},
    {"small classical value", QUEEN_UP, LARGE_E, 100, 1, NETWORK},
    {"just below the small value bound", QUEEN_UP, LARGE_E, -175, 1, NETWORK},
    {"at the small value bound", QUEEN_UP, LARGE_E, 176, 0, CLASSICAL},
    {"large value", QUEEN_UP, LARGE_E, 200, 0, CLASSICAL},
    {"opposite bishops node test holds", OPPOSITE_BISHOPS, LARGE_E, 300, 0, NETWORK},
    {"opposite bishops node bit 2 only", OPPOSITE_BISHOPS, LARGE_E, -300, 4, NETWORK},
    {"opposite bishops node bit 0", OPPOSITE_BISHOPS, LARGE_E, 300, 1, CLASSICAL},
    {"opposite bishops node bit 3", OPPOSITE_BISHOPS, LARGE_E, 300, 8, CLASSICAL},
    {"opposite bishops value beyond T", OPPOSITE_BISHOPS, LARGE_E, 5000, 0, CLASSICAL},
    // 16e <= T
    {"balanced start", START, SMALL_E, 5000, 0, NETWORK},
    {"pawn up node test holds", PAWN_UP, SMALL_E, 0, 0, CLASSICAL},
    {"pawn up node bit 4 only", PAWN_UP, SMALL_E, 0, 16, CLASSICAL},
    {"pawn up node bit 1", PAWN_UP, SMALL_E, 0, 2, NETWORK},
    {"one bishop of material node fails", "4k3/pppp4/8/8/8/8/8/2B1K3 w - - 0 1", SMALL_E, 0, 1, CLASSICAL},
    {"single pawn node fails", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", SMALL_E, 0, 3, CLASSICAL},
};

class HybridDecision : public ::testing::TestWithParam<HybridCase> {};

TEST_P(HybridDecision, PicksTheEvaluatorOfItsBranch) {
    const HybridCase& c = GetParam();
    TestBoard b;
    b.set(c.fen);
    // Written after set, so loading the FEN cannot replace the count that the node test reads.
    b.pos.node_count = c.node_count;
    const HybridInputs in = inputs_of(b);
    // A fixture on the wrong side of the threshold would test another branch and might still pass,
    // so the case stops here when 16e and T do not compare as declared.
    if (c.side == LARGE_E)
        ASSERT_GT(16 * in.e, in.t);
    else
        ASSERT_LE(16 * in.e, in.t);

    Outcome o = run_entry(b, EVAL_MODE_HYBRID, c.classical_value);
    if (c.expected == CLASSICAL) {
        EXPECT_TRUE(o.classical_called);
        EXPECT_FALSE(o.network_called);
        EXPECT_EQ(o.value, c.classical_value);
    } else {
        // classical_called is left unchecked: OPPOSITE_BISHOPS with node count 0 goes either way
        // on the classical value alone (300 or 5000), so that evaluator has to run before the
        // choice is made.
        EXPECT_TRUE(o.network_called);
        EXPECT_NE(o.value, c.classical_value);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, hence test_name; two
// cases must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Branches, HybridDecision, ::testing::ValuesIn(HYBRID_CASES),
                         [](const auto& info) { return eval_test::test_name(info.param.name); });

TEST(EvaluationEntry, ModesOtherThanHybridUseOneEvaluator) {
    TestBoard b;
    b.set(START);
    // Values that match no named mode fall back to the classical evaluator. The clock is 0, so 57
    // comes back undamped.
    for (int mode : {EVAL_MODE_CLASSICAL, 3, -1, 255}) {
        Outcome o = run_entry(b, mode, 57);
        EXPECT_TRUE(o.classical_called && !o.network_called) << mode;
        EXPECT_EQ(o.value, 57);
    }
    Outcome o = run_entry(b, EVAL_MODE_NETWORK, 57);
    EXPECT_TRUE(o.network_called && !o.classical_called);
}

// Start position: P = 16, npm = 16604: (8064 + 16604) / 32 = 770, + 580 =
// 1350; 1000 x 1350 / 1024 = 1318, + tempo 20. With a clock of 20 the factor
// is 1270: 1240 + 20 = 1260, damped by 80 / 100 to 1008; a negative output
// truncates toward zero: -1240 + 20 = -1220 -> -976.
TEST(EvaluationEntry, NetworkValueScaledByMaterialAndClock) {
    TestBoard b;
    b.set(START);
    EXPECT_EQ(run_entry(b, EVAL_MODE_NETWORK, 0).value, 1338);
    b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 20 1");
    EXPECT_EQ(run_entry(b, EVAL_MODE_NETWORK, 0).value, 1008);
    EXPECT_EQ(run_entry(b, EVAL_MODE_NETWORK, 0, -NET_OUTPUT).value, -976);
}

struct DampingCase {
    int clock;
    int value;
    int expected;
};

// The factor is (100 - clock) / 100, truncated toward zero and never below 0: -99 x 99 / 100 gives
// -98, and a clock of 150 gives 0, not a change of sign. Damping comes before the clamp to 31507:
// 35000 at clock 10 gives 31500, whereas clamping first would give 28356.
const DampingCase DAMPING_CASES[] = {
    {0, 31, 31},       {50, 31, 15},         {50, -31, -15},       {99, 31, 0},
    {100, 500, 0},     {150, 500, 0},        {255, -500, 0},       {0, 40000, 31507},
    {0, -40000, -31507}, {10, 35000, 31500}, {1, -99, -98},
};

TEST(EvaluationEntry, FiftyMoveDampingAndClamp) {
    TestBoard b;
    for (const DampingCase& c : DAMPING_CASES) {
        b.set("4k3/8/8/8/8/8/8/R3K3 w - - " + std::to_string(c.clock) + " 1");
        EXPECT_EQ(run_entry(b, EVAL_MODE_CLASSICAL, c.value).value, c.expected) << c.clock << " " << c.value;
    }
}

// The sign follows the side to move: a white corner bishop behind its own pawn on b2 costs White
// 150 and counts 150 for Black. A piece in front of that pawn raises this to 200; an enemy pawn on
// b2 gives 0.
TEST(EvaluationEntry, ChessCornerBishopCorrection) {
    eval_test::init_tables();
    // Squares: a1 h1 b2 g2 b3 g3 b6 g6 b7 g7 a8 h8.
    EXPECT_EQ(chess960_corner_bishop_correction(WHITE, W_BISHOP, 0, W_PAWN, 0, 0, 0, 0, 0, 0, 0, 0, 0), -150);
    EXPECT_EQ(chess960_corner_bishop_correction(WHITE, W_BISHOP, 0, W_PAWN, 0, B_KNIGHT, 0, 0, 0, 0, 0, 0, 0), -200);
    EXPECT_EQ(chess960_corner_bishop_correction(BLACK, W_BISHOP, 0, W_PAWN, 0, 0, 0, 0, 0, 0, 0, 0, 0), 150);
    EXPECT_EQ(chess960_corner_bishop_correction(WHITE, 0, 0, 0, 0, 0, 0, 0, W_PAWN, 0, B_PAWN, 0, B_BISHOP), 200);
    EXPECT_EQ(chess960_corner_bishop_correction(WHITE, W_BISHOP, 0, B_PAWN, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);

    // In the network branch only, and only in Chess960.
    TestBoard b;
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/BNRQKRNB w - - 0 1";
    b.set(fen, 1);
    // White has bishops on a1 and h1 behind pawns on b2 and g2, so 2 x 150 is taken off. The
    // output of 0 shows that the correction is added unscaled: 20 - 300 = -280.
    EXPECT_EQ(run_entry(b, EVAL_MODE_NETWORK, 0, 0).value, NETWORK_TEMPO - 300);
    EXPECT_EQ(run_entry(b, EVAL_MODE_CLASSICAL, 7, 0).value, 7);
    b.set(fen, 0);
    EXPECT_EQ(run_entry(b, EVAL_MODE_NETWORK, 0, 0).value, NETWORK_TEMPO);
}

}  // namespace

// ---------------------------------------------------------------------------
// The real entry on a worker record with its own caches and contempt.

namespace {

// Owns the two tables through raw pointers in the worker. The unique_ptr member makes the struct
// non-copyable, so they are freed once.
struct WorkerBoard {
    std::unique_ptr<SearchWorker> worker = std::make_unique<SearchWorker>();
    std::vector<PlyRecord> records = std::vector<PlyRecord>(8);

    WorkerBoard() {
        eval_test::init_tables();
        worker->material_table = allocate_material_table();
        worker->pawn_table = allocate_pawn_table();
        worker->contempt = 0;
    }
    // The body runs before the members are destroyed, so the worker still exists while its tables
    // are freed.
    ~WorkerBoard() {
        free_eval_table(worker->material_table);
        free_eval_table(worker->pawn_table);
    }
    // current_record must point at storage before set_position runs. Each call starts again at the
    // first record but keeps the caches, so later positions meet entries left by earlier ones.
    Position* set(const std::string& fen) {
        worker->position.current_record = records.data();
        set_position(&worker->position, fen.c_str(), 0);
        return &worker->position;
    }
};

// Restores the global eval_mode on scope exit, including the early return of a failed ASSERT. It
// must be constructed before the mode is changed, or it would save the new value.
struct ModeGuard {
    std::int32_t saved = eval_mode;
    ~ModeGuard() { eval_mode = saved; }
};

TEST(EvaluationEntry, HandWrittenModeOnAWorkerUsesItsCachesAndContempt) {
    ModeGuard guard;
    eval_mode = EVAL_MODE_CLASSICAL;
    WorkerBoard w;
    TestBoard reference;
    const std::int32_t contempt = make_packed_score(41, 20);
    w.worker->contempt = contempt;
    const auto positions = eval_test::random_game_positions(6, 120, 5150);
    for (const std::string& fen : positions) {
        Position* pos = w.set(fen);
        reference.set(fen);
        // The reference board receives the contempt as an argument, while the worker reads it from
        // its own field; equal results show that the field is used.
        const int expected = reference.classical(contempt);
        const int r = pos->current_record->fifty_move_counter;
        // The entry damps by the clock, the score function on the next line does not: 60 at clock
        // 25 becomes 45. The formula has no floor or clamp, so it needs clocks up to 100 and
        // values inside the clamp.
        ASSERT_EQ(evaluate_position(w.worker.get()), expected * (100 - r) / 100) << fen;
        ASSERT_EQ(compute_classical_score(w.worker.get()), expected) << fen;
        const std::uint64_t key = pos->current_record->material_key;
        // The top 13 bits of the key select one of 8192 slots, which must hold this position's key
        // after the evaluation.
        ASSERT_EQ(w.worker->material_table[key >> 51].key, key);
        const std::uint64_t pawn_key = pos->current_record->pawn_key;
        // The pawn table is indexed by the low bits; the mask reaches every slot only if
        // PAWN_TABLE_SIZE is a power of two.
        ASSERT_EQ(w.worker->pawn_table[pawn_key & (PAWN_TABLE_SIZE - 1)].key, pawn_key);
    }
}

TEST(EvaluationEntry, HybridModeKeepsTheHandWrittenValueForASinglePawn) {
    ModeGuard guard;
    eval_mode = EVAL_MODE_HYBRID;
    WorkerBoard w;
    // Zero passes the node test; 1, 2 and 8 each fail it on one bit and 11 on all three, so the
    // result must not depend on the count.
    for (std::uint64_t nodes : {0ull, 1ull, 2ull, 8ull, 11ull}) {
        Position* pos = w.set("8/8/3k4/8/8/8/4P3/4K3 w - - 0 1");
        pos->node_count = nodes;
        // The two values can be compared directly because the clock is 0, which leaves the entry's
        // result undamped.
        EXPECT_EQ(evaluate_position(w.worker.get()), compute_classical_score(w.worker.get())) << nodes;
    }
}

}  // namespace
