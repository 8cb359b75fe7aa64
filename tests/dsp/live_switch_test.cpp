// Every live switch (the bypass on and off, the limiter on and off) on bass,
// mid and high tones and on music, at host block sizes of 64 and 1024
// frames, at 44.1 and 96 kHz: during a switch of the limiter no 10 ms window
// falls more than 3 dB under the lower of the two steady sides; during any
// switch no buzz (energy above 2 kHz, loudest 10 ms) on a 40 Hz tone rises
// more than 30 dB over the steady sides', and no sample of a tone steps
// further than 1.5 times the steady sides' largest step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/dsp/live_measure.h"

namespace sonivex::live {
namespace {

enum class Kind { kBypassOn, kBypassOff, kLimitOn, kLimitOff };

struct SwitchCase {
    Kind kind;
    double hz;  // 0: music
    int block;
    int rate;
};

std::string caseName(const SwitchCase& c) {
    const char* kinds[] = {"bypass_on", "bypass_off", "limit_on", "limit_off"};
    return std::string(kinds[static_cast<int>(c.kind)]) + "_" + (c.hz > 0 ? std::to_string(static_cast<int>(c.hz)) + "Hz" : "music") +
           "_block" + std::to_string(c.block) + "_" + std::to_string(c.rate);
}

// Level (dB) of each 10 ms window of [from, to), both channels.
std::vector<double> windowLevels(const std::vector<float>& v, int rate, int from, int to) {
    const int w = rate / 100;
    std::vector<double> db;
    for (int s = from; s + w <= to; s += w / 2) {
        double sum = 0;
        for (size_t i = static_cast<size_t>(s) * 2; i < static_cast<size_t>(s + w) * 2; ++i) sum += double(v[i]) * v[i];
        db.push_back(10 * std::log10(sum / (2 * w) + 1e-30));
    }
    return db;
}

// The loudest 10 ms of energy above 2 kHz (dB): both channels through a
// fourth-order Butterworth high-pass.
double buzzDb(const std::vector<float>& v, int rate, int from, int to) {
    const double w0 = kTwoPi * 2000.0 / rate, cw = std::cos(w0);
    const double q[2] = {0.5412, 1.3066};
    std::vector<double> e(static_cast<size_t>(to - from), 0.0);
    for (int c = 0; c < 2; ++c) {
        double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
        for (int i = 0; i < to; ++i) {
            double x = v[static_cast<size_t>(i) * 2 + c];
            for (int s = 0; s < 2; ++s) {
                const double alpha = std::sin(w0) / (2 * q[s]), a0 = 1 + alpha;
                const double b0 = (1 + cw) / 2 / a0, b1 = -(1 + cw) / a0, a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
                const double y = b0 * x + b1 * x1[s] + b0 * x2[s] - a1 * y1[s] - a2 * y2[s];
                x2[s] = x1[s], x1[s] = x, y2[s] = y1[s], y1[s] = y;
                x = y;
            }
            if (i >= from) e[static_cast<size_t>(i - from)] += x * x;
        }
    }
    const int w = rate / 100;
    double loudest = 0, sum = 0;
    for (size_t i = 0; i < e.size(); ++i) {
        sum += e[i];
        if (i >= static_cast<size_t>(w)) sum -= e[i - w];
        loudest = std::max(loudest, sum);
    }
    return 10 * std::log10(loudest / (2 * w) + 1e-30);
}

class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, KeepTheLevelWithoutBuzzOrSteps) {
    const SwitchCase& c = GetParam();
    const bool limiter = c.kind == Kind::kLimitOn || c.kind == Kind::kLimitOff;
    const bool from = c.kind == Kind::kBypassOn || c.kind == Kind::kLimitOff;  // the switch's state before
    const int frames = c.rate * 3 / 2, at = c.rate / 4 / c.block * c.block;
    // The limiter is switched on something it has to hold down.
    const std::vector<float> input =
        c.hz > 0 ? sineSignal(c.hz, limiter ? 0.9 : 0.25, frames, 2, c.rate)
                 : (limiter ? loudMaster(frames) : democlip::renderGroove(static_cast<size_t>(frames), 0.25));
    auto run = [&](bool before, bool after) {
        LiveEngine e;
        e.prepare(c.rate, 2);
        applyPreset(e, 4, limiter ? 1.0f : 0.5f);
        return runLive(e, input, c.block, [&](int f) {
            const bool on = f < at ? before : after;
            if (limiter)
                e.setLimit(on);
            else
                e.setBypass(on);
        });
    };
    const std::vector<float> a = run(from, from), b = run(!from, !from), s = run(from, !from);
    const int start = at, end = frames;

    const std::vector<double> ls = windowLevels(s, c.rate, start, end), la = windowLevels(a, c.rate, start, end),
                              lb = windowLevels(b, c.rate, start, end);
    double dip = 1e9;
    for (size_t i = 0; i < ls.size(); ++i) dip = std::min(dip, ls[i] - std::min(la[i], lb[i]));
    const double buzz = buzzDb(s, c.rate, start, end) - std::max(buzzDb(a, c.rate, start, end), buzzDb(b, c.rate, start, end));
    const double step = largestStep(s, 2, start, end) /
                        std::max(largestStep(a, 2, start, end), largestStep(b, 2, start, end));
    std::printf("%-34s dip %7.2f dB  buzz %+7.1f dB  step %5.2f\n", caseName(c).c_str(), dip, buzz, step);
    // The bypass keeps every frequency's level (Switch.KeepsEveryLevelAndEndsExact);
    // the limiter, with nothing to turn, the level of every window.
    if (limiter) {
        EXPECT_GT(dip, -3.0);
    }
    if (c.hz > 0) {
        if (c.hz < 100) {
            EXPECT_LT(buzz, 30.0);
        }
        EXPECT_LT(step, 1.5);
    }
}

// A bass tone's level (dB) in each 10 ms window from `from`, every 5 ms,
// both channels: with less than a period in a window, its envelope from
// the sample and its slope (a^2 = y^2 + (y'/w)^2), which does not swing
// with the phase the way its power does.
std::vector<double> toneEnvelope(const std::vector<float>& v, int rate, double hz, int from, int windows) {
    const int w = rate / 100;
    const double k = rate / (kTwoPi * hz) / 2;
    std::vector<double> db;
    for (int i = 0; i < windows; ++i) {
        double sum = 0;
        for (int n = from + i * w / 2; n < from + i * w / 2 + w; ++n)
            for (int c = 0; c < 2; ++c) {
                const double y = v[static_cast<size_t>(n) * 2 + c];
                const double slope = k * (v[static_cast<size_t>(n + 1) * 2 + c] - v[static_cast<size_t>(n - 1) * 2 + c]);
                sum += y * y + slope * slope;
            }
        db.push_back(10 * std::log10(sum / (2 * w) + 1e-30));
    }
    return db;
}

// Back from the bypass, a tone is more than half way (in dB) from its dry
// level to its level in the effect in every 10 ms window that ends 20 ms
// or more after the switch: bass tones, which the effect lifts most (on
// treble tones it changes the level by a decibel or two at most, and what
// it adds there, its harmonics, comes back within one fade), at both rates
// and block sizes.
TEST(SwitchBack, HalfWayWithin20Milliseconds) {
    struct Tone {
        int preset;
        double hz;
    };
    for (const Tone tone : {Tone{0, 40}, Tone{0, 100}, Tone{4, 40}, Tone{4, 100}})
        for (int rate : {44100, 96000})
                for (int block : {64, 1024}) {
                    const int preset = tone.preset;
                    const double hz = tone.hz;
                    SCOPED_TRACE("preset " + std::to_string(preset) + ", " + std::to_string(static_cast<int>(hz)) +
                                 " Hz, " + std::to_string(rate) + " Hz, block " + std::to_string(block));
                    const int frames = rate, at = rate / 2 / block * block;
                    const std::vector<float> input = sineSignal(hz, 0.25, frames, 2, rate);
                    auto run = [&](bool before, bool after) {
                        LiveEngine e;
                        e.prepare(rate, 2);
                        applyPreset(e, preset, kPresets[preset][kParameterVolume]);
                        return runLive(e, input, block, [&](int f) { e.setBypass(f < at ? before : after); });
                    };
                    const int w = rate / 100, windows = 60, from = at + 2 * w - w;  // the first window ends at 20 ms
                    const std::vector<double> got = toneEnvelope(run(true, false), rate, hz, from, windows),
                                              wet = toneEnvelope(run(false, false), rate, hz, from, windows),
                                              dry = toneEnvelope(run(true, true), rate, hz, from, windows);
                    // Windows where the effect hardly changes the tone's level
                    // say nothing of the way.
                    double least = 1e9;
                    int counted = 0;
                    for (int i = 0; i < windows; ++i) {
                        if (std::fabs(wet[i] - dry[i]) < 1.0) continue;
                        ++counted;
                        least = std::min(least, (got[i] - dry[i]) / (wet[i] - dry[i]));
                    }
                    ASSERT_GT(counted, windows / 2);
                    std::printf("preset %d %5.0f Hz %6d/%4d: least share of the way from 20 ms %.2f\n", preset, hz, rate,
                                block, least);
                    EXPECT_GT(least, 0.5);
                }
}

std::vector<SwitchCase> cases() {
    std::vector<SwitchCase> all;
    for (Kind k : {Kind::kBypassOn, Kind::kBypassOff, Kind::kLimitOn, Kind::kLimitOff})
        for (double hz : {40.0, 100.0, 1000.0, 0.0})
            for (int block : {64, 1024})
                for (int rate : {44100, 96000}) all.push_back({k, hz, block, rate});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Live, Switches, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace sonivex::live
