// The training tools end to end on a tiny scale: self-play positions from
// generate_positions (the same file whatever the number of processes), a
// few steps of train_network with a falling loss, and an exported file that
// the engine loads and scores as the trainer's checkpoint does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/support.h"
#include "support/board_tables.h"
#include "training/trainer.h"

namespace {

std::string tool(const std::string& name) { return std::string(KORVEL_BIN_DIR) + "/tools/" + name; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command) { return std::system(command.c_str()); }

class TrainingPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(tool("generate_positions").c_str(), X_OK) != 0 || ::access(tool("train_network").c_str(), X_OK) != 0)
            GTEST_SKIP() << "the training tools were not built";
        char pattern[] = "/tmp/korvel-training-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!dir.empty()) run("rm -rf " + dir);
    }
    std::string dir;
};

TEST_F(TrainingPipeline, GeneratesTrainsExportsAndTheEngineAgrees) {
    // Positions: the same seed gives the same file with 4 processes or 1.
    const std::string gen = tool("generate_positions") + " --games 24 --depth 3 --seed 5 ";
    ASSERT_EQ(0, run(gen + "--threads 4 " + dir + "/a.bin 2>" + dir + "/gen.log"));
    ASSERT_EQ(0, run(gen + "--threads 1 " + dir + "/b.bin 2>>" + dir + "/gen.log"));
    const std::string a = read_file(dir + "/a.bin");
    ASSERT_EQ(a.size() % sizeof(PositionRecord), 0u);
    const std::size_t count = a.size() / sizeof(PositionRecord);
    EXPECT_GE(count, 1000u) << read_file(dir + "/gen.log");
    EXPECT_EQ(a, read_file(dir + "/b.bin")) << "the file depends on the number of processes";

    std::vector<PositionRecord> records(count);
    std::memcpy(records.data(), a.data(), a.size());
    int decisive = 0;
    for (const auto& r : records) {
        EXPECT_LE(std::abs(r.score), 1500 * 208 / 100);
        EXPECT_GE(r.result, -1);
        EXPECT_LE(r.result, 1);
        decisive += r.result != 0;
    }
    EXPECT_GT(decisive, 0) << "no game was won";

    // A few steps of training: the held-out loss falls.
    const std::string out = dir + "/net.nnue", checkpoint = dir + "/net.ckpt", log = dir + "/train.log";
    ASSERT_EQ(0, run(tool("train_network") + " --data " + dir + "/a.bin --out " + out + " --checkpoint " + checkpoint +
                     " --epochs 2 --batch 256 --lr 0.003 --validation 300 --threads 2 --scale 300 2>" + log));
    std::vector<double> losses;
    {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            std::size_t at = line.find("validation loss ");
            if (line.starts_with("epoch ") && at != std::string::npos)
                losses.push_back(std::atof(line.c_str() + at + 16));
        }
    }
    ASSERT_EQ(losses.size(), 3u) << read_file(log);
    EXPECT_LT(losses.back(), losses.front()) << read_file(log);

    // The engine loads the file and plays on it alone.
    {
        korvel_test::EngineProcess engine("avx2");
        engine.send("setoption name EvalFile value " + out);
        engine.send("setoption name Use NNUE value Pure");
        engine.send("isready");
        engine.read_until("readyok", 20000);
        ASSERT_TRUE(engine.found_last()) << "the exported network did not load";
        engine.send("go depth 5");
        engine.read_until("bestmove", 20000);
        EXPECT_TRUE(engine.found_last());
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(5000), 0);
    }

    // The engine's network value of the file equals the trainer's integer
    // pass and is close to the float model of the checkpoint.
    korvel_test::init_board_tables_once();
    training::Model model;
    training::Adam adam;
    int epoch = 0;
    ASSERT_TRUE(training::load_checkpoint(checkpoint, model, adam, &epoch));
    EXPECT_EQ(epoch, 2);
    const std::string image = read_file(out);
    ASSERT_TRUE(nnue_network_file_valid(reinterpret_cast<const unsigned char*>(image.data()), image.size()));
    ASSERT_TRUE(nnue_allocate_transformer_block(false));
    nnue_store_network(reinterpret_cast<const unsigned char*>(image.data()));
    std::vector<PlyRecord> stack(4);
    Position pos{};
    double total = 0;
    int compared = 0;
    for (std::size_t i = 0; i < count; i += std::max<std::size_t>(1, count / 200)) {
        char fen[128];
        position_record_fen(records[i], fen);
        for (auto& r : stack) r = PlyRecord{};
        pos.current_record = &stack[1];
        set_position(&pos, fen, 0);
        training::Sample s;
        ASSERT_TRUE(training::make_sample(records[i], &s));
        const int engine = nnue_compute_value(&pos);
        const double difference = engine - training::float_network_value(model, s);
        EXPECT_NEAR(difference, 0.0, 40.0) << fen;
        total += std::fabs(difference);
        ++compared;
    }
    EXPECT_GE(compared, 150);
    EXPECT_LT(total / compared, 10.0);
}

}  // namespace
