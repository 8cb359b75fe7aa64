// Measurements of a live engine's output: levels of one frequency over
// short windows, band levels of music, the largest sample step, and a
// driver that feeds a LiveEngine in host-sized blocks with changes between
// them. Shared by the tests and the figures tool.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "engine/live_engine.h"
#include "engine/presets.h"
#include "tools/democlip/groove.h"

namespace sonivex::live {

inline constexpr double kTwoPi = 6.283185307179586;

// Interleaved stereo (or mono) sine, the same in every channel.
inline std::vector<float> sineSignal(double hz, double amplitude, int frames, int channels, int rate) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i) * channels + c] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * i / rate));
    return v;
}

// Runs interleaved audio through the engine in blocks of `block` frames;
// before each block, `before(frame)` may change settings.
inline std::vector<float> runLive(LiveEngine& engine, const std::vector<float>& input, int block,
                                  const std::function<void(int)>& before = {}) {
    const int ch = engine.channels();
    const int frames = static_cast<int>(input.size()) / ch;
    std::vector<float> planarIn(static_cast<size_t>(block) * ch), planarOut(planarIn.size());
    std::vector<float> out(input.size());
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        if (before) before(start);
        const float* in[2];
        float* o[2];
        for (int c = 0; c < ch; ++c) {
            in[c] = planarIn.data() + static_cast<size_t>(c) * block;
            o[c] = planarOut.data() + static_cast<size_t>(c) * block;
            for (int f = 0; f < n; ++f)
                planarIn[static_cast<size_t>(c) * block + f] = input[static_cast<size_t>(start + f) * ch + c];
        }
        engine.process(in, o, n);
        for (int c = 0; c < ch; ++c)
            for (int f = 0; f < n; ++f)
                out[static_cast<size_t>(start + f) * ch + c] = planarOut[static_cast<size_t>(c) * block + f];
    }
    return out;
}

// The input delayed by `delay` frames, silence before it.
inline std::vector<float> delayed(const std::vector<float>& input, int channels, int delay) {
    std::vector<float> d(input.size(), 0.0f);
    const size_t shift = static_cast<size_t>(delay) * channels;
    if (shift < input.size()) std::copy(input.begin(), input.end() - static_cast<long>(shift), d.begin() + static_cast<long>(shift));
    return d;
}

// Level (dB) of frequency hz in channel c over Hann windows of a whole
// number of periods (at least two and 4 ms), every quarter window; entry i
// covers frames [starts[i], starts[i] + window).
struct Levels {
    std::vector<int> starts;
    std::vector<double> db;
    int window = 0;
};

inline Levels toneLevels(const std::vector<float>& v, int channels, int c, int rate, double hz, int from, int to) {
    Levels l;
    const double periods = std::max(2.0, std::ceil(0.004 * hz));
    l.window = static_cast<int>(std::lround(periods * rate / hz));
    std::vector<double> w(l.window);
    double sum = 0;
    for (int i = 0; i < l.window; ++i) sum += w[i] = 0.5 - 0.5 * std::cos(kTwoPi * (i + 0.5) / l.window);
    for (int s = from; s + l.window <= to; s += std::max(1, l.window / 4)) {
        std::complex<double> acc = 0;
        for (int i = 0; i < l.window; ++i) {
            const double x = v[static_cast<size_t>(s + i) * channels + c];
            acc += w[i] * x * std::polar(1.0, -kTwoPi * hz * (s + i) / rate);
        }
        l.starts.push_back(s);
        l.db.push_back(20 * std::log10(std::max(1e-12, 2 * std::abs(acc) / sum)));
    }
    return l;
}

// The worst shortfall (dB, negative when below) of `mixed` under the lower
// of `a` and `b`, for tone hz in every channel, over [from, to).
inline double toneShortfall(const std::vector<float>& mixed, const std::vector<float>& a, const std::vector<float>& b,
                            int channels, int rate, double hz, int from, int to) {
    double worst = 1e9;
    for (int c = 0; c < channels; ++c) {
        const Levels m = toneLevels(mixed, channels, c, rate, hz, from, to);
        const Levels la = toneLevels(a, channels, c, rate, hz, from, to);
        const Levels lb = toneLevels(b, channels, c, rate, hz, from, to);
        for (size_t i = 0; i < m.db.size(); ++i) worst = std::min(worst, m.db[i] - std::min(la.db[i], lb.db[i]));
    }
    return worst;
}

// Band levels of music: Hann frames of `frame` frames every quarter frame,
// in third-octave bands from 200 Hz to 12 kHz (at least three FFT bins each).
// The worst shortfall of `mixed` under the lower of `a` and `b`, over the
// bands where that lower level is within floorDb of the frame's loudest
// one (below that a band holds mostly the window's leakage from louder
// ones, or the tail of a louder moment, and says little about its own level).
inline double bandShortfall(const std::vector<float>& mixed, const std::vector<float>& a, const std::vector<float>& b,
                            int channels, int rate, int from, int to, int frame = 2048, int* where = nullptr,
                            double bandsPerOctave = 3, double floorDb = 30) {
    const int hop = frame / 4;
    // Band edges in bins.
    std::vector<int> edges;
    for (double f = 200; f < 12000; f *= std::pow(2.0, 1.0 / bandsPerOctave)) {
        const int bin = static_cast<int>(std::lround(f * frame / rate));
        if (edges.empty() || bin >= edges.back() + 3) edges.push_back(bin);
    }
    const int lastBin = edges.back();
    // The window folded into each bin's cosine and sine.
    std::vector<double> re(static_cast<size_t>(lastBin + 1) * frame), im(re.size());
    for (int k = edges.front(); k <= lastBin; ++k)
        for (int i = 0; i < frame; ++i) {
            const double w = 0.5 - 0.5 * std::cos(kTwoPi * (i + 0.5) / frame);
            re[static_cast<size_t>(k) * frame + i] = w * std::cos(kTwoPi * k * i / frame);
            im[static_cast<size_t>(k) * frame + i] = w * std::sin(kTwoPi * k * i / frame);
        }
    std::vector<double> x(frame);
    auto bands = [&](const std::vector<float>& v, int c, int s) {
        for (int i = 0; i < frame; ++i) x[i] = v[static_cast<size_t>(s + i) * channels + c];
        std::vector<double> out;
        for (size_t e = 0; e + 1 < edges.size(); ++e) {
            double p = 0;
            for (int k = edges[e]; k < edges[e + 1]; ++k) {
                double sr = 0, si = 0;
                const double* cr = &re[static_cast<size_t>(k) * frame];
                const double* ci = &im[static_cast<size_t>(k) * frame];
                for (int i = 0; i < frame; ++i) {
                    sr += cr[i] * x[i];
                    si += ci[i] * x[i];
                }
                p += sr * sr + si * si;
            }
            out.push_back(10 * std::log10(std::max(p, 1e-30)));
        }
        return out;
    };
    double worst = 1e9;
    for (int c = 0; c < channels; ++c)
        for (int s = from; s + frame <= to; s += hop) {
            const auto m = bands(mixed, c, s), la = bands(a, c, s), lb = bands(b, c, s);
            double loudest = -1e9;
            for (size_t i = 0; i < m.size(); ++i) loudest = std::max(loudest, std::min(la[i], lb[i]));
            for (size_t i = 0; i < m.size(); ++i) {
                const double lower = std::min(la[i], lb[i]);
                if (lower < loudest - floorDb) continue;
                if (m[i] - lower < worst && where != nullptr) {
                    where[0] = s;
                    where[1] = edges[i] * rate / frame;
                    where[2] = c;
                }
                worst = std::min(worst, m[i] - lower);
            }
        }
    return worst;
}

// The largest step between neighbouring samples of any channel in [from, to).
inline double largestStep(const std::vector<float>& v, int channels, int from, int to) {
    double step = 0;
    for (int c = 0; c < channels; ++c)
        for (int i = from + 1; i < to; ++i)
            step = std::max(step, std::fabs(static_cast<double>(v[static_cast<size_t>(i) * channels + c]) -
                                            v[static_cast<size_t>(i - 1) * channels + c]));
    return step;
}

// The groove made loud the way modern masters are: driven into a soft
// clipper and brought back to peaks at -0.3 dBFS, so that it sits dense
// just under full scale.
inline std::vector<float> loudMaster(int frames) {
    std::vector<float> v = democlip::renderGroove(static_cast<size_t>(frames), 1.0);
    double peak = 0;
    for (float& x : v) {
        x = static_cast<float>(std::tanh(1.5 * x));
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
    }
    const double scale = std::pow(10.0, -0.3 / 20) / peak;
    for (float& x : v) x = static_cast<float>(x * scale);
    return v;
}

// The true peak of interleaved audio in dBTP: each channel upsampled four
// times through the 48-tap interpolator of ITU-R BS.1770's meter (its four
// phases of 12 taps), the largest magnitude of all.
inline double truePeakDb(const std::vector<float>& v, int channels) {
    static const double h[4][12] = {
        {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
         0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500},
        {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
         0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375},
        {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
         0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875},
        {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
         0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750}};
    const long frames = static_cast<long>(v.size()) / channels;
    double peak = 0;
    for (int c = 0; c < channels; ++c)
        for (long n = 0; n < frames; ++n) {
            peak = std::max(peak, static_cast<double>(std::fabs(v[static_cast<size_t>(n) * channels + c])));
            for (const auto& phase : h) {
                double y = 0;
                for (int k = 0; k < 12 && k <= n; ++k) y += phase[k] * v[static_cast<size_t>(n - k) * channels + c];
                peak = std::max(peak, std::fabs(y));
            }
        }
    return 20 * std::log10(peak);
}

inline double rmsDb(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += static_cast<double>(x) * x;
    return 10 * std::log10(sum / static_cast<double>(v.size()));
}

// Every parameter of preset p, volume v.
inline void applyPreset(LiveEngine& engine, int p, float volume) {
    for (int i = 0; i < kParameterCount; ++i) engine.setParameter(i, kPresets[p][i]);
    engine.setParameter(kParameterVolume, volume);
}

}  // namespace sonivex::live
