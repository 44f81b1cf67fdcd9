// Training of "flipped HalfKP 256x2-32-32-1" networks in floating point, with
// the quantization of the network file and an integer forward pass that
// computes exactly what the engine computes from that file.
//
// The float model: for each perspective, accumulator = bias + the rows of its
// active features, clipped to [0, 1]; the side to move's 256 values first,
// then the other side's; two hidden layers of 32 clipped to [0, 1]; one
// output o. The engine's raw network value is n = o * OUTPUT_SCALE, which it
// scales by the material and damps by the fifty-move counter; the trainer
// applies the same factors, so its prediction is on the scale of the search
// scores it learns from.
//
// Beside the 41,024 king-dependent rows the transformer has 640 virtual rows,
// one per (piece, square) whatever the king square; they learn what all king
// squares share and are added into every real row at export.
//
// A step can also pass forward through the file itself (quantization-aware
// training): the file quantized from the model gives the values and the
// loss, exactly as the engine computes them, and the gradients pass straight
// through its rounding to the float parameters.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/psq.h"
#include "evaluation/evaluate_entry.h"
#include "evaluation/network/network.h"
#include "evaluation/network/network_image.h"
#include "evaluation/network/reference.h"
#include "position_record.h"
#include "search/time_plan.h"

namespace training {

constexpr int HALF = NNUE_HALF_SIZE;            // 256
constexpr int HIDDEN = NNUE_HIDDEN_SIZE;        // 32
constexpr int INPUTS = 2 * HALF;                // 512
constexpr int REAL_ROWS = NNUE_FEATURE_COUNT;   // 41,024
constexpr int VIRTUAL_ROWS = 640;               // (piece, square) without the king
constexpr int ROWS = REAL_ROWS + VIRTUAL_ROWS;
constexpr int MAX_FEATURES = 30;                // non-king men of one position

// Quantization of the file (what the engine's integer arithmetic implies).
constexpr float TRANSFORMER_SCALE = 127.0f;           // accumulator 1.0 is 127
constexpr float HIDDEN_WEIGHT_SCALE = 64.0f;          // >> 6 after each hidden layer
constexpr float OUTPUT_SCALE = 600.0f;                // engine units per output unit
constexpr float OUTPUT_WEIGHT_SCALE = OUTPUT_SCALE * NNUE_OUTPUT_DIVISOR / 127.0f;
constexpr float HIDDEN_WEIGHT_LIMIT = 127.0f / HIDDEN_WEIGHT_SCALE;
// Hidden layer 1 keeps its byte weights within +-64, so that no sum of four
// products of inputs (at most 127) and weights leaves 16 bits: the builds
// that add such partial sums in 16 bits then compute the exact result too.
constexpr float HIDDEN1_WEIGHT_LIMIT = 64.0f / HIDDEN_WEIGHT_SCALE;
constexpr float OUTPUT_WEIGHT_LIMIT = 127.0f / OUTPUT_WEIGHT_SCALE;

// One training sample as the model sees it.
struct Sample {
    int count;                              // non-king men
    std::uint16_t real[2][MAX_FEATURES];    // [0] side to move's perspective, [1] the other
    std::uint16_t virt[2][MAX_FEATURES];
    float scale;   // d(prediction) / d(n): material factor and fifty-move damping
    float offset;  // the tempo, damped
    float score;   // search score, side to move
    float result;  // 1 win, 0.5 draw, 0 loss for the side to move
    bool has_result;  // false for positions not played in a game
};

// False for boards outside the network's domain (a king missing, too many men).
// With `mirror` the board is taken with files a and h exchanged, which leaves
// a position without castling rights as good for either side as it was: a
// second sample from such records. Records with castling rights are never
// mirrored.
inline bool make_sample(const PositionRecord& r, Sample* s, bool mirror = false) {
    std::uint8_t board[64];
    unpack_position_record(r, board);
    int king[2] = {-1, -1};
    int pawns = 0, npm = 0, men = 0;
    for (int sq = 0; sq < 64; ++sq) {
        int code = board[sq];
        if (!code) continue;
        int type = code & 7;
        if (type == KING) king[code >> 3] = sq;
        else {
            ++men;
            if (type == PAWN) ++pawns;
            else npm += piece_value[MIDDLEGAME][type];
        }
    }
    if (king[0] < 0 || king[1] < 0 || men > MAX_FEATURES) return false;
    const int stm = r.side_to_move;
    const int file_flip = mirror && record_castling(r) == 0 ? 7 : 0;
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) {
        int code = board[sq];
        if (!code || (code & 7) == KING) continue;
        for (int p = 0; p < 2; ++p) {
            int side = p == 0 ? stm : 1 - stm;
            const std::uint32_t real = nnue_feature_index(side, king[side] ^ file_flip, sq ^ file_flip, code);
            const std::uint32_t within = real % FEATURE_SQUARES_PER_KING;  // 1..640
            s->real[p][n] = static_cast<std::uint16_t>(real);
            s->virt[p][n] = static_cast<std::uint16_t>(REAL_ROWS + within - 1);
        }
        ++n;
    }
    s->count = n;
    // The engine's factors: material, fifty-move damping, and the tempo of
    // a search without a clock (as the generator searches).
    const int rule50 = r.fifty_move_counter;
    const float damping = static_cast<float>(evaluation_entry::fifty_move_damping(rule50)) /
                          evaluation_entry::FIFTY_MOVE_DAMPING_DIVISOR;
    const float material = static_cast<float>(evaluation_entry::network_material_scale(pawns, npm, rule50)) /
                           evaluation_entry::NETWORK_MATERIAL_DIVISOR;
    s->scale = material * damping;
    s->offset = UNTIMED_NETWORK_TEMPO * damping;
    s->score = r.score;
    s->has_result = record_has_result(r);
    s->result = s->has_result ? (r.result + 1) * 0.5f : 0.5f;
    return true;
}

// The float parameters, all in one array so that optimizer state and
// checkpoints treat them alike.
struct Model {
    static constexpr std::size_t FT_W = 0;
    static constexpr std::size_t FT_B = FT_W + std::size_t(ROWS) * HALF;
    static constexpr std::size_t L1_W = FT_B + HALF;               // [32][512]
    static constexpr std::size_t L1_B = L1_W + HIDDEN * INPUTS;
    static constexpr std::size_t L2_W = L1_B + HIDDEN;             // [32][32]
    static constexpr std::size_t L2_B = L2_W + HIDDEN * HIDDEN;
    static constexpr std::size_t OUT_W = L2_B + HIDDEN;            // [32]
    static constexpr std::size_t OUT_B = OUT_W + HIDDEN;
    static constexpr std::size_t SIZE = OUT_B + 1;
    static constexpr std::size_t DENSE = L1_W;  // everything from here on is small

    std::vector<float> p = std::vector<float>(SIZE, 0.0f);
    // False while the king-dependent rows are frozen at zero: the passes
    // then skip them, which saves most of the memory traffic.
    bool real_rows = true;

    float* ft_w() { return p.data() + FT_W; }
    const float* ft_w() const { return p.data() + FT_W; }

    void init(std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        auto uniform = [&](float a) { return std::uniform_real_distribution<float>(-a, a)(rng); };
        // King-dependent rows start at zero: the network first learns what
        // every king square shares, in the virtual rows.
        for (std::size_t i = 0; i < std::size_t(REAL_ROWS) * HALF; ++i) p[FT_W + i] = 0.0f;
        for (std::size_t i = std::size_t(REAL_ROWS) * HALF; i < std::size_t(ROWS) * HALF; ++i)
            p[FT_W + i] = uniform(0.05f);
        for (int i = 0; i < HALF; ++i) p[FT_B + i] = 0.25f;
        for (int i = 0; i < HIDDEN * INPUTS; ++i) p[L1_W + i] = uniform(1.0f / std::sqrt(float(INPUTS)));
        for (int i = 0; i < HIDDEN; ++i) p[L1_B + i] = 0.1f;
        for (int i = 0; i < HIDDEN * HIDDEN; ++i) p[L2_W + i] = uniform(1.0f / std::sqrt(float(HIDDEN)));
        for (int i = 0; i < HIDDEN; ++i) p[L2_B + i] = 0.1f;
        for (int i = 0; i < HIDDEN; ++i) p[OUT_W + i] = uniform(1.0f / std::sqrt(float(HIDDEN)));
        p[OUT_B] = 0.0f;
    }

    // Keeps the layer weights inside what a signed byte can hold.
    void clip_weights() {
        for (std::size_t i = L1_W; i < L1_B; ++i) p[i] = std::clamp(p[i], -HIDDEN1_WEIGHT_LIMIT, HIDDEN1_WEIGHT_LIMIT);
        for (std::size_t i = L2_W; i < L2_B; ++i) p[i] = std::clamp(p[i], -HIDDEN_WEIGHT_LIMIT, HIDDEN_WEIGHT_LIMIT);
        for (std::size_t i = OUT_W; i < OUT_B; ++i) p[i] = std::clamp(p[i], -OUTPUT_WEIGHT_LIMIT, OUTPUT_WEIGHT_LIMIT);
    }
};

inline float clip01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Intermediate values of one float forward pass.
struct Activations {
    float acc[INPUTS];  // side to move's 256, then the other's (before clipping)
    float x[INPUTS];
    float s1[HIDDEN], y1[HIDDEN];
    float s2[HIDDEN], y2[HIDDEN];
    float out;  // o; n = o * OUTPUT_SCALE
};

inline void forward(const Model& m, const Sample& s, Activations& a) {
    const float* w = m.ft_w();
    for (int p = 0; p < 2; ++p) {
        float* acc = a.acc + p * HALF;
        std::memcpy(acc, m.p.data() + Model::FT_B, sizeof(float) * HALF);
        for (int i = 0; i < s.count; ++i) {
            const float* r2 = w + std::size_t(s.virt[p][i]) * HALF;
            if (!m.real_rows) {
                for (int j = 0; j < HALF; ++j) acc[j] += r2[j];
                continue;
            }
            const float* r1 = w + std::size_t(s.real[p][i]) * HALF;
            for (int j = 0; j < HALF; ++j) acc[j] += r1[j] + r2[j];
        }
    }
    for (int j = 0; j < INPUTS; ++j) a.x[j] = clip01(a.acc[j]);
    const float* w1 = m.p.data() + Model::L1_W;
    for (int i = 0; i < HIDDEN; ++i) {
        float sum = m.p[Model::L1_B + i];
        const float* row = w1 + i * INPUTS;
        for (int j = 0; j < INPUTS; ++j) sum += row[j] * a.x[j];
        a.s1[i] = sum;
        a.y1[i] = clip01(sum);
    }
    const float* w2 = m.p.data() + Model::L2_W;
    for (int i = 0; i < HIDDEN; ++i) {
        float sum = m.p[Model::L2_B + i];
        for (int j = 0; j < HIDDEN; ++j) sum += w2[i * HIDDEN + j] * a.y1[j];
        a.s2[i] = sum;
        a.y2[i] = clip01(sum);
    }
    float out = m.p[Model::OUT_B];
    for (int j = 0; j < HIDDEN; ++j) out += m.p[Model::OUT_W + j] * a.y2[j];
    a.out = out;
}

// The raw network value n of the float model, in engine units.
inline float float_network_value(const Model& m, const Sample& s) {
    Activations a;
    forward(m, s, a);
    return a.out * OUTPUT_SCALE;
}

inline float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

// How the king-dependent rows learn: their own learning-rate factor and a
// decoupled weight decay, both to keep rows that few positions reach from
// memorising those positions.
struct RowSettings {
    float real_lr_factor = 1.0f;
    float real_decay = 0.0f;
};

struct LossSettings {
    float scale = 400.0f;   // K: win probability = sigmoid(score / K)
    float lambda = 0.75f;   // weight of the search score against the game result
};

// Positions without a game result learn their score alone.
inline float target_of(const Sample& s, const LossSettings& ls) {
    const float score = sigmoid(s.score / ls.scale);
    return s.has_result ? ls.lambda * score + (1.0f - ls.lambda) * s.result : score;
}

// Squared error in win-probability space; returns the loss, and fills
// d(loss)/d(o) when asked.
inline float sample_loss(const Sample& s, float out, const LossSettings& ls, float* d_out) {
    float pred = out * OUTPUT_SCALE * s.scale + s.offset;
    float q = sigmoid(pred / ls.scale);
    float t = target_of(s, ls);
    float e = q - t;
    if (d_out) *d_out = 2.0f * e * q * (1.0f - q) / ls.scale * s.scale * OUTPUT_SCALE;
    return e * e;
}

// Gradient buffers of one thread: dense layers in full, the transformer as a
// dense array with a flag per touched row.
struct Gradients {
    std::vector<float> g = std::vector<float>(Model::SIZE, 0.0f);
    std::vector<std::uint8_t> touched = std::vector<std::uint8_t>(ROWS, 0);
    double loss = 0;
    long long samples = 0;
};

inline void backward(const Model& m, const Sample& s, const Activations& a, float d_out, Gradients& gr) {
    float* g = gr.g.data();
    float dy2[HIDDEN], ds2[HIDDEN], dy1[HIDDEN], ds1[HIDDEN];
    g[Model::OUT_B] += d_out;
    for (int j = 0; j < HIDDEN; ++j) {
        g[Model::OUT_W + j] += d_out * a.y2[j];
        dy2[j] = d_out * m.p[Model::OUT_W + j];
        ds2[j] = (a.s2[j] > 0.0f && a.s2[j] < 1.0f) ? dy2[j] : 0.0f;
    }
    for (int j = 0; j < HIDDEN; ++j) dy1[j] = 0.0f;
    for (int i = 0; i < HIDDEN; ++i) {
        if (ds2[i] == 0.0f) continue;
        g[Model::L2_B + i] += ds2[i];
        for (int j = 0; j < HIDDEN; ++j) {
            g[Model::L2_W + i * HIDDEN + j] += ds2[i] * a.y1[j];
            dy1[j] += ds2[i] * m.p[Model::L2_W + i * HIDDEN + j];
        }
    }
    for (int j = 0; j < HIDDEN; ++j) ds1[j] = (a.s1[j] > 0.0f && a.s1[j] < 1.0f) ? dy1[j] : 0.0f;
    float dx[INPUTS];
    std::memset(dx, 0, sizeof dx);
    const float* w1 = m.p.data() + Model::L1_W;
    for (int i = 0; i < HIDDEN; ++i) {
        if (ds1[i] == 0.0f) continue;
        g[Model::L1_B + i] += ds1[i];
        float* gw = g + Model::L1_W + i * INPUTS;
        const float* row = w1 + i * INPUTS;
        const float d = ds1[i];
        for (int j = 0; j < INPUTS; ++j) {
            gw[j] += d * a.x[j];
            dx[j] += d * row[j];
        }
    }
    for (int j = 0; j < INPUTS; ++j)
        if (!(a.acc[j] > 0.0f && a.acc[j] < 1.0f)) dx[j] = 0.0f;
    float* gb = g + Model::FT_B;
    for (int p = 0; p < 2; ++p) {
        const float* d = dx + p * HALF;
        for (int j = 0; j < HALF; ++j) gb[j] += d[j];
        for (int i = 0; i < s.count; ++i) {
            const int rows[2] = {s.virt[p][i], s.real[p][i]};
            for (int k = 0; k < (m.real_rows ? 2 : 1); ++k) {
                const int r = rows[k];
                gr.touched[r] = 1;
                float* gw = g + Model::FT_W + std::size_t(r) * HALF;
                for (int j = 0; j < HALF; ++j) gw[j] += d[j];
            }
        }
    }
}

// Adam with per-row lazy updates for the transformer: rows without a
// gradient in a step keep their parameters and moments.
struct Adam {
    std::vector<float> m1 = std::vector<float>(Model::SIZE, 0.0f);
    std::vector<float> m2 = std::vector<float>(Model::SIZE, 0.0f);
    float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
    long long step = 0;

    void update(float* param, float* grad, std::size_t begin, std::size_t end, float lr, float correction1,
                float correction2) {
        for (std::size_t i = begin; i < end; ++i) {
            float g = grad[i];
            grad[i] = 0.0f;
            m1[i] = beta1 * m1[i] + (1.0f - beta1) * g;
            m2[i] = beta2 * m2[i] + (1.0f - beta2) * g * g;
            float mhat = m1[i] / correction1;
            float vhat = m2[i] / correction2;
            param[i] -= lr * mhat / (std::sqrt(vhat) + epsilon);
        }
    }
};

// Runs fn(thread, begin, end) over [0, count) split in `threads` parts.
template <class Fn>
void parallel_for(int threads, std::size_t count, Fn&& fn) {
    if (threads <= 1 || count < 2) {
        fn(0, std::size_t(0), count);
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        std::size_t b = count * t / threads, e = count * (t + 1) / threads;
        pool.emplace_back([&fn, t, b, e] { fn(t, b, e); });
    }
    for (auto& th : pool) th.join();
}

struct QuantizedNetwork;
inline void quantization_aware_forward(const QuantizedNetwork& q, const Sample& s, Activations& a);

// One optimizer step over a minibatch; returns the mean loss of the batch.
// get(i, &sample) fills sample i of the batch and returns false to skip it.
// With `through`, the file quantized from the model before the step, the
// forward pass is the file's integer arithmetic and the gradients pass
// straight through its rounding to the float parameters.
template <class GetSample>
double train_step(Model& model, Adam& adam, std::vector<Gradients>& grads, std::size_t count, GetSample&& get,
                  const LossSettings& ls, float lr, const RowSettings& rows = RowSettings{},
                  const QuantizedNetwork* through = nullptr) {
    const int threads = static_cast<int>(grads.size());
    parallel_for(threads, count, [&](int t, std::size_t b, std::size_t e) {
        Gradients& gr = grads[t];
        gr.loss = 0;
        gr.samples = 0;
        Activations a;
        Sample s;
        for (std::size_t i = b; i < e; ++i) {
            if (!get(i, &s)) continue;
            if (through) quantization_aware_forward(*through, s, a);
            else forward(model, s, a);
            float d_out = 0;
            gr.loss += sample_loss(s, a.out, ls, &d_out);
            gr.samples++;
            backward(model, s, a, d_out / static_cast<float>(count), gr);
        }
    });
    double loss = 0;
    long long used = 0;
    for (auto& gr : grads) {
        loss += gr.loss;
        used += gr.samples;
    }

    adam.step++;
    const float c1 = 1.0f - std::pow(adam.beta1, static_cast<float>(adam.step));
    const float c2 = 1.0f - std::pow(adam.beta2, static_cast<float>(adam.step));
    // Transformer rows: sum the threads' gradients of every touched row into
    // the first thread's buffer, then update the row.
    parallel_for(threads, ROWS, [&](int, std::size_t b, std::size_t e) {
        for (std::size_t r = b; r < e; ++r) {
            bool any = false;
            float* sum = grads[0].g.data() + Model::FT_W + r * HALF;
            any = grads[0].touched[r] != 0;
            for (int t = 1; t < threads; ++t) {
                if (!grads[t].touched[r]) continue;
                float* g = grads[t].g.data() + Model::FT_W + r * HALF;
                for (int j = 0; j < HALF; ++j) {
                    sum[j] += g[j];
                    g[j] = 0.0f;
                }
                grads[t].touched[r] = 0;
                any = true;
            }
            grads[0].touched[r] = 0;
            if (!any) continue;
            const bool real = r < std::size_t(REAL_ROWS);
            const float row_lr = real ? lr * rows.real_lr_factor : lr;
            float* w = model.p.data() + Model::FT_W + r * HALF;
            if (real && rows.real_decay > 0.0f) {
                const float keep = 1.0f - row_lr * rows.real_decay;
                for (int j = 0; j < HALF; ++j) w[j] *= keep;
            }
            adam.update(model.p.data(), grads[0].g.data(), Model::FT_W + r * HALF, Model::FT_W + (r + 1) * HALF,
                        row_lr, c1, c2);
        }
    });
    // Transformer biases and the small layers.
    float* g0 = grads[0].g.data();
    for (int t = 1; t < threads; ++t) {
        float* g = grads[t].g.data();
        for (std::size_t i = Model::FT_B; i < Model::SIZE; ++i) {
            g0[i] += g[i];
            g[i] = 0.0f;
        }
    }
    adam.update(model.p.data(), g0, Model::FT_B, Model::SIZE, lr, c1, c2);
    model.clip_weights();
    return used ? loss / static_cast<double>(used) : 0.0;
}

// The mean of loss(sample) over the samples, on `threads` threads.
template <class Loss>
double mean_loss_of(const std::vector<Sample>& samples, int threads, Loss&& loss) {
    std::vector<double> part(static_cast<std::size_t>(std::max(threads, 1)), 0.0);
    parallel_for(threads, samples.size(), [&](int t, std::size_t b, std::size_t e) {
        double sum = 0;
        for (std::size_t i = b; i < e; ++i) sum += loss(samples[i]);
        part[t] = sum;
    });
    double total = 0;
    for (double v : part) total += v;
    return samples.empty() ? 0.0 : total / static_cast<double>(samples.size());
}

// The loss of the float model.
inline double mean_loss(const Model& model, const std::vector<Sample>& samples, const LossSettings& ls, int threads) {
    return mean_loss_of(samples, threads, [&](const Sample& s) {
        Activations a;
        forward(model, s, a);
        return sample_loss(s, a.out, ls, nullptr);
    });
}

// K that makes sigmoid(score / K) predict the game results best (least
// squares), by golden-section search; samples without a result are left out.
inline float fit_score_scale(const std::vector<Sample>& samples) {
    auto error = [&](double k) {
        double sum = 0;
        for (const Sample& s : samples) {
            if (!s.has_result) continue;
            double e = 1.0 / (1.0 + std::exp(-s.score / k)) - s.result;
            sum += e * e;
        }
        return sum;
    };
    double lo = 50, hi = 3000;
    const double phi = 0.6180339887498949;
    double a = hi - phi * (hi - lo), b = lo + phi * (hi - lo);
    double fa = error(a), fb = error(b);
    for (int i = 0; i < 40; ++i) {
        if (fa < fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - phi * (hi - lo);
            fa = error(a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + phi * (hi - lo);
            fb = error(b);
        }
    }
    return static_cast<float>((lo + hi) / 2);
}

// ---------------------------------------------------------------------------
// Quantized network: the parameters as the file stores them (file order).

struct QuantizedNetwork {
    std::vector<std::int16_t> ft_bias = std::vector<std::int16_t>(HALF);
    std::vector<std::int16_t> ft_weight = std::vector<std::int16_t>(std::size_t(REAL_ROWS) * HALF);
    std::int32_t l1_bias[HIDDEN];
    std::int8_t l1_weight[HIDDEN * INPUTS];
    std::int32_t l2_bias[HIDDEN];
    std::int8_t l2_weight[HIDDEN * HIDDEN];
    std::int32_t out_bias;
    std::int8_t out_weight[HIDDEN];
    long long clipped = 0;  // values that did not fit and were clipped
};

inline long long quantize_value(double v, long long lo, long long hi, long long* clipped) {
    long long q = std::llround(v);
    if (q < lo) {
        ++*clipped;
        return lo;
    }
    if (q > hi) {
        ++*clipped;
        return hi;
    }
    return q;
}

// The parameters as the file stores them; the transformer's rows on
// `threads` threads.
inline void quantize(const Model& m, QuantizedNetwork& q, int threads = 1) {
    q.clipped = 0;
    long long* c = &q.clipped;
    for (int j = 0; j < HALF; ++j)
        q.ft_bias[j] = static_cast<std::int16_t>(quantize_value(m.p[Model::FT_B + j] * TRANSFORMER_SCALE, -32768, 32767, c));
    const float* w = m.ft_w();
    std::atomic<long long> row_clipped{0};
    parallel_for(threads, REAL_ROWS, [&](int, std::size_t b, std::size_t e) {
        long long clipped = 0;
        for (std::size_t r = b; r < e; ++r) {
            const std::size_t within = r % (NNUE_FEATURE_COUNT / 64);
            const float* real = w + r * HALF;
            const float* virt = within ? w + (REAL_ROWS + within - 1) * HALF : nullptr;
            for (int j = 0; j < HALF; ++j) {
                float v = real[j] + (virt ? virt[j] : 0.0f);
                q.ft_weight[r * HALF + j] =
                    static_cast<std::int16_t>(quantize_value(v * TRANSFORMER_SCALE, -32768, 32767, &clipped));
            }
        }
        row_clipped += clipped;
    });
    q.clipped += row_clipped;
    // The hidden layers' biases carry half a step of the shift that follows,
    // so that the engine's floor(sum / 64) rounds to the nearest instead.
    const float bias_scale = HIDDEN_WEIGHT_SCALE * 127.0f;
    const double half_step = (1 << NNUE_LAYER_SHIFT) / 2;
    for (int i = 0; i < HIDDEN; ++i) {
        q.l1_bias[i] = static_cast<std::int32_t>(
            quantize_value(m.p[Model::L1_B + i] * bias_scale + half_step, INT32_MIN, INT32_MAX, c));
        q.l2_bias[i] = static_cast<std::int32_t>(
            quantize_value(m.p[Model::L2_B + i] * bias_scale + half_step, INT32_MIN, INT32_MAX, c));
        q.out_weight[i] =
            static_cast<std::int8_t>(quantize_value(m.p[Model::OUT_W + i] * OUTPUT_WEIGHT_SCALE, -128, 127, c));
    }
    for (int i = 0; i < HIDDEN * INPUTS; ++i)
        q.l1_weight[i] = static_cast<std::int8_t>(quantize_value(m.p[Model::L1_W + i] * HIDDEN_WEIGHT_SCALE, -128, 127, c));
    for (int i = 0; i < HIDDEN * HIDDEN; ++i)
        q.l2_weight[i] = static_cast<std::int8_t>(quantize_value(m.p[Model::L2_W + i] * HIDDEN_WEIGHT_SCALE, -128, 127, c));
    q.out_bias = static_cast<std::int32_t>(
        quantize_value(m.p[Model::OUT_B] * OUTPUT_SCALE * NNUE_OUTPUT_DIVISOR, INT32_MIN, INT32_MAX, c));
}

// The intermediate values of the engine's pass, in its integers.
struct QuantizedActivations {
    std::int16_t acc[INPUTS];  // side to move's 256, then the other's
    int x[INPUTS];
    std::int32_t sum1[HIDDEN];  // before the shift and the clipping
    int y1[HIDDEN];
    std::int32_t sum2[HIDDEN];
    int y2[HIDDEN];
    int value;  // the raw network value n
};

// The engine's arithmetic on the quantized parameters: 16-bit wrapping
// accumulators, exact 32-bit sums, floor(sum / 64) clipped to 0..127 after
// each hidden layer, the output divided by 16 toward zero.
inline int quantized_forward(const QuantizedNetwork& q, const Sample& s, QuantizedActivations& a) {
    for (int p = 0; p < 2; ++p) {
        std::int16_t* acc = a.acc + p * HALF;
        for (int j = 0; j < HALF; ++j) acc[j] = q.ft_bias[j];
        for (int i = 0; i < s.count; ++i) {
            const std::int16_t* row = q.ft_weight.data() + std::size_t(s.real[p][i]) * HALF;
            for (int j = 0; j < HALF; ++j)
                acc[j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(acc[j]) + static_cast<std::uint16_t>(row[j]));
        }
    }
    for (int j = 0; j < INPUTS; ++j) a.x[j] = std::clamp<int>(a.acc[j], 0, 127);
    auto finish = [](std::int32_t sum) {
        std::int32_t v = std::clamp<std::int32_t>(sum, -32768, 32767) >> NNUE_LAYER_SHIFT;
        return std::clamp<std::int32_t>(v, 0, 127);
    };
    for (int i = 0; i < HIDDEN; ++i) {
        std::int32_t sum = 0;
        for (int j = 0; j < INPUTS; ++j) sum += a.x[j] * q.l1_weight[i * INPUTS + j];
        a.sum1[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(q.l1_bias[i]));
        a.y1[i] = finish(a.sum1[i]);
    }
    for (int i = 0; i < HIDDEN; ++i) {
        std::int32_t sum = 0;
        for (int j = 0; j < HIDDEN; ++j) sum += a.y1[j] * q.l2_weight[i * HIDDEN + j];
        a.sum2[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(q.l2_bias[i]));
        a.y2[i] = finish(a.sum2[i]);
    }
    std::int32_t t = 0;
    for (int j = 0; j < HIDDEN; ++j) t += a.y2[j] * q.out_weight[j];
    t = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(q.out_bias));
    a.value = t / NNUE_OUTPUT_DIVISOR;
    return a.value;
}

inline int quantized_network_value(const QuantizedNetwork& q, const Sample& s) {
    QuantizedActivations a;
    return quantized_forward(q, s, a);
}

// The file's pass in the float model's units, for training through it: every
// value is what the engine computes; a hidden sum is taken without the half
// step its bias carries, so that it passes a gradient where the float
// model's sum would.
inline void quantization_aware_forward(const QuantizedNetwork& q, const Sample& s, Activations& a) {
    QuantizedActivations qa;
    quantized_forward(q, s, qa);
    constexpr float step = 1.0f / 127.0f;
    constexpr float sum_step = 1.0f / (127.0f * (1 << NNUE_LAYER_SHIFT));
    constexpr std::int32_t half_step = (1 << NNUE_LAYER_SHIFT) / 2;
    auto pre = [&](std::int32_t sum) { return static_cast<float>(sum - half_step) * sum_step; };
    for (int j = 0; j < INPUTS; ++j) {
        a.acc[j] = qa.acc[j] * step;
        a.x[j] = qa.x[j] * step;
    }
    for (int i = 0; i < HIDDEN; ++i) {
        a.s1[i] = pre(qa.sum1[i]);
        a.y1[i] = qa.y1[i] * step;
        a.s2[i] = pre(qa.sum2[i]);
        a.y2[i] = qa.y2[i] * step;
    }
    a.out = static_cast<float>(qa.value) / OUTPUT_SCALE;
}

// The loss of the quantized network, as the engine computes it from the file.
inline double quantized_mean_loss(const QuantizedNetwork& q, const std::vector<Sample>& samples, const LossSettings& ls,
                                  int threads) {
    return mean_loss_of(samples, threads, [&](const Sample& s) {
        return sample_loss(s, static_cast<float>(quantized_network_value(q, s)) / OUTPUT_SCALE, ls, nullptr);
    });
}

// How far the file's values lie from its float model's, in internal units.
struct ValueGap {
    double mean = 0;     // mean |file - float|
    double largest = 0;  // largest |file - float|
};

inline ValueGap value_gap(const Model& m, const QuantizedNetwork& q, const std::vector<Sample>& samples, int threads) {
    const std::size_t parts = static_cast<std::size_t>(std::max(threads, 1));
    std::vector<ValueGap> part(parts);
    parallel_for(threads, samples.size(), [&](int t, std::size_t b, std::size_t e) {
        ValueGap g;
        for (std::size_t i = b; i < e; ++i) {
            const double d = std::fabs(quantized_network_value(q, samples[i]) - float_network_value(m, samples[i]));
            g.mean += d;
            g.largest = std::max(g.largest, d);
        }
        part[t] = g;
    });
    ValueGap gap;
    for (const ValueGap& g : part) {
        gap.mean += g.mean;
        gap.largest = std::max(gap.largest, g.largest);
    }
    if (!samples.empty()) gap.mean /= static_cast<double>(samples.size());
    return gap;
}

// Moves the quantized output bias so that, over the given positions, the
// integer network has the float model's mean value: the rounding of the 32
// output weights otherwise shifts every value alike.
inline void calibrate_output_bias(const Model& m, QuantizedNetwork& q, const std::vector<Sample>& samples) {
    if (samples.empty()) return;
    double diff = 0;
    for (const Sample& s : samples) diff += quantized_network_value(q, s) - float_network_value(m, s);
    double shift = std::round(diff / static_cast<double>(samples.size()) * NNUE_OUTPUT_DIVISOR);
    q.out_bias = static_cast<std::int32_t>(static_cast<double>(q.out_bias) - shift);
}

// The network file of the quantized parameters; the description is cut or
// padded with blanks to its fixed length.
inline std::vector<unsigned char> network_file_image(const QuantizedNetwork& q, const std::string& description) {
    std::vector<unsigned char> image(NNUE_FILE_SIZE, 0);
    char text[NNUE_DESCRIPTION_LENGTH + 1];
    std::snprintf(text, sizeof text, "%s", description.c_str());
    nnue_image_zero(image.data(), text);
    unsigned char* out = image.data();
    for (int j = 0; j < HALF; ++j) nnue_image_put_i16(out, NNUE_OFFSET_TRANSFORMER_BIASES + 2 * j, q.ft_bias[j]);
    for (std::size_t i = 0; i < q.ft_weight.size(); ++i)
        nnue_image_put_i16(out, NNUE_OFFSET_TRANSFORMER_WEIGHTS + 2 * i, q.ft_weight[i]);
    for (int i = 0; i < HIDDEN; ++i) {
        nnue_image_put_u32(out, NNUE_OFFSET_LAYER1_BIASES + 4 * i, static_cast<std::uint32_t>(q.l1_bias[i]));
        nnue_image_put_u32(out, NNUE_OFFSET_LAYER2_BIASES + 4 * i, static_cast<std::uint32_t>(q.l2_bias[i]));
        out[NNUE_OFFSET_OUTPUT_WEIGHTS + i] = static_cast<unsigned char>(q.out_weight[i]);
    }
    for (int i = 0; i < HIDDEN * INPUTS; ++i) out[NNUE_OFFSET_LAYER1_WEIGHTS + i] = static_cast<unsigned char>(q.l1_weight[i]);
    for (int i = 0; i < HIDDEN * HIDDEN; ++i) out[NNUE_OFFSET_LAYER2_WEIGHTS + i] = static_cast<unsigned char>(q.l2_weight[i]);
    nnue_image_put_u32(out, NNUE_OFFSET_OUTPUT_BIAS, static_cast<std::uint32_t>(q.out_bias));
    return image;
}

// The float parameters that quantize() writes as `q`, exactly: the
// transformer's real rows take what the file holds less the virtual rows,
// which are kept. Frozen real rows stay zero: the virtual rows then take the
// file's rows, which are the same for every king square.
inline void set_to_quantized(Model& m, const QuantizedNetwork& q) {
    for (int j = 0; j < HALF; ++j) m.p[Model::FT_B + j] = q.ft_bias[j] / TRANSFORMER_SCALE;
    float* w = m.ft_w();
    constexpr std::size_t per_king = NNUE_FEATURE_COUNT / 64;
    if (!m.real_rows) {
        for (std::size_t within = 1; within < per_king; ++within)
            for (int j = 0; j < HALF; ++j)
                w[(REAL_ROWS + within - 1) * HALF + j] = q.ft_weight[within * HALF + j] / TRANSFORMER_SCALE;
    } else {
        for (std::size_t r = 0; r < std::size_t(REAL_ROWS); ++r) {
            const std::size_t within = r % per_king;
            const float* virt = within ? w + (REAL_ROWS + within - 1) * HALF : nullptr;
            for (int j = 0; j < HALF; ++j)
                w[r * HALF + j] = q.ft_weight[r * HALF + j] / TRANSFORMER_SCALE - (virt ? virt[j] : 0.0f);
        }
    }
    const float bias_scale = HIDDEN_WEIGHT_SCALE * 127.0f;
    const double half_step = (1 << NNUE_LAYER_SHIFT) / 2;
    for (int i = 0; i < HIDDEN; ++i) {
        m.p[Model::L1_B + i] = static_cast<float>((q.l1_bias[i] - half_step) / bias_scale);
        m.p[Model::L2_B + i] = static_cast<float>((q.l2_bias[i] - half_step) / bias_scale);
        m.p[Model::OUT_W + i] = q.out_weight[i] / OUTPUT_WEIGHT_SCALE;
    }
    for (int i = 0; i < HIDDEN * INPUTS; ++i) m.p[Model::L1_W + i] = q.l1_weight[i] / HIDDEN_WEIGHT_SCALE;
    for (int i = 0; i < HIDDEN * HIDDEN; ++i) m.p[Model::L2_W + i] = q.l2_weight[i] / HIDDEN_WEIGHT_SCALE;
    m.p[Model::OUT_B] = static_cast<float>(q.out_bias / (OUTPUT_SCALE * NNUE_OUTPUT_DIVISOR));
}

// The float parameters of a network file: the inverse of quantize(), with
// the king-independent part left in the real rows (the virtual rows start
// at zero). False when the image is not a network file.
inline bool model_from_network_file(const std::vector<unsigned char>& image, Model& m) {
    if (!nnue_network_file_valid(image.data(), image.size())) return false;
    auto i16 = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8)));
    };
    QuantizedNetwork q;
    for (int j = 0; j < HALF; ++j) q.ft_bias[j] = i16(NNUE_OFFSET_TRANSFORMER_BIASES + 2 * j);
    for (std::size_t i = 0; i < q.ft_weight.size(); ++i) q.ft_weight[i] = i16(NNUE_OFFSET_TRANSFORMER_WEIGHTS + 2 * i);
    NnueFileLayers layers;
    nnue_reference_read_layers(image.data(), &layers);
    std::memcpy(q.l1_bias, layers.layer1_biases, sizeof q.l1_bias);
    std::memcpy(q.l1_weight, layers.layer1_weights, sizeof q.l1_weight);
    std::memcpy(q.l2_bias, layers.layer2_biases, sizeof q.l2_bias);
    std::memcpy(q.l2_weight, layers.layer2_weights, sizeof q.l2_weight);
    std::memcpy(q.out_weight, layers.output_weights, sizeof q.out_weight);
    q.out_bias = layers.output_bias;
    std::fill(m.p.begin(), m.p.end(), 0.0f);
    set_to_quantized(m, q);
    m.real_rows = true;
    return true;
}

inline bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Checkpoint: a magic word, the step and epoch, then parameters and moments.
constexpr std::uint32_t CHECKPOINT_MAGIC = 0x4B4E4331;  // "1CNK"

inline bool save_checkpoint(const std::string& path, const Model& m, const Adam& adam, int epoch) {
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    std::uint64_t head[4] = {CHECKPOINT_MAGIC, static_cast<std::uint64_t>(adam.step), static_cast<std::uint64_t>(epoch),
                             Model::SIZE};
    bool ok = std::fwrite(head, sizeof head, 1, f) == 1;
    ok = ok && std::fwrite(m.p.data(), sizeof(float), Model::SIZE, f) == Model::SIZE;
    ok = ok && std::fwrite(adam.m1.data(), sizeof(float), Model::SIZE, f) == Model::SIZE;
    ok = ok && std::fwrite(adam.m2.data(), sizeof(float), Model::SIZE, f) == Model::SIZE;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

inline bool load_checkpoint(const std::string& path, Model& m, Adam& adam, int* epoch) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint64_t head[4];
    bool ok = std::fread(head, sizeof head, 1, f) == 1 && head[0] == CHECKPOINT_MAGIC && head[3] == Model::SIZE;
    ok = ok && std::fread(m.p.data(), sizeof(float), Model::SIZE, f) == Model::SIZE;
    ok = ok && std::fread(adam.m1.data(), sizeof(float), Model::SIZE, f) == Model::SIZE;
    ok = ok && std::fread(adam.m2.data(), sizeof(float), Model::SIZE, f) == Model::SIZE;
    std::fclose(f);
    if (ok) {
        adam.step = static_cast<long long>(head[1]);
        *epoch = static_cast<int>(head[2]);
    }
    return ok;
}

}  // namespace training
