// The live engine: what it adds to the engine (a bypass switch that keeps
// every frequency's level, stereo and volume moves that glide, the output
// limiter) and what it leaves exactly as the engine makes it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/output_limiter.h"
#include "tests/dsp/live_measure.h"

namespace sonivex::live {
namespace {

constexpr int kRate = 44100;

std::vector<uint32_t> bits(const std::vector<float>& v) {
    std::vector<uint32_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
    return b;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b, int channels, int from, int to) {
    return std::memcmp(a.data() + static_cast<size_t>(from) * channels, b.data() + static_cast<size_t>(from) * channels,
                       static_cast<size_t>(to - from) * channels * sizeof(float)) == 0;
}

std::unique_ptr<LiveEngine> prepared(int channels, int preset, int rate = kRate) {
    auto e = std::make_unique<LiveEngine>();
    EXPECT_TRUE(e->prepare(rate, channels));
    applyPreset(*e, preset, kPresets[preset][kParameterVolume]);
    return e;
}

// The engine itself on the same float stream, settings from the start.
std::vector<float> engineOutput(const std::vector<float>& input, int channels, int preset, int rate = kRate) {
    Engine engine;
    engine.setMatchRate(true);
    for (int i = 0; i < kParameterCount; ++i) engine.setParameter(i, kPresets[preset][i]);
    std::vector<float> out = input;
    engine.process(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()) / channels, 32, channels,
                   rate);
    return out;
}

std::vector<int> randomBlocks(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(1 + static_cast<int>(random() % 1500));
    return blocks;
}

std::vector<float> runBlocks(LiveEngine& engine, const std::vector<float>& input, const std::vector<int>& blocks) {
    const int ch = engine.channels();
    const int frames = static_cast<int>(input.size()) / ch;
    std::vector<float> out(input.size());
    std::vector<float> planar(static_cast<size_t>(2) * 1500);
    int start = 0;
    for (size_t b = 0; start < frames; ++b) {
        const int n = std::min(blocks[b % blocks.size()], frames - start);
        float* p[2] = {planar.data(), planar.data() + 1500};
        for (int c = 0; c < ch; ++c)
            for (int f = 0; f < n; ++f) p[c][f] = input[static_cast<size_t>(start + f) * ch + c];
        // In place, as hosts often do.
        engine.process(p, p, n);
        for (int c = 0; c < ch; ++c)
            for (int f = 0; f < n; ++f) out[static_cast<size_t>(start + f) * ch + c] = p[c][f];
        start += n;
    }
    return out;
}

// Held still, the live engine is the engine: the same bits for any cutting
// of the stream, mono and stereo, at the player's rate and another.
TEST(Still, ControlsThatDoNotMoveGiveTheEnginesOwnBits) {
    const std::vector<float> groove = democlip::renderGroove(30000, 0.9);
    for (int channels : {1, 2})
        for (int rate : {44100, 96000}) {
            SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(rate));
            std::vector<float> input;
            for (size_t f = 0; f < groove.size() / 2; ++f)
                for (int c = 0; c < channels; ++c) input.push_back(groove[f * 2 + c]);
            auto live = prepared(channels, 3, rate);
            const std::vector<float> expected = engineOutput(input, channels, 3, rate);
            // Telling it the values it has, over and over, moves nothing.
            const std::vector<float> got = runLive(*live, input, 333, [&](int) { applyPreset(*live, 3, kPresets[3][3]); });
            EXPECT_EQ(bits(got), bits(expected));
            auto again = prepared(channels, 3, rate);
            EXPECT_EQ(bits(runBlocks(*again, input, randomBlocks(5))), bits(expected));
        }
}

// A control thread moves everything while the audio thread plays: the
// audio stays finite, and once the moves stop, the last values set are the
// ones that stay and the limiter holds its ceiling again (bypassed audio
// is the input's own, which the limiter leaves alone).
TEST(Threads, SettersFromAnotherThreadWhilePlaying) {
    LiveEngine e;
    ASSERT_TRUE(e.prepare(kRate, 2));
    e.setLimit(true);
    const std::vector<float> input = loudMaster(kRate);
    std::atomic<bool> playing{true};
    std::thread control([&] {
        for (int i = 0; playing.load(); ++i) {
            e.setParameter(i % kParameterCount, static_cast<float>(i % 10) / 9.0f);
            e.setBypass(i % 7 == 0);
            std::this_thread::yield();
        }
        for (int p = 0; p < kParameterCount; ++p) e.setParameter(p, 0.5f);
        e.setBypass(false);
    });
    for (int round = 0; round < 3; ++round)
        for (float x : runLive(e, input, 128)) ASSERT_TRUE(std::isfinite(x));
    playing.store(false);
    control.join();
    const std::vector<float> out = runLive(e, input, 128);
    const float ceiling = std::pow(10.0f, -0.3f / 20);
    for (size_t i = out.size() / 2; i < out.size(); ++i) ASSERT_LE(std::fabs(out[i]), ceiling);
    for (int p = 0; p < kParameterCount; ++p) EXPECT_EQ(e.parameter(p), 0.5f);
    EXPECT_FALSE(e.bypass());
}

// ---- The bypass switch --------------------------------------------------

struct SwitchCase {
    const char* name;
    double hz;  // 0: the groove
    int block;
    int preset;
    int rate = kRate;
};

class Switch : public ::testing::TestWithParam<SwitchCase> {};

// Off and on again: while each switch runs, no frequency falls more than
// 3 dB under the lower of its level in the effect and in the dry signal;
// after it, the output is the delayed input exactly, and after the switch
// back, exactly what an engine left on all along plays.
TEST_P(Switch, KeepsEveryLevelAndEndsExact) {
    const SwitchCase& k = GetParam();
    const int rate = k.rate;
    const int frames = 2 * rate;
    const std::vector<float> input = k.hz > 0 ? sineSignal(k.hz, 0.25, frames, 2, rate)
                                              : democlip::renderGroove(frames, 0.5);
    auto always = prepared(2, k.preset, rate);
    const std::vector<float> wet = runLive(*always, input, k.block);
    const std::vector<float> dry = delayed(input, 2, kPipelineLatencyFrames);
    auto live = prepared(2, k.preset, rate);
    const int offAt = rate / 3, onAt = rate / 3 + rate * 2 / 3;
    bool sawSwitching = false;
    const std::vector<float> got = runLive(*live, input, k.block, [&](int start) {
        sawSwitching = sawSwitching || live->switching();
        live->setBypass(start >= offAt && start < onAt);
    });
    EXPECT_TRUE(sawSwitching);
    const int off = (offAt + k.block - 1) / k.block * k.block, on = (onAt + k.block - 1) / k.block * k.block;
    const int span = live->switchFrames();

    EXPECT_TRUE(sameBits(got, wet, 2, 0, off));
    EXPECT_TRUE(sameBits(got, dry, 2, off + span, on));
    EXPECT_TRUE(sameBits(got, wet, 2, on + span, frames));
    // The switch is not an instant jump: the output starts leaving the
    // effect at once.
    EXPECT_FALSE(sameBits(got, wet, 2, off, off + 64));

    for (int at : {off, on}) {
        SCOPED_TRACE(at == off ? "switching off" : "switching on");
        const double shortfall = k.hz > 0 ? toneShortfall(got, wet, dry, 2, rate, k.hz, at - 2048, at + span + 2048)
                                          : bandShortfall(got, wet, dry, 2, rate, at - 1024, at + span + 1024);
        EXPECT_GT(shortfall, -3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Switch,
                         ::testing::Values(SwitchCase{"sine500_64", 500, 64, 4}, SwitchCase{"sine500_1024", 500, 1024, 0},
                                           SwitchCase{"sine883_64", 883, 64, 0}, SwitchCase{"sine883_1024", 883, 1024, 4},
                                           SwitchCase{"sine1000_64", 1000, 64, 4},
                                           SwitchCase{"sine1000_1024", 1000, 1024, 1},
                                           SwitchCase{"sine2000_64", 2000, 64, 3},
                                           SwitchCase{"sine2000_1024", 2000, 1024, 4},
                                           SwitchCase{"groove_64", 0, 64, 0}, SwitchCase{"groove_1024", 0, 1024, 4},
                                           SwitchCase{"sine1000_256_at_96k", 1000, 256, 4, 96000},
                                           SwitchCase{"sine500_256_at_8k", 500, 256, 3, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A switch back before the first one has finished turns round where it is:
// no jump, and it still ends on the effect exactly.
TEST(Switch, TurningBackHalfWayIsSmoothAndEndsExact) {
    const int frames = kRate;
    const std::vector<float> input = sineSignal(1000, 0.25, frames, 2, kRate);
    auto always = prepared(2, 0);
    const std::vector<float> wet = runLive(*always, input, 64);
    const std::vector<float> dry = delayed(input, 2, kPipelineLatencyFrames);
    auto live = prepared(2, 0);
    const int offAt = 8192, onAt = 8192 + 3000;
    const std::vector<float> got = runLive(*live, input, 64, [&](int s) { live->setBypass(s >= offAt && s < onAt); });
    const int span = live->switchFrames();
    EXPECT_GT(toneShortfall(got, wet, dry, 2, kRate, 1000, offAt - 2048, onAt + 3000 + 2048), -3.0);
    EXPECT_TRUE(sameBits(got, wet, 2, onAt + 3000, frames));
    EXPECT_LT(largestStep(got, 2, offAt, onAt + span), 1.5 * largestStep(wet, 2, 4096, offAt));
}

// Bypassed from the start: the input delayed, from the first frame.
TEST(Switch, BypassedFromTheStartIsTheDelayedInput) {
    for (int channels : {1, 2}) {
        const std::vector<float> input = sineSignal(440, 0.5, 20000, channels, kRate);
        auto live = prepared(channels, 2);
        live->setBypass(true);
        EXPECT_EQ(bits(runBlocks(*live, input, randomBlocks(3))), bits(delayed(input, channels, kPipelineLatencyFrames)));
    }
}

// ---- Stereo and volume moves ----------------------------------------------

struct JumpCase {
    int index;
    float from, to;
    double hz;
};

class Jump : public ::testing::TestWithParam<JumpCase> {};

// A jump of the control spreads over 10 to 20 ms, and no sample step is
// more than 1.5 times the largest one the sine has steadily at either end.
TEST_P(Jump, GlidesWithoutAClick) {
    const JumpCase& k = GetParam();
    const int frames = kRate;
    const std::vector<float> input = sineSignal(k.hz, 0.2, frames, 2, kRate);
    auto steadyStep = [&](float v) {
        LiveEngine e;
        e.prepare(kRate, 2);
        e.setParameter(k.index, v);
        return largestStep(runLive(e, input, 64), 2, kRate / 4, frames);
    };
    const double normal = std::max(steadyStep(k.from), steadyStep(k.to));
    LiveEngine e;
    e.prepare(kRate, 2);
    e.setParameter(k.index, k.from);
    const int at = kRate / 2;
    int arrived = -1;
    const std::vector<float> got = runLive(e, input, 64, [&](int s) {
        if (s >= at) e.setParameter(k.index, k.to);
        const float gain = e.engine().stereo().gainLeft();
        const float amount = e.engine().stereo().amount();
        const bool there = k.index == kParameterVolume ? gain == 2 * k.to : amount == k.to;
        if (s > at && there && arrived < 0) arrived = s;
    });
    EXPECT_LE(largestStep(got, 2, at, frames), 1.5 * normal);
    const double ms = 1000.0 * (arrived - at) / kRate;
    EXPECT_GE(ms, 10.0);
    EXPECT_LE(ms, 20.0 + 1000.0 * 64 / kRate);
}

std::vector<JumpCase> jumpCases() {
    std::vector<JumpCase> cases;
    for (int index : {kParameterStereo, kParameterVolume})
        for (auto [from, to] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}, std::pair{0.2f, 0.8f}})
            for (double hz : {80.0, 1000.0}) cases.push_back({index, from, to, hz});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Controls, Jump, ::testing::ValuesIn(jumpCases()), [](const auto& info) {
    const JumpCase& k = info.param;
    return std::string(kParameters[k.index].symbol) + "_" + std::to_string(static_cast<int>(k.from * 10)) + "to" +
           std::to_string(static_cast<int>(k.to * 10)) + "_" + std::to_string(static_cast<int>(k.hz)) + "Hz";
});

// ---- The limiter ----------------------------------------------------------

// A loud master and the demo groove 12 dB hotter than the demo clip,
// through every preset at volumes 0.5 to 1: with the limiter, the waveform
// stays under -0.3 dBTP between the samples too (four times oversampled as
// a BS.1770 meter does), and the latency says how much later it comes;
// without it the same master clamps.
TEST(Limiter, HoldsALoudMasterUnderTheTruePeakCeilingInEveryPreset) {
    const std::vector<float> master = loudMaster(3 * kRate);
    const std::vector<float> hot = democlip::renderGroove(static_cast<size_t>(3 * kRate), 1.0);
    for (int p = 0; p < kPresetCount; ++p)
        for (float volume : {0.5f, 0.75f, 1.0f}) {
            SCOPED_TRACE(std::string(kPresetNames[p]) + " at volume " + std::to_string(volume));
            LiveEngine plain, limited;
            plain.prepare(kRate, 2);
            limited.prepare(kRate, 2);
            applyPreset(plain, p, volume);
            applyPreset(limited, p, volume);
            limited.setLimit(true);
            const std::vector<float> loud = runLive(plain, master, 512);
            EXPECT_GT(std::count_if(loud.begin(), loud.end(), [](float x) { return std::fabs(x) >= 1.0f; }), 0);
            EXPECT_LE(truePeakDb(runLive(limited, master, 512), 2), -0.3 + 1e-4);
            EXPECT_EQ(limited.latencyFrames(), kPipelineLatencyFrames + limited.limiterLookaheadFrames());
            EXPECT_EQ(plain.latencyFrames(), kPipelineLatencyFrames);
            limited.reset();
            EXPECT_LE(truePeakDb(runLive(limited, hot, 512), 2), -0.3 + 1e-4);
        }
}

// A quiet file comes out of the limiter bit for bit, only later by its
// look-ahead, at every rate's look-ahead.
TEST(Limiter, LeavesAQuietFileBitForBit) {
    for (int rate : {8000, 44100, 192000}) {
        SCOPED_TRACE(rate);
        const std::vector<float> quiet = democlip::renderGroove(40000, 0.1);
        auto off = prepared(2, 4, rate), on = prepared(2, 4, rate);
        on->setLimit(true);
        const std::vector<float> a = runLive(*off, quiet, 700);
        const std::vector<float> b = runLive(*on, quiet, 700);
        // Quiet: under the ceiling all through, and not silence.
        float peak = 0;
        for (float x : a) peak = std::max(peak, std::fabs(x));
        ASSERT_LT(peak, std::pow(10.0f, -0.3f / 20));
        ASSERT_GT(peak, 0.05f);
        const int shift = on->limiterLookaheadFrames();
        ASSERT_GT(shift, 0);
        EXPECT_EQ(bits(delayed(a, 2, shift)), bits(b));
    }
}

// Turned on and off while playing: through silence and back, the latency
// following, and bypassed audio delayed by the same latency.
TEST(Limiter, SwitchesThroughSilenceWithItsLatency) {
    const std::vector<float> master = loudMaster(kRate);
    const float ceiling = static_cast<float>(std::pow(10.0, -0.3 / 20));
    auto e = prepared(2, 4);
    std::vector<int> latencies;
    const std::vector<float> out = runLive(*e, master, 256, [&](int s) {
        e->setLimit(s >= kRate / 4 && s < kRate * 3 / 4);
        latencies.push_back(e->latencyFrames());
    });
    EXPECT_EQ(latencies.front(), kPipelineLatencyFrames);
    EXPECT_NE(std::find(latencies.begin(), latencies.end(), kPipelineLatencyFrames + e->limiterLookaheadFrames()),
              latencies.end());
    EXPECT_EQ(latencies.back(), kPipelineLatencyFrames);
    // Once switched on (warm-up, fade out, fade in), nothing passes the ceiling.
    float peak = 0;
    for (int f = kRate / 4 + kRate / 10; f < kRate * 3 / 4; ++f)
        for (int c = 0; c < 2; ++c) peak = std::max(peak, std::fabs(out[static_cast<size_t>(f) * 2 + c]));
    EXPECT_LE(peak, ceiling);

    auto bypassed = prepared(2, 4);
    bypassed->setLimit(true);
    bypassed->setBypass(true);
    EXPECT_EQ(bits(runLive(*bypassed, master, 300)),
              bits(delayed(master, 2, kPipelineLatencyFrames + bypassed->limiterLookaheadFrames())));
}

// The limiter alone: a frame over the ceiling is met by a gain that has
// ramped down to exactly what it needs by the time it leaves.
TEST(Limiter, LowersEachPeakToTheCeilingAndNoFurther) {
    OutputLimiter limiter;
    const float ceiling = 0.5f;
    limiter.prepare(kRate, 1, ceiling);
    const int d = limiter.delayFrames();
    std::vector<float> in(80000, 0.25f);
    in[1000] = 2.0f;
    std::vector<float> out(in.size());
    limiter.process(in.data(), out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out[1000 + d], ceiling);
    // Before the peak the gain falls in a straight line, not a step.
    EXPECT_EQ(out[1000 + d - d - 1], 0.25f);
    EXPECT_LT(out[1000 + d - 1], 0.25f);
    EXPECT_GT(out[1000 + d - d + 1], out[1000 + d - 1]);
    // Held after it, then released back to exactly 1.
    EXPECT_FLOAT_EQ(out[1000 + d + 100], 0.25f * ceiling / 2.0f);
    EXPECT_EQ(out[79999], 0.25f);
}

// On a steady bass note over the ceiling the gain stays put from crest to
// crest (the hold outlasts half a cycle), so the limiter adds no
// distortion of its own: the output is the note, scaled.
TEST(Limiter, HoldsItsGainThroughABassNote) {
    for (double hz : {30.0, 55.0, 80.0}) {
        SCOPED_TRACE(hz);
        OutputLimiter limiter;
        limiter.prepare(kRate, 2, 0.5f);
        const int frames = kRate, d = limiter.delayFrames();
        std::vector<float> in = sineSignal(hz, 2.0, frames, 2, kRate), out(in.size());
        limiter.process(in.data(), out.data(), frames);
        double lowest = 1e9, highest = 0;
        for (int f = kRate / 10; f + d < frames; ++f)
            if (std::fabs(in[static_cast<size_t>(f) * 2]) > 0.5f) {
                const double g = out[static_cast<size_t>(f + d) * 2] / in[static_cast<size_t>(f) * 2];
                lowest = std::min(lowest, g);
                highest = std::max(highest, g);
            }
        EXPECT_LT(highest / lowest, 1.0 + 1e-6);
        EXPECT_NEAR(lowest, 0.25, 0.01);
    }
}

}  // namespace
}  // namespace sonivex::live
