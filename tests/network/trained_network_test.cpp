// The trainer's side of the network file: a network trained for a few steps
// and exported must score positions in the engine exactly as the trainer's
// integer forward pass says, and close to its float model.
#include <random>
#include <vector>

#include "board/legality.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/psq.h"
#include "evaluation/evaluate_entry.h"
#include "network_fixture.h"
#include "search/limits.h"
#include "search/time_plan.h"
#include "training/record_of_position.h"
#include "training/trainer.h"

using namespace network_test;

namespace {

// Largest difference allowed between the float model and the file, in the
// engine's internal units (208 to a pawn): rounding of every parameter and
// the floor after each hidden layer.
constexpr int FLOAT_TOLERANCE = 40;
// Bounds the average of the absolute differences, so a shift that keeps each position within 40
// still fails when it affects most of them.
constexpr double FLOAT_MEAN_TOLERANCE = 10;

// Positions of seeded random games, scored by material for the side to move
// (with some noise) and given the material's sign as the result.
std::vector<PositionRecord> random_game_records(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<PositionRecord> out;
    std::vector<PlyRecord> records(260);
    Position pos{};
    while (static_cast<int>(out.size()) < count) {
        for (auto& r : records) r = PlyRecord{};
        pos.current_record = &records[1];
        set_position(&pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0);
        for (int ply = 0; ply < 200 && static_cast<int>(out.size()) < count; ++ply) {
            ScoredMove list[MAX_MOVES];
            ScoredMove* end = generate_legal_moves(&pos, list);
            if (end == list) break;
            int material = 0;
            for (int s = 0; s < 64; ++s) {
                int m = pos.board[s];
                if (m && piece_type(m) != KING)
                    material += (piece_colour(m) == pos.side_to_move ? 1 : -1) * piece_value[ENDGAME][m];
            }
            PositionRecord r = record_of_position(pos);
            r.score = static_cast<std::int16_t>(std::clamp(material + static_cast<int>(rng() % 61) - 30, -3000, 3000));
            r.result = static_cast<std::int8_t>(material > 300 ? 1 : (material < -300 ? -1 : 0));
            r.game_ply = static_cast<std::uint16_t>(ply);
            out.push_back(r);
            Move m = list[rng() % (end - list)].move;
            make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
        }
    }
    return out;
}

// `steps` optimizer steps of 256 positions over the first 2,560 samples.
void train_for(training::Model& model, training::Adam& adam, const std::vector<training::Sample>& samples,
               const training::LossSettings& ls, int steps, bool through_the_file) {
    std::vector<training::Gradients> grads(2);
    training::QuantizedNetwork through;
    for (int step = 0; step < steps; ++step) {
        std::size_t offset = static_cast<std::size_t>(step % 10) * 256;
        if (through_the_file) training::quantize(model, through, 2);
        training::train_step(
            model, adam, grads, 256,
            [&](std::size_t i, training::Sample* s) {
                *s = samples[offset + i];
                return true;
            },
            ls, 0.002f, training::RowSettings{}, through_the_file ? &through : nullptr);
    }
}

// Samples of seeded random games and the scale fitted to them.
struct RandomGameSamples {
    std::vector<PositionRecord> data;
    std::vector<training::Sample> samples;
    training::LossSettings ls;

    explicit RandomGameSamples(int count) : data(random_game_records(count, 7)) {
        for (const auto& r : data) {
            training::Sample s;
            if (training::make_sample(r, &s)) samples.push_back(s);
        }
        ls.scale = training::fit_score_scale(samples);
    }
};

TEST(TrainedNetwork, LossFallsAndTheEngineComputesWhatTheTrainerComputes) {
    korvel_test::init_board_tables_once();
    const RandomGameSamples games(3000);
    const std::vector<PositionRecord>& data = games.data;
    const std::vector<training::Sample>& samples = games.samples;
    const training::LossSettings& ls = games.ls;
    ASSERT_EQ(samples.size(), data.size());
    EXPECT_GT(ls.scale, 50.0f);
    EXPECT_LT(ls.scale, 3000.0f);

    training::Model model;
    model.init(3);
    training::Adam adam;
    const double before = training::mean_loss(model, samples, ls, 2);
    train_for(model, adam, samples, ls, 40, false);
    const double after = training::mean_loss(model, samples, ls, 2);
    EXPECT_LT(after, before * 0.9) << "training did not lower the loss";

    training::QuantizedNetwork q;
    training::quantize(model, q);
    EXPECT_EQ(q.clipped, 0);
    training::calibrate_output_bias(model, q, samples);
    NetworkImage net;
    net.bytes = training::network_file_image(q, "test network");
    net.install();

    // The transformer quantized on several threads is the same file.
    training::QuantizedNetwork threaded;
    training::quantize(model, threaded, 3);
    threaded.out_bias = q.out_bias;
    EXPECT_EQ(threaded.clipped, 0);
    EXPECT_TRUE(training::network_file_image(threaded, "test network") == net.bytes);

    // A model set to the file's values, its virtual rows kept, and a model
    // started from the file quantize back to the same file.
    training::Model set_to_file = model;
    training::set_to_quantized(set_to_file, q);
    training::QuantizedNetwork set_back;
    training::quantize(set_to_file, set_back);
    EXPECT_TRUE(training::network_file_image(set_back, "test network") == net.bytes);
    // With the king-dependent rows frozen at zero, they stay zero.
    training::Model frozen;
    frozen.init(5);
    frozen.real_rows = false;
    training::QuantizedNetwork frozen_file, frozen_back;
    training::quantize(frozen, frozen_file);
    training::set_to_quantized(frozen, frozen_file);
    EXPECT_TRUE(std::all_of(frozen.p.begin(), frozen.p.begin() + std::size_t(training::REAL_ROWS) * training::HALF,
                            [](float v) { return v == 0.0f; }));
    training::quantize(frozen, frozen_back);
    EXPECT_TRUE(training::network_file_image(frozen_back, "") == training::network_file_image(frozen_file, ""));
    training::Model from_file;
    ASSERT_TRUE(training::model_from_network_file(net.bytes, from_file));
    training::QuantizedNetwork again;
    training::quantize(from_file, again);
    EXPECT_EQ(again.clipped, 0);
    EXPECT_TRUE(training::network_file_image(again, "test network") == net.bytes);

    std::vector<PlyRecord> records(4);
    Position pos{};
    std::vector<training::Sample> compared_samples;
    double total_difference = 0, largest_difference = 0;
    for (std::size_t i = 0; i < data.size(); i += 10) {
        char fen[128];
        position_record_fen(data[i], fen);
        for (auto& r : records) r = PlyRecord{};
        pos.current_record = &records[1];
        set_position(&pos, fen, 0);
        const int engine = nnue_compute_value(&pos);
        EXPECT_EQ(engine, training::quantized_network_value(q, samples[i])) << fen;
        // Training through the file sees the engine's value.
        training::Activations a;
        training::quantization_aware_forward(q, samples[i], a);
        EXPECT_EQ(std::lround(a.out * training::OUTPUT_SCALE), engine) << fen;
        const double difference = engine - training::float_network_value(model, samples[i]);
        EXPECT_NEAR(difference, 0.0, FLOAT_TOLERANCE) << fen;
        total_difference += std::fabs(difference);
        largest_difference = std::max(largest_difference, std::fabs(difference));
        compared_samples.push_back(samples[i]);
    }
    const int compared = static_cast<int>(compared_samples.size());
    EXPECT_EQ(compared, 300);
    // The trainer's measure of the gap is the engine's.
    const training::ValueGap gap = training::value_gap(model, q, compared_samples, 3);
    EXPECT_NEAR(gap.mean, total_difference / compared, 1e-9);
    EXPECT_NEAR(gap.largest, largest_difference, 1e-9);
    EXPECT_GT(gap.largest, 0.0);

    // A mirrored sample is the sample of the board with files a and h
    // exchanged (records with castling rights are never mirrored).
    for (std::size_t i = 0; i < data.size(); i += 37) {
        if (record_castling(data[i])) continue;
        PositionRecord mirrored = data[i];
        std::uint8_t board[64], flipped[64];
        unpack_position_record(data[i], board);
        for (int sq = 0; sq < 64; ++sq) flipped[sq ^ 7] = board[sq];
        pack_position_record(flipped, data[i].side_to_move, &mirrored);
        mirrored.fifty_move_counter = data[i].fifty_move_counter;
        char fen[128];
        position_record_fen(mirrored, fen);
        for (auto& r : records) r = PlyRecord{};
        pos.current_record = &records[1];
        set_position(&pos, fen, 0);
        training::Sample s;
        ASSERT_TRUE(training::make_sample(data[i], &s, true));
        EXPECT_EQ(nnue_compute_value(&pos), training::quantized_network_value(q, s)) << fen;
    }
    EXPECT_LT(total_difference / compared, FLOAT_MEAN_TOLERANCE);
}

// Steps taken through the file's arithmetic lower the loss of the file they
// write (its output bias as they learned it), where steps of the float model
// alone leave the file a worse fit than the float model.
TEST(TrainedNetwork, TrainingThroughTheFileLowersTheFileLoss) {
    korvel_test::init_board_tables_once();
    const RandomGameSamples games(3000);
    training::Model model;
    model.init(3);
    training::Adam adam;
    train_for(model, adam, games.samples, games.ls, 40, false);
    auto file_loss = [&](const training::Model& m) {
        training::QuantizedNetwork q;
        training::quantize(m, q);
        return training::quantized_mean_loss(q, games.samples, games.ls, 2);
    };
    training::Model float_steps = model, aware_steps = model;
    training::Adam float_adam = adam, aware_adam = adam;
    train_for(float_steps, float_adam, games.samples, games.ls, 20, false);
    train_for(aware_steps, aware_adam, games.samples, games.ls, 20, true);
    const double start = file_loss(model);
    EXPECT_LT(file_loss(aware_steps), start);
    EXPECT_LT(file_loss(aware_steps), file_loss(float_steps));
}

TEST(TrainedNetwork, RecordsRoundTripThroughTheirFen) {
    korvel_test::init_board_tables_once();
    std::vector<PositionRecord> data = random_game_records(400, 11);
    std::vector<PlyRecord> records(4);
    Position pos{};
    for (const auto& r : data) {
        char fen[128];
        position_record_fen(r, fen);
        for (auto& rec : records) rec = PlyRecord{};
        pos.current_record = &records[1];
        set_position(&pos, fen, 0);
        PositionRecord back;
        pack_position_record(pos.board, pos.side_to_move, &back);
        EXPECT_EQ(back.occupied, r.occupied) << fen;
        EXPECT_EQ(0, std::memcmp(back.pieces, r.pieces, sizeof r.pieces)) << fen;
        EXPECT_EQ(back.side_to_move, r.side_to_move) << fen;
        EXPECT_EQ(pos.current_record->fifty_move_counter, r.fifty_move_counter) << fen;
        EXPECT_EQ(pos.current_record->castling_rights, record_castling(r)) << fen;
    }
}

// The tempo the engine's clock plan adds in a search to a fixed depth, as
// the position generator searches.
int engine_tempo_of_a_depth_search() {
    go_limits = GoLimits{};
    go_limits.depth = 8;
    ClockPlanSettings in{};
    in.move_overhead = 10;
    in.slow_mover = 100;
    in.workers = 1;
    plan_move_time_with(WHITE, 0, in);
    return clock_plan.network_tempo;
}

// The trainer predicts n * scale + offset for a raw network value n; the
// engine's evaluation in network mode, with the tempo of its own plan for a
// search to a fixed depth, must give the same, within the rounding of its
// integer steps: material factor, tempo, fifty-move damping.
TEST(TrainedNetwork, TrainerScalesTheNetworkValueAsTheEngineDoes) {
    korvel_test::init_board_tables_once();
    const int tempo = engine_tempo_of_a_depth_search();
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 3 9",
        "8/5pk1/6p1/8/3R4/6P1/5PK1/8 w - - 37 60",
        "8/8/4k3/8/8/3K4/4P3/8 b - - 0 70",
        "4k3/8/8/8/8/8/8/4K2R w K - 99 120",
        "6k1/5ppp/8/8/8/8/q4PPP/1Q4K1 w - - 70 45",
        "3qk3/8/8/8/8/8/8/3QK3 b - - 100 90",
    };
    const int raw_values[] = {-2600, -350, -1, 0, 7, 420, 3100};
    std::vector<PlyRecord> records(4);
    Position pos{};
    for (const char* fen : fens) {
        for (auto& r : records) r = PlyRecord{};
        pos.current_record = &records[1];
        set_position(&pos, fen, 0);
        const PositionRecord record = record_of_position(pos);
        training::Sample s;
        ASSERT_TRUE(training::make_sample(record, &s)) << fen;
        for (int n : raw_values) {
            const int engine = evaluation_entry::evaluate_position_using(
                &pos, EVAL_MODE_NETWORK, tempo, [] { return 0; }, [n] { return n; });
            EXPECT_NEAR(n * s.scale + s.offset, engine, 2.0) << fen << " raw " << n;
        }
    }
}

// Records with castling rights are never mirrored (the rights would then
// belong to a king and rook on other squares); records without a game
// result learn their score alone and stay out of the fit of the scale.
TEST(TrainedNetwork, CastlingRecordsStayUnmirroredAndResultlessRecordsLearnTheirScore) {
    korvel_test::init_board_tables_once();
    std::vector<PositionRecord> data = random_game_records(2000, 5);
    int with_castling = 0, without = 0;
    for (const PositionRecord& r : data) {
        training::Sample plain{}, mirrored{};
        ASSERT_TRUE(training::make_sample(r, &plain, false));
        ASSERT_TRUE(training::make_sample(r, &mirrored, true));
        const bool same = std::memcmp(plain.real, mirrored.real, sizeof plain.real) == 0;
        if (record_castling(r)) {
            ++with_castling;
            EXPECT_TRUE(same);
        } else if (r.occupied != 0) {
            ++without;
            EXPECT_FALSE(same);
        }
    }
    EXPECT_GT(with_castling, 100);
    EXPECT_GT(without, 100);

    training::LossSettings ls;
    ls.scale = 300;
    ls.lambda = 0.5f;
    std::vector<training::Sample> samples;
    for (const PositionRecord& r : data) {
        training::Sample s;
        ASSERT_TRUE(training::make_sample(r, &s));
        ASSERT_TRUE(s.has_result);
        samples.push_back(s);
    }
    const float fitted = training::fit_score_scale(samples);
    // The same positions again as random-walk records: scored, no result.
    std::vector<training::Sample> with_walks = samples;
    for (PositionRecord r : data) {
        r.flags |= RECORD_NO_RESULT;
        r.result = 0;
        training::Sample s;
        ASSERT_TRUE(training::make_sample(r, &s));
        EXPECT_FALSE(s.has_result);
        EXPECT_FLOAT_EQ(training::target_of(s, ls), training::sigmoid(s.score / ls.scale));
        with_walks.push_back(s);
    }
    EXPECT_FLOAT_EQ(training::fit_score_scale(with_walks), fitted);
    const training::Sample& game = samples[0];
    EXPECT_FLOAT_EQ(training::target_of(game, ls), 0.5f * training::sigmoid(game.score / 300) + 0.5f * game.result);
}

}  // namespace
