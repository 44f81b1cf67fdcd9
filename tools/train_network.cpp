// Trains a network from position records (tools/generate_positions) and
// writes it as a network file.
//
//   train_network --data FILE [--data FILE ...] --out NET.nnue [options]
//     --out NET.nnue      written after every epoch; "{epoch}" in the name is
//                         replaced by the epoch's number, to keep every epoch's file
//     --epochs N          passes over the training positions (default 10)
//     --epoch-size N      positions per epoch (default: all)
//     --steps N           stop after N optimizer steps in all (default: none)
//     --batch N           positions per step (default 16384)
//     --lr X              Adam learning rate (default 0.001)
//     --lr-decay G        learning rate multiplied by G after every epoch (default 0.85)
//     --lambda L          target weight of the search score against the result (default 0.75)
//     --scale K|auto      K of sigmoid(score / K), in internal units (default auto: fitted
//                         so that sigmoid(score / K) predicts the game results)
//     --validation N      the last N positions are held out (default 1% up to 200000);
//                         refused when it leaves no position to train on
//     --threads N         (default: all cores)
//     --checkpoint FILE   written after every epoch
//     --resume FILE       start from a checkpoint (parameters, moments, epoch)
//     --init NET.nnue     start from the parameters of a network file
//     --seed S            initial weights and shuffling (default 1)
//     --max-positions N   read at most N positions
//     --description TEXT  description stored in the file
//     --report-every N    progress line every N steps (default 100)
//     --real-lr F         learning-rate factor of the king-dependent rows (default 1)
//     --real-decay W      decoupled weight decay of the king-dependent rows (default 0)
//     --mirror 0|1        take about half of the training positions without castling
//                         rights with files a and h exchanged (default 1)
//     --quantization-aware N  the last N epochs train through the written file's
//                         integer arithmetic, quantizing the model before every step,
//                         with gradients passed straight through the rounding
//                         (default 0); the output bias they learn is kept as it is
//
// Progress goes to standard error: training loss, samples per second, and
// after every epoch the validation loss of the float model and of the file
// written from it (quantized, as the engine computes it), and how far the
// file's values lie from the float model's on the held-out positions (mean
// and largest |file - float|, in internal units). The file is written after
// every epoch.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "board/zobrist.h"
#include "training/trainer.h"

namespace {

struct Options {
    std::vector<std::string> data;
    std::string out;
    int epochs = 10;
    long long epoch_size = 0;
    long long steps = 0;
    int batch = 16384;
    float lr = 0.001f;
    float lr_decay = 0.85f;
    float lambda = 0.75f;
    float scale = 0;  // 0: fit
    long long validation = -1;
    int threads = 0;
    std::string checkpoint, resume, init;
    std::uint64_t seed = 1;
    long long max_positions = 0;
    std::string description;
    int report_every = 100;
    training::RowSettings rows;
    bool mirror = true;
    int quantization_aware = 0;
};

int usage() {
    std::fprintf(stderr,
                 "usage: train_network --data FILE [--data FILE ...] --out NET.nnue [--epochs N] [--epoch-size N] "
                 "[--steps N] [--batch N] [--lr X] [--lr-decay G] [--lambda L] [--scale K|auto] [--validation N] "
                 "[--threads N] [--checkpoint FILE] [--resume FILE] [--init NET.nnue] [--seed S] [--max-positions N] "
                 "[--description TEXT] [--report-every N] [--real-lr F] [--real-decay W] [--mirror 0|1] "
                 "[--quantization-aware N]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--data") o.data.push_back(v);
        else if (a == "--out") o.out = v;
        else if (a == "--epochs") o.epochs = std::atoi(v);
        else if (a == "--epoch-size") o.epoch_size = std::atoll(v);
        else if (a == "--steps") o.steps = std::atoll(v);
        else if (a == "--batch") o.batch = std::atoi(v);
        else if (a == "--lr") o.lr = std::strtof(v, nullptr);
        else if (a == "--lr-decay") o.lr_decay = std::strtof(v, nullptr);
        else if (a == "--lambda") o.lambda = std::strtof(v, nullptr);
        else if (a == "--scale") o.scale = std::string(v) == "auto" ? 0.0f : std::strtof(v, nullptr);
        else if (a == "--validation") {
            o.validation = std::atoll(v);
            if (o.validation < 0) return false;
        }
        else if (a == "--threads") o.threads = std::atoi(v);
        else if (a == "--checkpoint") o.checkpoint = v;
        else if (a == "--resume") o.resume = v;
        else if (a == "--init") o.init = v;
        else if (a == "--seed") o.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--max-positions") o.max_positions = std::atoll(v);
        else if (a == "--description") o.description = v;
        else if (a == "--report-every") o.report_every = std::atoi(v);
        else if (a == "--real-lr") o.rows.real_lr_factor = std::strtof(v, nullptr);
        else if (a == "--real-decay") o.rows.real_decay = std::strtof(v, nullptr);
        else if (a == "--mirror") o.mirror = std::atoi(v) != 0;
        else if (a == "--quantization-aware") {
            o.quantization_aware = std::atoi(v);
            if (o.quantization_aware < 0) return false;
        }
        else return false;
    }
    if (o.threads <= 0) o.threads = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return !o.data.empty() && !o.out.empty() && o.epochs >= 1 && o.batch >= 1 && o.lr > 0 && o.lambda >= 0 &&
           o.lambda <= 1 && o.scale >= 0 && o.report_every >= 1;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The network file of the model: quantized, with the output bias fitted on
// the `check` positions unless training learned it through the file.
training::QuantizedNetwork quantized_model(const training::Model& model, const std::vector<training::Sample>& check,
                                           bool calibrate, int threads) {
    training::QuantizedNetwork q;
    training::quantize(model, q, threads);
    if (calibrate) training::calibrate_output_bias(model, q, check);
    return q;
}

bool write_network(const training::QuantizedNetwork& q, const Options& o, const training::LossSettings& ls,
                   double file_loss, int epoch) {
    std::string text = o.description;
    if (text.empty()) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "Talvik network trained on the engine's own self-play games: %d epochs, lambda %.2f, "
                      "scale %.0f, validation loss %.6f.",
                      epoch, ls.lambda, ls.scale, file_loss);
        text = buf;
    }
    std::vector<unsigned char> image = training::network_file_image(q, text);
    std::string path = o.out;
    if (std::size_t at = path.find("{epoch}"); at != std::string::npos) path.replace(at, 7, std::to_string(epoch));
    if (!training::write_file(path, image.data(), image.size())) {
        std::fprintf(stderr, "train_network: could not write %s\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "wrote %s: %lld values clipped\n", path.c_str(), q.clipped);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    std::vector<PositionRecord> records;
    for (const auto& path : o.data)
        if (!read_position_records(path.c_str(), records, o.max_positions)) {
            std::fprintf(stderr, "train_network: cannot read %s\n", path.c_str());
            return 1;
        }
    if (records.size() < 2) {
        std::fprintf(stderr, "train_network: too few positions (%zu)\n", records.size());
        return 1;
    }
    long long total = static_cast<long long>(records.size());
    if (o.validation >= total) {
        std::fprintf(stderr,
                     "train_network: --validation %lld: only %lld positions were read, and at least one must be left "
                     "to train on; at most %lld can be held out\n",
                     o.validation, total, total - 1);
        return 1;
    }
    const long long validation = o.validation >= 0 ? o.validation : std::min<long long>(total / 100, 200000);
    const long long training_count = total - validation;

    std::vector<training::Sample> held_out;
    for (long long i = training_count; i < total; ++i) {
        training::Sample s;
        if (training::make_sample(records[static_cast<std::size_t>(i)], &s)) held_out.push_back(s);
    }
    std::vector<training::Sample> check(held_out.begin(), held_out.begin() + std::min<std::size_t>(held_out.size(), 2000));

    training::LossSettings ls;
    ls.lambda = o.lambda;
    if (o.scale > 0) {
        ls.scale = o.scale;
    } else {
        std::vector<training::Sample> fit;
        long long stride = std::max<long long>(1, training_count / 1000000);
        for (long long i = 0; i < training_count; i += stride) {
            training::Sample s;
            if (training::make_sample(records[static_cast<std::size_t>(i)], &s)) fit.push_back(s);
        }
        ls.scale = training::fit_score_scale(fit);
    }
    std::fprintf(stderr, "positions: %lld training, %lld held out; score scale K %.1f, lambda %.2f, %d threads\n",
                 training_count, validation, ls.scale, ls.lambda, o.threads);

    training::Model model;
    training::Adam adam;
    int epoch = 0;
    if (!o.resume.empty()) {
        if (!training::load_checkpoint(o.resume, model, adam, &epoch)) {
            std::fprintf(stderr, "train_network: cannot resume from %s\n", o.resume.c_str());
            return 1;
        }
        std::fprintf(stderr, "resumed from %s after epoch %d, step %lld\n", o.resume.c_str(), epoch, adam.step);
    } else if (!o.init.empty()) {
        std::vector<unsigned char> image;
        if (std::FILE* f = std::fopen(o.init.c_str(), "rb")) {
            image.resize(NNUE_FILE_SIZE + 1);
            image.resize(std::fread(image.data(), 1, image.size(), f));
            std::fclose(f);
        }
        if (!training::model_from_network_file(image, model)) {
            std::fprintf(stderr, "train_network: %s is not a network file\n", o.init.c_str());
            return 1;
        }
        std::fprintf(stderr, "started from the parameters of %s\n", o.init.c_str());
    } else {
        model.init(o.seed);
    }
    // Frozen king-dependent rows are left out of the passes; they must still
    // be zero then (a fresh start, or a checkpoint trained the same way).
    if (o.rows.real_lr_factor == 0.0f) {
        model.real_rows = false;
        for (std::size_t i = 0; i < std::size_t(training::REAL_ROWS) * training::HALF && !model.real_rows; ++i)
            if (model.p[training::Model::FT_W + i] != 0.0f) model.real_rows = true;
    }
    std::vector<training::Gradients> grads(static_cast<std::size_t>(o.threads));
    float lr = o.lr * std::pow(o.lr_decay, static_cast<float>(epoch));
    double validation_loss = training::mean_loss(model, held_out, ls, o.threads);
    {
        const training::QuantizedNetwork q = quantized_model(model, check, true, o.threads);
        const training::ValueGap gap = training::value_gap(model, q, held_out, o.threads);
        std::fprintf(stderr,
                     "epoch %d: validation loss %.6f (float model), %.6f (as a file); file - float: mean %.2f, "
                     "largest %.0f\n",
                     epoch, validation_loss, training::quantized_mean_loss(q, held_out, ls, o.threads), gap.mean,
                     gap.largest);
    }

    std::vector<std::uint32_t> order(static_cast<std::size_t>(training_count));
    std::iota(order.begin(), order.end(), 0u);
    std::mt19937_64 rng(o.seed * 7919 + static_cast<std::uint64_t>(epoch));
    const long long per_epoch = o.epoch_size > 0 ? std::min(o.epoch_size, training_count) : training_count;
    const auto start = std::chrono::steady_clock::now();
    long long steps_done = 0, samples_done = 0;
    std::size_t cursor = order.size();  // reshuffle at the first step
    bool stop = false;
    training::QuantizedNetwork through;
    for (; epoch < o.epochs && !stop;) {
        const bool aware = epoch >= o.epochs - o.quantization_aware;
        double loss_sum = 0;
        long long loss_steps = 0;
        for (long long done = 0; done < per_epoch && !stop;) {
            std::size_t count = static_cast<std::size_t>(std::min<long long>(o.batch, per_epoch - done));
            if (cursor + count > order.size()) {
                std::shuffle(order.begin(), order.end(), rng);
                cursor = 0;
            }
            const std::uint32_t* batch = order.data() + cursor;
            cursor += count;
            if (aware) training::quantize(model, through, o.threads);
            double loss = training::train_step(
                model, adam, grads, count,
                [&](std::size_t i, training::Sample* s) {
                    // Mirrored or not by the engine's generator, seeded
                    // from the position and the step.
                    std::uint64_t state = (static_cast<std::uint64_t>(batch[i]) << 32 ^
                                           static_cast<std::uint64_t>(steps_done + 1)) | 1;
                    const bool mirror = o.mirror && ((prng_next(&state) >> 40) & 1);
                    return training::make_sample(records[batch[i]], s, mirror);
                }, ls,
                lr, o.rows, aware ? &through : nullptr);
            done += static_cast<long long>(count);
            samples_done += static_cast<long long>(count);
            loss_sum += loss;
            ++loss_steps;
            ++steps_done;
            if (steps_done % o.report_every == 0)
                std::fprintf(stderr, "epoch %d step %lld: training loss %.6f, %.0f samples/s\n", epoch + 1,
                             steps_done, loss_sum / loss_steps, samples_done / seconds_since(start));
            if (o.steps > 0 && steps_done >= o.steps) stop = true;
        }
        ++epoch;
        const training::QuantizedNetwork q = quantized_model(model, check, !aware, o.threads);
        // After steps through the file the float parameters take the file's
        // values: the gradients that passed the rounding left them anywhere
        // within its steps, where the float model is no longer the file.
        if (aware) training::set_to_quantized(model, q);
        validation_loss = training::mean_loss(model, held_out, ls, o.threads);
        const double file_loss = training::quantized_mean_loss(q, held_out, ls, o.threads);
        const training::ValueGap gap = training::value_gap(model, q, held_out, o.threads);
        std::fprintf(stderr,
                     "epoch %d: training loss %.6f, validation loss %.6f (float model), %.6f (written file), lr %.6f, "
                     "%.0f s, %.0f samples/s; file - float: mean %.2f, largest %.0f\n",
                     epoch, loss_steps ? loss_sum / loss_steps : 0.0, validation_loss, file_loss, lr,
                     seconds_since(start), samples_done / seconds_since(start), gap.mean, gap.largest);
        lr *= o.lr_decay;
        if (!o.checkpoint.empty() && !training::save_checkpoint(o.checkpoint, model, adam, epoch))
            std::fprintf(stderr, "train_network: could not write checkpoint %s\n", o.checkpoint.c_str());
        if (!write_network(q, o, ls, file_loss, epoch)) return 1;
    }
    return 0;
}
