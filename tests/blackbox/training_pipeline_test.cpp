// The training tools end to end on a tiny scale: self-play positions from
// generate_positions (the same file whatever the number of processes) and
// statically scored walks from them, a few steps of train_network with a
// falling held-out loss, and an exported file that the engine loads and
// scores as the trainer's checkpoint does. And what the position generator
// writes, checked against the games it played: every record is a logged
// position that passed the filters (not in check, a quiet best move, a
// modest score), with the search score and the game result from the side to
// move's view and the castling rights of the position; the random-walk
// expansion marks its records as having no result, scores them as the
// engine's static evaluation does (fifty-move damping included) and writes
// the same file whatever the process count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/support.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "evaluation/classical/classical.h"
#include "evaluation/classical/endgame.h"
#include "evaluation/classical/eval_records.h"
#include "evaluation/classical/kpk.h"
#include "frontend/uci_text.h"
#include "support/board_tables.h"
#include "training/record_of_position.h"
#include "support/scratch_dir.h"
#include "training/trainer.h"

namespace {

using korvel_test::tool_path;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command) { return std::system(command.c_str()); }

// Sets pos (on a fresh stack of records) to a record's position; returns its FEN.
std::string set_record_position(const PositionRecord& record, Position& pos, std::vector<PlyRecord>& stack) {
    char fen[128];
    position_record_fen(record, fen);
    for (auto& r : stack) r = PlyRecord{};
    pos.current_record = &stack[1];
    set_position(&pos, fen, 0);
    return fen;
}

class TrainingPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOL("generate_positions");
        SKIP_WITHOUT_TOOL("train_network");
        SKIP_WITHOUT_ENGINE("avx2");
        ASSERT_TRUE(scratch.made());
    }
    const korvel_test::ScratchDir scratch{"training"};
    const std::string& dir = scratch.path();
};

TEST_F(TrainingPipeline, GeneratesTrainsExportsAndTheEngineAgrees) {
    // Positions: the same seed gives the same file with 4 processes or 1.
    const std::string gen = tool_path("generate_positions") + " --games 24 --depth 3 --seed 5 ";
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

    // A few steps of training: the held-out loss falls. A few thousand game
    // positions alone are too few for that to hold for every seed; their
    // walks, scored by the static evaluation, are many and learnable.
    ASSERT_EQ(0, run(tool_path("generate_positions") + " --expand " + dir + "/a.bin --walks 4 --threads 2 " + dir +
                     "/walks.bin 2>>" + dir + "/gen.log"))
        << read_file(dir + "/gen.log");
    const std::string out = dir + "/net.nnue", checkpoint = dir + "/net.ckpt", log = dir + "/train.log";
    ASSERT_EQ(0, run(tool_path("train_network") + " --data " + dir + "/a.bin --data " + dir + "/walks.bin --out " + out +
                     " --checkpoint " + checkpoint +
                     " --epochs 2 --batch 256 --lr 0.0015 --validation 1000 --threads 2 --scale 300 2>" + log));
    // Per epoch: "validation loss F (float model), W (written file)".
    std::vector<double> losses, file_losses;
    {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            std::size_t at = line.find("validation loss ");
            if (!line.starts_with("epoch ") || at == std::string::npos) continue;
            losses.push_back(std::atof(line.c_str() + at + 16));
            std::size_t file_at = line.find("(float model), ");
            if (file_at != std::string::npos) file_losses.push_back(std::atof(line.c_str() + file_at + 15));
        }
    }
    ASSERT_EQ(losses.size(), 3u) << read_file(log);
    ASSERT_EQ(file_losses.size(), 3u) << read_file(log);
    EXPECT_LT(losses.back(), losses.front()) << read_file(log);

    // Holding out as many positions as there are is refused, not changed.
    const std::size_t walks = read_file(dir + "/walks.bin").size() / sizeof(PositionRecord);
    const std::string refused = dir + "/refused.log";
    EXPECT_NE(0, run(tool_path("train_network") + " --data " + dir + "/a.bin --data " + dir + "/walks.bin --out " + dir +
                     "/refused.nnue --epochs 1 --threads 1 --scale 300 --validation " +
                     std::to_string(count + walks) + " 2>" + refused));
    EXPECT_NE(read_file(refused).find("--validation " + std::to_string(count + walks) + ": only " +
                                      std::to_string(count + walks) + " positions were read"),
              std::string::npos)
        << read_file(refused);
    EXPECT_NE(::access((dir + "/refused.nnue").c_str(), F_OK), 0) << "a network was written";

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
        EXPECT_TRUE(korvel_test::quits_cleanly(engine, 5000));
    }

    // The engine's network value of the file is close to the float model of
    // the checkpoint.
    korvel_test::init_board_tables_once();
    ASSERT_TRUE(nnue_allocate_transformer_block(false));
    std::vector<PlyRecord> stack(4);
    Position pos{};
    auto install = [&](const std::string& path) {
        const std::string image = read_file(path);
        ASSERT_TRUE(nnue_network_file_valid(reinterpret_cast<const unsigned char*>(image.data()), image.size()));
        nnue_store_network(reinterpret_cast<const unsigned char*>(image.data()));
    };
    auto expect_close_to_checkpoint = [&](const std::string& path, int epochs) {
        training::Model model;
        training::Adam adam;
        int epoch = 0;
        ASSERT_TRUE(training::load_checkpoint(path, model, adam, &epoch));
        EXPECT_EQ(epoch, epochs);
        double total = 0;
        int compared = 0;
        for (std::size_t i = 0; i < count; i += std::max<std::size_t>(1, count / 200)) {
            const std::string fen = set_record_position(records[i], pos, stack);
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
    };
    install(out);
    expect_close_to_checkpoint(checkpoint, 2);

    // The reported loss of the written file is that of the engine's values
    // on the held-out positions: the last 1000, all walks.
    std::vector<PositionRecord> walk_records;
    ASSERT_TRUE(read_position_records((dir + "/walks.bin").c_str(), walk_records));
    ASSERT_GE(walk_records.size(), 1000u);
    auto engine_held_out_loss = [&] {
        training::LossSettings ls;
        ls.scale = 300;
        double loss = 0;
        int held_out = 0;
        for (std::size_t i = walk_records.size() - 1000; i < walk_records.size(); ++i) {
            set_record_position(walk_records[i], pos, stack);
            training::Sample s;
            if (!training::make_sample(walk_records[i], &s)) continue;
            loss += training::sample_loss(s, nnue_compute_value(&pos) / training::OUTPUT_SCALE, ls, nullptr);
            ++held_out;
        }
        EXPECT_GT(held_out, 900);
        return loss / held_out;
    };
    EXPECT_NEAR(file_losses.back(), engine_held_out_loss(), 1.5e-6) << read_file(log);

    // An epoch through the file's arithmetic, from that file: the reported
    // loss is still the engine's, and the checkpoint's float model is the
    // file written (the steps left it anywhere within the rounding steps).
    const std::string aware = dir + "/aware.nnue", aware_checkpoint = dir + "/aware.ckpt", aware_log = dir + "/aware.log";
    ASSERT_EQ(0, run(tool_path("train_network") + " --data " + dir + "/a.bin --data " + dir + "/walks.bin --init " + out +
                     " --out " + aware + " --checkpoint " + aware_checkpoint +
                     " --epochs 1 --quantization-aware 1 --batch 256 --lr 0.0015 --validation 1000 --threads 2 "
                     "--scale 300 2>" + aware_log));
    const std::string aware_text = read_file(aware_log);
    const std::size_t aware_at = aware_text.find("epoch 1: ");
    ASSERT_NE(aware_at, std::string::npos) << aware_text;
    const std::size_t aware_file_at = aware_text.find("(float model), ", aware_at);
    ASSERT_NE(aware_file_at, std::string::npos) << aware_text;
    install(aware);
    expect_close_to_checkpoint(aware_checkpoint, 1);
    EXPECT_NEAR(std::atof(aware_text.c_str() + aware_file_at + 15), engine_held_out_loss(), 1.5e-6) << aware_text;
}

std::vector<PositionRecord> read_records(const std::string& path) {
    std::vector<PositionRecord> out;
    EXPECT_TRUE(read_position_records(path.c_str(), out)) << path;
    return out;
}


struct LoggedMove {
    std::string fen, move;
    int score = 0;
    bool kept = false;
};

struct LoggedGame {
    std::vector<LoggedMove> moves;
    int white_result = 0;
};

std::vector<LoggedGame> read_log(const std::string& path) {
    std::vector<LoggedGame> games;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "game") {
            games.emplace_back();
        } else if (kind == "move" && !games.empty()) {
            // The FEN has six fields.
            LoggedMove m;
            std::string field;
            for (int i = 0; i < 6 && words >> field; ++i) m.fen += (i ? " " : "") + field;
            int kept = 0;
            words >> m.move >> m.score >> kept;
            m.kept = kept == 1;
            games.back().moves.push_back(m);
        } else if (kind == "result" && !games.empty()) {
            words >> games.back().white_result;
        }
    }
    return games;
}

// The board, side, castling rights and counter of a FEN as a record holds them.
PositionRecord record_of_fen(const std::string& fen, Position& pos, std::vector<PlyRecord>& stack) {
    for (auto& r : stack) r = PlyRecord{};
    pos.current_record = &stack[1];
    set_position(&pos, fen.c_str(), 0);
    return record_of_position(pos);
}

bool same_position(const PositionRecord& a, const PositionRecord& b) {
    return a.occupied == b.occupied && std::memcmp(a.pieces, b.pieces, sizeof a.pieces) == 0 &&
           a.side_to_move == b.side_to_move && a.fifty_move_counter == b.fifty_move_counter;
}

class TrainingData : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOL("generate_positions");
        ASSERT_TRUE(scratch.made());
        korvel_test::init_board_tables_once();
    }
    // Plays games with the generator's options, recording positions within
    // bound_cp, and reads its log and records.
    void generate_logged(const std::string& options, int bound_cp) {
        ASSERT_EQ(0, run(tool_path("generate_positions") + " " + options + " --score-bound " +
                         std::to_string(bound_cp) + " --log " + dir + "/games.log " + dir + "/games.bin 2>" + dir +
                         "/gen.err"))
            << read_file(dir + "/gen.err");
        games = read_log(dir + "/games.log");
        records = read_records(dir + "/games.bin");
    }
    const korvel_test::ScratchDir scratch{"training-data"};
    const std::string& dir = scratch.path();
    std::vector<LoggedGame> games;
    std::vector<PositionRecord> records;
};

// What was seen while checking the records of logged games.
struct RecordCheck {
    int kept = 0, dropped_check = 0, dropped_noisy = 0, castling = 0, en_passant = 0;
    int flips = 0, steady = 0, agree = 0, disagree = 0;
};

// The records of one logged game, from records[*next] on: every position
// that is not in check, has a quiet best move and a score within bound_cp is
// recorded, in order, with the game's result (white_result, for white) from
// the side to move's view.
void expect_game_records(const LoggedGame& game, int white_result, int bound_cp,
                         const std::vector<PositionRecord>& records, std::size_t* next, RecordCheck* seen) {
    std::vector<PlyRecord> stack(4);
    Position pos{};
    ASSERT_FALSE(game.moves.empty());
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        const LoggedMove& m = game.moves[i];
        const PositionRecord expected = record_of_fen(m.fen, pos, stack);
        const int stm = pos.side_to_move == WHITE ? 1 : -1;
        char text[16];
        std::snprintf(text, sizeof text, "%s", m.move.c_str());
        const Move move = parse_move(&pos, text);
        ASSERT_NE(move, 0) << m.fen << " " << m.move;
        const int kind = move_kind(move);
        const bool noisy = kind == MOVE_KIND_PROMOTION || kind == MOVE_KIND_EN_PASSANT ||
                           (kind == MOVE_KIND_PLAIN && pos.board[move_to(move)] != 0);
        const bool in_check = pos.current_record->checkers != 0;
        const bool beyond = std::abs(m.score) > bound_cp * PAWN_SCORE_UNIT / 100;
        EXPECT_EQ(m.kept, !in_check && !noisy && !beyond) << m.fen << " " << m.move;
        seen->dropped_check += in_check;
        seen->dropped_noisy += !in_check && noisy;
        seen->en_passant += kind == MOVE_KIND_EN_PASSANT;

        // Successive search scores are for alternating sides: clear
        // scores change sign from one move to the next.
        if (i + 1 < game.moves.size() && std::abs(m.score) > 60 && std::abs(game.moves[i + 1].score) > 60)
            ++((m.score > 0) != (game.moves[i + 1].score > 0) ? seen->flips : seen->steady);
        // Near a decided end, the side to move's score has the sign of its result.
        if (white_result != 0 && i + 8 >= game.moves.size() && std::abs(m.score) > 300)
            ++((m.score > 0) == (white_result * stm > 0) ? seen->agree : seen->disagree);

        if (!m.kept) continue;
        ++seen->kept;
        ASSERT_LT(*next, records.size()) << "fewer records than kept positions";
        const PositionRecord& r = records[(*next)++];
        EXPECT_TRUE(same_position(r, expected)) << m.fen;
        EXPECT_EQ(r.score, m.score) << m.fen;
        EXPECT_EQ(r.result, white_result * stm) << m.fen;
        EXPECT_EQ(r.flags, expected.flags) << m.fen << ": the castling rights, and a game result";
        EXPECT_TRUE(record_has_result(r));
        seen->castling += record_castling(r) != 0;
        char fen[128];
        position_record_fen(r, fen);
        const std::string logged_board = m.fen.substr(0, m.fen.find(' ', m.fen.find(' ', m.fen.find(' ') + 1) + 1));
        EXPECT_EQ(std::string(fen).rfind(logged_board, 0), 0u) << fen << " against " << m.fen;
    }
}

TEST_F(TrainingData, RecordsAreTheKeptPositionsOfTheLoggedGamesFromTheSideToMove) {
    const int bound = 400;  // centipawns
    generate_logged("--games 12 --depth 4 --seed 9 --threads 3 --random-plies 1-4 --best-plies 1-4 --best-depth 3",
                    bound);
    ASSERT_EQ(games.size(), 12u);

    std::size_t next = 0;
    RecordCheck seen;
    for (const LoggedGame& game : games) {
        expect_game_records(game, game.white_result, bound, records, &next, &seen);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(next, records.size()) << "records that no logged position explains";
    EXPECT_GT(seen.kept, 300);
    EXPECT_GT(seen.castling, 0) << "no record kept its castling rights";
    EXPECT_GT(seen.dropped_check + seen.dropped_noisy, 0) << "no position was filtered out";
    EXPECT_GT(seen.flips, 10 * seen.steady) << "scores do not alternate with the side to move";
    EXPECT_GT(seen.agree, 4 * seen.disagree) << "scores near the end disagree with the results";
}

// +1 when the last logged move of the game mates black, -1 when it mates
// white, 0 when the game did not end in checkmate: judged from the board
// alone, whatever the log says of the result.
int mate_result(const LoggedGame& game) {
    if (game.moves.empty()) return 0;
    std::vector<PlyRecord> stack(4);
    Position pos{};
    const LoggedMove& last = game.moves.back();
    record_of_fen(last.fen, pos, stack);
    char text[16];
    std::snprintf(text, sizeof text, "%s", last.move.c_str());
    const Move move = parse_move(&pos, text);
    if (move == 0) return 0;
    const int mover = pos.side_to_move;
    make_move(&pos, move, move_gives_check(&pos, pos.current_record, move));
    ScoredMove list[MAX_MOVES];
    if (generate_legal_moves(&pos, list) != list || pos.current_record->checkers == 0) return 0;
    return mover == WHITE ? 1 : -1;
}

// Games from a few set positions, played to the end by the rules (no
// adjudication, every score recorded): white mates; black mates; and an en
// passant capture, the only legal move, after which black mates. The
// results of the records are those of the mates on the board.
TEST_F(TrainingData, CheckmatesGiveTheRecordsTheMatingSidesResult) {
    struct Opening {
        const char* fen;
        int white_result;
    };
    const Opening openings[] = {
        {"7k/8/5K2/8/8/8/8/6R1 w - - 0 1", 1},
        {"6r1/8/8/8/8/5k2/8/7K b - - 0 1", -1},
        {"k5r1/8/4p3/3pP3/8/8/r7/7K w - d6 0 1", -1},  // exd6 e.p. is the only move
    };
    {
        std::ofstream file(dir + "/openings.fen");
        for (const Opening& o : openings) file << o.fen << "\n";
    }
    const int bound = 100000;  // centipawns: mate scores are recorded too
    generate_logged("--openings " + dir + "/openings.fen --games 3 --depth 6 --threads 2 --random-plies 0 " +
                        "--balance 100000 --resign 100000",
                    bound);
    ASSERT_EQ(games.size(), 3u);

    std::size_t next = 0;
    RecordCheck seen;
    for (std::size_t g = 0; g < games.size(); ++g) {
        ASSERT_FALSE(games[g].moves.empty());
        EXPECT_EQ(games[g].moves.front().fen, openings[g].fen);
        const int mated = mate_result(games[g]);
        EXPECT_EQ(mated, openings[g].white_result) << "game " << g << " did not end in the expected mate";
        EXPECT_EQ(games[g].white_result, mated) << "game " << g << ": the logged result";
        const std::size_t first = next;
        expect_game_records(games[g], mated, bound, records, &next, &seen);
        if (HasFatalFailure()) return;
        // Both sides' positions of the game were recorded.
        int wins = 0, losses = 0;
        for (std::size_t i = first; i < next; ++i) ++(records[i].result > 0 ? wins : losses);
        EXPECT_GT(wins, 0) << "game " << g;
        EXPECT_GT(losses, 0) << "game " << g;
    }
    EXPECT_EQ(next, records.size()) << "records that no logged position explains";
    EXPECT_EQ(seen.en_passant, 1);
    EXPECT_GT(seen.dropped_noisy, 0);
}

TEST_F(TrainingData, ExpansionIsMarkedScoredStaticallyAndIndependentOfTheProcessCount) {
    ASSERT_EQ(0, run(tool_path("generate_positions") + " --games 6 --depth 3 --seed 4 --threads 2 " + dir +
                     "/source.bin 2>" + dir + "/gen.err"))
        << read_file(dir + "/gen.err");
    // Source records with large fifty-move counters, so that damping shows.
    std::vector<PositionRecord> source = read_records(dir + "/source.bin");
    ASSERT_GT(source.size(), 50u);
    for (std::size_t i = 0; i < source.size(); i += 2) source[i].fifty_move_counter = 60;
    ASSERT_TRUE(training::write_file(dir + "/source.bin", source.data(), source.size() * sizeof(PositionRecord)));
    const std::string expand = tool_path("generate_positions") + " --expand " + dir + "/source.bin --walks 3 --seed 2 ";
    ASSERT_EQ(0, run(expand + "--threads 3 " + dir + "/a.bin 2>" + dir + "/expand.err")) << read_file(dir + "/expand.err");
    ASSERT_EQ(0, run(expand + "--threads 1 " + dir + "/b.bin 2>>" + dir + "/expand.err"));
    const std::string a = read_file(dir + "/a.bin");
    EXPECT_EQ(a, read_file(dir + "/b.bin")) << "the expansion depends on the number of processes";

    korvel_test::init_engine_tables_once();
    std::vector<MaterialRecord> material(MATERIAL_TABLE_SIZE);
    std::vector<PawnRecord> pawns(PAWN_TABLE_SIZE);
    std::vector<PlyRecord> stack(4);
    Position pos{};
    int damped = 0, castling = 0;
    const std::vector<PositionRecord> records = read_records(dir + "/a.bin");
    ASSERT_GT(records.size(), source.size());
    for (const PositionRecord& r : records) {
        EXPECT_FALSE(record_has_result(r));
        castling += record_castling(r) != 0;
        char fen[128];
        position_record_fen(r, fen);
        const PositionRecord back = record_of_fen(fen, pos, stack);
        EXPECT_EQ(back.flags, record_castling(r)) << fen;
        EXPECT_EQ(pos.current_record->checkers, 0u) << fen;
        // The engine's classical value: the hand-written score damped
        // toward zero by the fifty-move counter.
        const int raw = classical_score_with_tables(&pos, material.data(), pawns.data(), 0);
        const int counter = r.fifty_move_counter;
        EXPECT_EQ(r.score, raw * (100 - counter) / 100) << fen;
        damped += counter >= 60 && raw != 0;
    }
    EXPECT_GT(damped, 0);
    EXPECT_GT(castling, 0) << "no walk kept castling rights";
}

}  // namespace
