// The stereo loops with both channels in one register against the scalar
// loops every build has: the same input, the same settings moving at the
// same frames, the same bits out. Without SSE2 both calls take the scalar
// loops and the test still holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/bass_stage.h"
#include "engine/exciter_stage.h"
#include "engine/parameters.h"
#include "engine/presets.h"
#include "engine/stereo_stage.h"
#include "stage_test_util.h"

using namespace sonivex;
using namespace sonivex::test;

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 3 * kRate;
// Chunk sizes taken in turn: a block's worth, single frames, and sizes that
// end a look-ahead block mid-chunk.
constexpr int kChunks[] = {576, 1, 37, 511, 2, 300};

// Music-like stereo in -1..1: a bass line, highs, noise, a burst loud enough
// to reach the limiters and the clamps, a stretch of digital silence and one
// of identical channels.
std::vector<float> programme(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < 2; ++c) {
            double x = sine(i, 55 + 7 * c, 0.4) + sine(i, 3100 + 1500 * c, 0.15) + 0.05 * noise(random);
            if (i > kRate && i < kRate + kRate / 4) x *= 3.0;
            if (i > 2 * kRate && i < 2 * kRate + 4000) x = 0;
            if (i > 2 * kRate + 8000 && i < 2 * kRate + 12000) x = sine(i, 200, 0.7);
            v[static_cast<size_t>(i) * 2 + c] = static_cast<float>(x);
        }
    return v;
}

// The programme as host PCM of the given width, interleaved for `channels`.
std::vector<unsigned char> encode(const std::vector<float>& stereo, int bits, int channels) {
    const int bytes = bits / 8;
    std::vector<unsigned char> pcm(static_cast<size_t>(kFrames) * channels * bytes);
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double x = std::fmax(-1.0, std::fmin(1.0, stereo[static_cast<size_t>(i) * 2 + c]));
            unsigned char* p = pcm.data() + (static_cast<size_t>(i) * channels + c) * bytes;
            if (bits == 8) {
                p[0] = static_cast<unsigned char>(std::lround(x * 127) + 128);
            } else if (bits == 16) {
                const auto s = static_cast<int16_t>(std::lround(x * 32767));
                std::memcpy(p, &s, 2);
            } else {
                const auto f = static_cast<float>(x * 1.5);  // floats go past full scale too
                std::memcpy(p, &f, 4);
            }
        }
    return pcm;
}

struct Case {
    int bits, channels;
    int preset, laterPreset;
};

// Both copies of a stage get every setting before the same chunk: the first
// preset at the start, the later one at the chunk holding a third (the drive
// and the stereo width glide from there), a redesign for 96 kHz at the one
// holding two thirds (the coefficients glide from their restart).
template <typename Settings>
void atFrame(int frame, const Case& c, Settings&& apply) {
    if (frame == 0) apply(kPresets[c.preset], 0.0f);
    if (frame == kFrames / 3) apply(kPresets[c.laterPreset], 0.0f);
    if (frame == 2 * kFrames / 3) apply(nullptr, 96000.0f);
}

class PairedPaths : public testing::TestWithParam<Case> {};

TEST_P(PairedPaths, GiveTheScalarLoopsBits) {
    const Case c = GetParam();
    const int ch = c.channels, bytes = c.bits / 8;
    const std::vector<float> music = programme(17 + c.preset);
    const std::vector<unsigned char> input = encode(music, c.bits, ch);

    auto bassPaired = std::make_unique<BassStage>(), bassPortable = std::make_unique<BassStage>();
    auto exciterPaired = std::make_unique<ExciterStage>(), exciterPortable = std::make_unique<ExciterStage>();
    auto stereoPaired = std::make_unique<StereoStage>(), stereoPortable = std::make_unique<StereoStage>();

    std::vector<float> bandPaired(input.size() / bytes), bandPortable(bandPaired.size());
    std::vector<unsigned char> outPaired(input.size()), outPortable(input.size());
    // The exciter and the stereo stage each get the floats the stage before
    // made, so that each pair is compared on its own.
    std::vector<float> excited(bandPaired.size()), excitedPortable(bandPaired.size());
    int clipsPaired = 0, clipsPortable = 0;

    int at = 0;
    for (int n = 0; at < kFrames; ++n) {
        const int frames = std::min(kChunks[n % std::size(kChunks)], kFrames - at);
        for (int mark : {0, kFrames / 3, 2 * kFrames / 3})
            if (mark >= at && mark < at + frames)
                atFrame(mark, c, [&](const float* p, float rate) {
                    if (p) {
                        for (BassStage* s : {bassPaired.get(), bassPortable.get()}) s->setAmount(p[kParameterBass]);
                        for (ExciterStage* s : {exciterPaired.get(), exciterPortable.get()})
                            s->setAmount(p[kParameterExciter]);
                        for (StereoStage* s : {stereoPaired.get(), stereoPortable.get()}) {
                            s->setAmount(p[kParameterStereo]);
                            s->setVolume(p[kParameterVolume]);
                        }
                    } else {
                        bassPaired->redesign(rate), bassPortable->redesign(rate);
                        exciterPaired->redesign(rate), exciterPortable->redesign(rate);
                        stereoPaired->redesign(rate), stereoPortable->redesign(rate);
                    }
                });
        const size_t sample = static_cast<size_t>(at) * ch;
        const int length = frames * ch * bytes;
        const unsigned char* in = input.data() + sample * bytes;
        // The PCM decoded as the engine's edge does it, and one sample at a time.
        decodeSamples(in, frames * ch, bytes, bandPaired.data() + sample);
        for (int i = 0; i < frames * ch; ++i) bandPortable[sample + i] = decodeSample(in + i * bytes, bytes);
        bassPaired->process(bandPaired.data() + sample, frames, ch);
        bassPortable->processPortable(bandPortable.data() + sample, frames, ch);

        std::copy_n(bandPaired.data() + sample, frames * ch, excited.data() + sample);
        std::copy_n(bandPaired.data() + sample, frames * ch, excitedPortable.data() + sample);
        exciterPaired->process(excited.data() + sample, frames, ch);
        exciterPortable->processPortable(excitedPortable.data() + sample, frames, ch);

        stereoPaired->process(outPaired.data() + sample * bytes, length, c.bits, ch, kRate, excited.data() + sample);
        stereoPortable->processPortable(outPortable.data() + sample * bytes, length, c.bits, ch, kRate,
                                        excited.data() + sample);
        clipsPaired += stereoPaired->clipCount();
        clipsPortable += stereoPortable->clipCount();
        at += frames;
    }

    const auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    EXPECT_TRUE(sameBits(bandPaired, bandPortable)) << "bass";
    EXPECT_TRUE(sameBits(excited, excitedPortable)) << "exciter";
    EXPECT_EQ(outPaired, outPortable) << "stereo";
    EXPECT_EQ(clipsPaired, clipsPortable);
    EXPECT_EQ(stereoPaired->clipIndicator().clipIndicatorLit.load(),
              stereoPortable->clipIndicator().clipIndicatorLit.load());
    // The comparison means something only if the sound went through: the
    // bass and the highs reach the output, and the loud burst clipped.
    EXPECT_GT(peak(bandPaired, 0, bandPaired.size()), 0.1);
    EXPECT_FALSE(sameBits(excited, bandPaired));
    EXPECT_GT(clipsPaired, 0);
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    return std::to_string(c.bits) + "bit_" + (c.channels == 2 ? "stereo_" : "mono_") + kPresetNames[c.preset] +
           "_to_" + kPresetNames[c.laterPreset];
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, PairedPaths,
                         testing::Values(Case{16, 2, 0, 4}, Case{16, 2, 3, 1}, Case{8, 2, 1, 2}, Case{8, 2, 4, 0},
                                         Case{32, 2, 2, 3}, Case{32, 2, 4, 1}, Case{16, 1, 0, 4}, Case{8, 1, 2, 3},
                                         Case{32, 1, 1, 0}),
                         caseName);

}  // namespace
