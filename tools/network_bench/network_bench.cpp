// Speed of the network evaluation of one build, on the piece-square test network:
// layers alone, full refresh plus layers, incremental update plus layers along
// a game, and the scalar reference of the same work.
//   network_bench_<build> [games]
// On a processor that may lack the build's extensions, run it through the
// gate, which says so instead of letting it die of an illegal instruction:
//   build/gate <build> build/tools/network_bench_<build> [games]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/position.h"
#include "board/start_up.h"
#include "evaluation/network/network.h"
#include "evaluation/network/network_image.h"
#include "evaluation/network/reference.h"

namespace {

using Clock = std::chrono::steady_clock;

// steady_clock never runs backwards, so a change of the system time during a run cannot distort a
// rate.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A reproducible game of up to 120 plies from the start position.
std::vector<Move> random_game(Position* pos, std::uint64_t seed) {
    // The moves are played on pos itself, because each choice needs the legal moves of the
    // position reached so far. All of them are then taken back, so the caller gets the line with
    // pos at its starting position and can replay it.
    std::vector<Move> line;
    std::uint64_t state = seed;
    for (int ply = 0; ply < 120; ++ply) {
        ScoredMove moves[MAX_MOVES];
        int count = int(generate_legal_moves(pos, moves) - moves);
        // Mate or stalemate ends the line early. It also keeps the modulo below from dividing by
        // zero.
        if (count == 0) break;
        Move m = moves[prng_next(&state) % std::uint64_t(count)].move;
        make_move(pos, m, move_gives_check(pos, pos->current_record, m));
        line.push_back(m);
    }
    for (auto it = line.rbegin(); it != line.rend(); ++it) unmake_move(pos, *it);
    return line;
}

// Writes to a volatile object must be carried out, so the compiler cannot drop the layer loops
// whose results nobody reads.
volatile int sink;

}  // namespace

int main(int argc, char** argv) {
    int games = argc > 1 ? std::atoi(argv[1]) : 200;
    init_board_tables();

    std::vector<unsigned char> image(NNUE_FILE_SIZE);
    nnue_image_piece_square(image.data());
    if (!nnue_allocate_transformer_block(false)) return 1;
    nnue_store_network(image.data());
    static NnueFileLayers layers;
    nnue_reference_read_layers(image.data(), &layers);

    std::vector<PlyRecord> records(200);
    Position pos{};
    pos.current_record = &records[1];
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

    long refresh_evals = 0, update_evals = 0, reference_evals = 0;
    double refresh_time = 0, update_time = 0, reference_time = 0;
    long sum_update = 0, sum_refresh = 0, sum_reference = 0;
    for (int g = 0; g < games; ++g) {
        pos.current_record = &records[1];
        set_position(&pos, start, 0);
        std::vector<Move> line = random_game(&pos, 0x9E3779B97F4A7C15ULL * (g + 1));

        // Incremental: every position of the game in order, each derived from its predecessor.
        records[1].accumulator_state[0] = records[1].accumulator_state[1] = ACCUMULATOR_REFRESH;
        auto t0 = Clock::now();
        sum_update += nnue_compute_value(&pos);
        for (Move m : line) {
            make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
            sum_update += nnue_compute_value(&pos);
        }
        update_time += seconds_since(t0);
        update_evals += long(line.size()) + 1;
        for (auto it = line.rbegin(); it != line.rend(); ++it) unmake_move(&pos, *it);

        // Full refresh of both perspectives at every position.
        t0 = Clock::now();
        for (std::size_t i = 0; i <= line.size(); ++i) {
            PlyRecord* r = pos.current_record;
            r->accumulator_state[0] = r->accumulator_state[1] = ACCUMULATOR_REFRESH;
            sum_refresh += nnue_compute_value(&pos);
            if (i < line.size()) make_move(&pos, line[i], move_gives_check(&pos, pos.current_record, line[i]));
        }
        refresh_time += seconds_since(t0);
        refresh_evals += long(line.size()) + 1;

        // Scalar reference: refresh from the file image and the layers in file order.
        t0 = Clock::now();
        for (std::size_t i = 0; i <= line.size(); ++i) {
            alignas(64) std::int16_t acc[2][NNUE_HALF_SIZE];
            nnue_reference_refresh(image.data(), &pos, 0, acc[0]);
            nnue_reference_refresh(image.data(), &pos, 1, acc[1]);
            int stm = pos.side_to_move;
            sum_reference += nnue_reference_layers(layers, acc[stm], acc[stm ^ 1], NNUE_HIDDEN1_PAIR_DISTANCE);
            if (i < line.size()) unmake_move(&pos, line[line.size() - 1 - i]);
        }
        reference_time += seconds_since(t0);
        reference_evals += long(line.size()) + 1;
    }

    // Layers alone on the start position's accumulators.
    pos.current_record = &records[1];
    set_position(&pos, start, 0);
    records[1].accumulator_state[0] = records[1].accumulator_state[1] = ACCUMULATOR_REFRESH;
    nnue_compute_value(&pos);
    const long layer_rounds = 2000000;
    auto t0 = Clock::now();
    for (long i = 0; i < layer_rounds; ++i) sink = nnue_evaluate_layers(records[1].accumulator[0], records[1].accumulator[1]);
    double layer_time = seconds_since(t0);
    t0 = Clock::now();
    const long reference_layer_rounds = 50000;
    for (long i = 0; i < reference_layer_rounds; ++i)
        sink = nnue_reference_layers(layers, records[1].accumulator[0], records[1].accumulator[1], NNUE_HIDDEN1_PAIR_DISTANCE);
    double reference_layer_time = seconds_since(t0);

    std::printf("%-7s layers %10.0f/s | refresh+layers %9.0f/s | update+layers %9.0f/s | "
                "scalar layers %8.0f/s | scalar refresh+layers %7.0f/s | %s\n",
                KORVEL_BUILD_NAME, layer_rounds / layer_time, refresh_evals / refresh_time,
                update_evals / update_time, reference_layer_rounds / reference_layer_time,
                reference_evals / reference_time,
                sum_update == sum_refresh && sum_refresh == sum_reference ? "values agree" : "VALUES DIFFER");
    nnue_release_network();
    return 0;
}
