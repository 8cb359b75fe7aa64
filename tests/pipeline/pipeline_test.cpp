/*
 * Checks the engine's block loop from outside, by feeding it interleaved samples at 44100 Hz and
 * comparing what comes back, mostly byte for byte. The usual pattern is two engines built from the
 * same preset, one given the case under test and one a plain reference. Engines carry state from
 * block to block, so a test either starts from new ones or feeds the same engine again on purpose,
 * to show what an earlier stretch left behind. The test signal is repeatable, which lets a test
 * build it twice instead of keeping a copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/clip_indicator.h"
#include "engine/presets.h"
#include "engine/sample_format.h"
#include "engine/engine.h"

using namespace sonivex;

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::unique_ptr<Engine> makePipeline(int preset = 0) {
    auto p = std::make_unique<Engine>();
    for (int i = 0; i < kParameterCount; ++i) p->setParameter(i, kPresets[preset][i]);
    return p;
}

// A few seconds of something music-like in the given host format.
std::vector<unsigned char> music(int frames, int bits, int channels, double level = 0.5) {
    const int bytes = bits / 8;
    std::vector<unsigned char> out(static_cast<size_t>(frames) * channels * bytes);
    // The fixed seed makes equal arguments give equal samples. The bypass test relies on it when
    // it builds its expected output with a second call.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = i / 44100.0;
            // The weights add up to 0.85, so even at level 1.0 no integer sample overflows. The
            // noise is strong for the first 800 frames of each quarter second (11025 frames) and
            // faint in between.
            double v = 0.5 * std::sin(kTwoPi * 55 * t) + 0.25 * std::sin(kTwoPi * (440 + 110 * c) * t) +
                       0.1 * noise(rng) * (i % 11025 < 800 ? 1 : 0.05);
            v *= level;
            unsigned char* p = out.data() + (static_cast<size_t>(i) * channels + c) * bytes;
            if (bits == 8) {
                p[0] = static_cast<unsigned char>(std::lround(v * 127) + 128);
            } else if (bits == 16) {
                const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
                std::memcpy(p, &s, 2);
            } else {
                // Every depth but 8 and 16 lands here and takes four bytes, so 32 is the only
                // other depth to pass.
                const float f = static_cast<float>(v);
                std::memcpy(p, &f, 4);
            }
        }
    return out;
}

// Works on its own copy, because process() overwrites the block it is given, and checks that each
// call reports the frames it was handed.
std::vector<unsigned char> render(Engine& p, std::vector<unsigned char> pcm, int bits, int channels,
                                  int block) {
    const int frameBytes = bits / 8 * channels;
    const int frames = static_cast<int>(pcm.size()) / frameBytes;
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        EXPECT_EQ(p.process(pcm.data() + static_cast<size_t>(start) * frameBytes, n, bits,
                                  channels, 44100),
                  n);
    }
    return pcm;
}

// Holds no state: the tests make their own engines.
class PipelineTest : public ::testing::Test {};

}  // namespace

TEST_F(PipelineTest, ImpulseComesOut1024FramesLater) {
    auto p = makePipeline();
    const int at = 300;
    std::vector<int16_t> pcm(2 * 4096, 0);
    pcm[2 * at] = 20000;
    pcm[2 * at + 1] = 20000;
    for (int start = 0; start < 4096; start += 576)
        p->process(reinterpret_cast<unsigned char*>(pcm.data() + 2 * start), std::min(576, 4096 - start),
                         16, 2, 44100);
    // Exact zeros up to the expected frame and a nonzero sample on it pin the delay from both
    // sides. With a latency of 1024, the impulse at 300 shows up at frame 1324 and not before.
    for (int i = 0; i < at + kPipelineLatencyFrames; ++i) {
        ASSERT_EQ(pcm[2 * i], 0) << i;
        ASSERT_EQ(pcm[2 * i + 1], 0) << i;
    }
    EXPECT_NE(pcm[2 * (at + kPipelineLatencyFrames)], 0);
}

TEST_F(PipelineTest, FirstOutputFramesAreSilentWhateverTheInput) {
    for (int bits : {8, 16, 32}) {
        auto p = makePipeline(4);
        const auto out = render(*p, music(2000, bits, 2, 1.0), bits, 2, 576);
        // The same engine setup fed with nothing but silence, which is 128 in unsigned 8-bit
        // samples and 0 in the other formats.
        const auto silent = render(*makePipeline(4), std::vector<unsigned char>(out.size(), bits == 8 ? 128 : 0),
                                   bits, 2, 576);
        const size_t latencyBytes = static_cast<size_t>(kPipelineLatencyFrames) * 2 * bits / 8;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + latencyBytes, silent.begin())) << bits;
        // Past the latency the two must differ, or the input would not be getting through at all.
        EXPECT_FALSE(std::equal(out.begin() + latencyBytes, out.end(), silent.begin() + latencyBytes)) << bits;
        const unsigned char zero = bits == 8 ? 128 : 0;
        // Two outputs can agree without being silent, so the start is also checked against the
        // format's zero.
        for (size_t i = 0; i < latencyBytes; ++i) ASSERT_EQ(out[i], zero) << bits << " @" << i;
    }
}

TEST_F(PipelineTest, OutputDoesNotDependOnTheHostsBlockSize) {
    struct Format {
        int bits, channels;
    } formats[] = {{16, 2}, {8, 1}, {32, 2}, {16, 1}};
    for (const Format& f : formats) {
        const auto input = music(20000, f.bits, f.channels);
        const auto want = render(*makePipeline(1), input, f.bits, f.channels, 576);
        // One frame at a time, an odd size, and sizes above the 576 of the reference. Equality
        // means that no state depends on where a block ends.
        for (int block : {1, 37, 1000, 4096})
            EXPECT_EQ(render(*makePipeline(1), input, f.bits, f.channels, block), want)
                << f.bits << " bits, " << f.channels << " channels, block " << block;
    }
}

TEST_F(PipelineTest, BypassReturnsTheSamplesAndLeavesTheStagesAlone) {
    const auto input = music(10000, 16, 2);
    auto straight = makePipeline(2);
    const auto want = render(*straight, input, 16, 2, 576);

    // Process half, bypass a stretch, then the other half: the stages resume
    // exactly where they stopped.
    auto p = makePipeline(2);
    // 20000 bytes, that is 5000 whole frames of 16-bit stereo.
    const size_t half = input.size() / 2;
    std::vector<unsigned char> first(input.begin(), input.begin() + half);
    std::vector<unsigned char> second(input.begin() + half, input.end());
    first = render(*p, first, 16, 2, 576);
    p->setBypass(true);
    const auto passed = render(*p, music(7000, 16, 2, 0.9), 16, 2, 700);
    // The bypassed stretch must come back undelayed and unchanged.
    EXPECT_EQ(passed, music(7000, 16, 2, 0.9));
    p->setBypass(false);
    second = render(*p, second, 16, 2, 576);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, want);
}

TEST_F(PipelineTest, BlocksTheStagesCannotTakeComeBackUnchanged) {
    auto p = makePipeline();
    std::vector<unsigned char> block(4096 * 8);
    // A pattern that is mostly nonzero, so that a stray write, even of silence, would show.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7);
    const auto original = block;
    struct Case {
        // Too many channels or none, depths of 12 and 64 bits, and frame counts of zero and below.
        // The caller still gets its own count back, even -5.
        int frames, bits, channels;
    } cases[] = {{576, 24, 9}, {100, 16, 9}, {100, 16, 0}, {100, 12, 1}, {100, 64, 2}, {0, 16, 2}, {-5, 16, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(p->process(block.data(), c.frames, c.bits, c.channels, 44100), c.frames);
    EXPECT_EQ(p->process(nullptr, 576, 16, 2, 44100), 576);
    EXPECT_EQ(block, original);
    // None of it reached a stage: the stream continues as if nothing came.
    const auto input = music(5000, 16, 2);
    EXPECT_EQ(render(*p, input, 16, 2, 576), render(*makePipeline(), input, 16, 2, 576));
}

TEST_F(PipelineTest, NonFiniteFloatsAreTreatedAsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> poisoned(2 * 3000, 0.0f), silence(2 * 3000, 0.0f);
    // Every third entry is spoiled: index 0 is -inf, 3 NaN, 6 +inf, 9 NaN, 12 -inf again. Odd
    // indices are the right channel, so NaN falls there and the infinities on the left.
    for (size_t i = 0; i < poisoned.size(); i += 3) poisoned[i] = i % 2 ? nan : (i % 4 ? inf : -inf);
    const auto after = music(20000, 32, 2);

    auto dirty = makePipeline();
    auto clean = makePipeline();
    auto asBytes = [](const std::vector<float>& v) {
        std::vector<unsigned char> b(v.size() * 4);
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    };
    const auto a = render(*dirty, asBytes(poisoned), 32, 2, 576);
    const auto b = render(*clean, asBytes(silence), 32, 2, 576);
    EXPECT_EQ(a, b);
    // The sound that follows must match too. A NaN left in a filter's state would not go away by
    // itself and would spoil this second stretch.
    EXPECT_EQ(render(*dirty, after, 32, 2, 576), render(*clean, after, 32, 2, 576));
}

TEST_F(PipelineTest, LoudInputLightsTheClipIndicator) {
    auto p = makePipeline(4);
    p->stereo().setVolume(1.0f);
    render(*p, music(8000, 16, 2, 1.0), 16, 2, 576);
    EXPECT_EQ(p->clipIndicator().request.load(), kIndicatorLit);
}

TEST_F(PipelineTest, AHugeFloatSampleIsHeldAtTheBoundAndTheSoundGoesOn) {
    // One sample near the float's limit used to overflow the crossovers'
    // state to infinity and then NaN: silence for the rest of the session.
    constexpr int kFrames = 3 * 44100;
    std::vector<float> sine(2 * kFrames);
    for (int i = 0; i < kFrames; ++i)
        sine[2 * i] = sine[2 * i + 1] = static_cast<float>(0.5 * std::sin(kTwoPi * 220 * i / 44100.0));
    std::vector<float> huge = sine, bounded = sine;
    // Frame 66150, at 1.5 seconds, which leaves half a second for the disturbance to fade before
    // the last second is compared.
    const int middle = kFrames / 2;
    huge[2 * middle] = 3.4e38f;
    // Index 2 * middle + 3 is the right channel of the following frame, so both channels and both
    // signs are tried.
    huge[2 * middle + 3] = -1e38f;
    bounded[2 * middle] = kFloatInputBound;
    bounded[2 * middle + 3] = -kFloatInputBound;
    auto bytes = [](const std::vector<float>& v) {
        std::vector<unsigned char> b(v.size() * 4);
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    };
    const auto out = render(*makePipeline(), bytes(huge), 32, 2, 576);
    const auto want = render(*makePipeline(), bytes(bounded), 32, 2, 576);
    // The byte offset at which the third second starts: 88200 frames of 8 bytes, 705600. Dividing
    // it by 4 further down turns it into a sample index.
    const size_t lastSecond = static_cast<size_t>(2 * 44100) * 2 * 4;
    EXPECT_TRUE(std::equal(out.begin() + lastSecond, out.end(), want.begin() + lastSecond));
    std::vector<float> samples(out.size() / 4);
    std::memcpy(samples.data(), out.data(), out.size());
    float loudestLate = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Covers the whole output, the spike included. A NaN fails as well, since no comparison
        // with it is true.
        ASSERT_LE(std::fabs(samples[i]), 1.0f) << i;
        if (i >= lastSecond / 4) loudestLate = std::max(loudestLate, std::fabs(samples[i]));
    }
    EXPECT_GT(loudestLate, 0.1f);  // still sounding, not silenced
}
