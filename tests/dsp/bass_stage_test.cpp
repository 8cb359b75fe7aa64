/*
 * Runs 16-bit samples through the bass stage with runFirstStage and compares the output, and the
 * state the stage exposes, with values worked out separately. The stage works on two overlapping
 * blocks of 512 frames, 256 apart, whose windows add up to one; the silent start and the 512-frame
 * delay are both checked. Its state carries over from call to call, so each test builds its own
 * stage. setAmount moves only the target of the drive, and the current value follows while frames
 * are processed. The gain tests at the end combine the floor, the curve's slope and two filter
 * formulas into an expected level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "engine/bass_stage.h"
#include "stage_test_util.h"

using namespace sonivex;
using namespace sonivex::test;

// At any position the two blocks weigh their samples by w[p] and w[p + 256], so a sum of one means
// that equal gains pass the signal at its own level.
TEST(BassStage, WindowsCrossFadeToOne) {
    auto stage = std::make_unique<BassStage>();
    const float* w = stage->window();
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[256], 1.0f);
    for (int p = 0; p < BassStage::kBlockFrames; ++p)
        ASSERT_NEAR(w[p] + w[(p + 256) % 512], 1.0, 1e-7) << p;
    EXPECT_EQ((stage->blockPositionA() + 256) % 512, stage->blockPositionB());
}

TEST(BassStage, DesignsItsReleaseAndFloor) {
    auto stage = std::make_unique<BassStage>();
    EXPECT_NEAR(stage->releaseCoefficient(), 0.0971219644, 1e-10);
    // This is -5 dB. Its inverse, 1.7782794, is the largest gain the envelope can ask for and
    // returns in the level tests below.
    EXPECT_FLOAT_EQ(stage->envelopeFloor(), 0.5623413f);
    EXPECT_EQ(stage->driveTarget(), 1.0f);
    EXPECT_EQ(stage->driveCurrent(), 1.0f);
}

// Feeds one frame per call so that the positions are seen after each one; 2000 frames take them
// through several wraps at 512.
TEST(BassStage, BlockPositionsStayHalfABlockApart) {
    auto stage = std::make_unique<BassStage>();
    std::vector<int16_t> pcm = pcm16(1, 2, [](int, int) { return 0.1; });
    for (int frame = 0; frame < 2000; ++frame) {
        runFirstStage(*stage, pcm, 2);
        ASSERT_EQ((stage->blockPositionA() + 256) % 512, stage->blockPositionB()) << frame;
    }
}

TEST(BassStage, FirstBlockIsSilentWhateverTheInput) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (int channels : {1, 2}) {
        auto stage = std::make_unique<BassStage>();
        const auto out = runFirstStage(*stage, pcm16(600, channels, [&](int, int) { return noise(rng); }),
                                       channels);
        // The output is interleaved, so 512 frames are 512 * channels samples. The other 88 frames
        // must sound, which rules out a stage that is simply mute.
        EXPECT_EQ(peak(out, 0, 512 * channels), 0.0) << channels;
        EXPECT_GT(peak(out, 512 * channels, out.size()), 0.01) << channels;
    }
}

// Frame 700 is no multiple of 256, so the delay is shown for a sample inside a block. The left
// sample is looked for at index 2 * 1212 = 2424.
TEST(BassStage, ImpulseComesOutExactly512FramesLater) {
    auto stage = std::make_unique<BassStage>();
    const int at = 700;
    const auto out = runFirstStage(
        *stage, pcm16(2000, 2, [&](int i, int c) { return i == at && c == 0 ? 0.5 : 0.0; }), 2);
    // Before the impulse arrives only the decode offset's traces remain.
    EXPECT_LT(peak(out, 0, 2 * (at + 512)), 1e-9);
    EXPECT_GT(std::fabs(out[2 * (at + 512)]), 0.01);
}

// The first limit allows for small traces at the start; by the last 1000 frames they must have
// died down much further.
TEST(BassStage, SilenceStaysSilent) {
    auto stage = std::make_unique<BassStage>();
    const auto out = runFirstStage(*stage, pcm16(44100, 2, [](int, int) { return 0.0; }), 2);
    EXPECT_LT(peak(out, 0, out.size()), 1e-11);
    EXPECT_LT(peak(out, out.size() - 2000, out.size()), 1e-15);
}

// The vectors are compared exactly. Chunks of 1, 37 and 575 frames end at changing places within a
// block, so anything not carried over between calls would show.
TEST(BassStage, OutputDoesNotDependOnChunking) {
    const auto input = pcm16(5000, 2, [](int i, int c) {
        return sine(i, 55, 0.6) + sine(i, 3000 + 500 * c, 0.2);
    });
    auto reference = std::make_unique<BassStage>();
    const auto want = runFirstStage(*reference, input, 2, 576);
    for (int chunk : {1, 37, 512, 575}) {
        auto stage = std::make_unique<BassStage>();
        EXPECT_EQ(runFirstStage(*stage, input, 2, chunk), want) << chunk;
    }
}

// The target is 0.2 + 0.8 * amount: 0.3 gives 0.2 + 0.24 = 0.44. Even amount 0 leaves a fifth of
// the drive.
TEST(BassStage, AmountSetsTheDriveTarget) {
    auto stage = std::make_unique<BassStage>();
    struct Row {
        float amount, drive;
    } rows[] = {{0.0f, 0.2f}, {1.0f, 1.0f}, {0.5f, 0.6f}, {0.3f, 0.44f}};
    for (const Row& r : rows) {
        stage->setAmount(r.amount);
        EXPECT_FLOAT_EQ(stage->driveTarget(), r.drive) << r.amount;
    }
    // Nothing moves before the audio thread glides.
    EXPECT_EQ(stage->driveCurrent(), 1.0f);
}

// The first step gives 0.2 / 32 + 31 / 32 = 0.975. The expected value is worked out in double and
// then narrowed to float, because the comparison is exact and another order of rounding could miss
// by a bit.
TEST(BassStage, DriveGlidesInStepsEvery45Frames) {
    auto stage = std::make_unique<BassStage>();
    stage->setAmount(0.0f);
    const std::vector<int16_t> frame(2, 0);
    float expected = 1.0f;
    for (int i = 0; i < 45 * 32; ++i) {
        // A step on the first frame and on every 45th after it.
        if (i % 45 == 0) expected = static_cast<float>(0.2f / 32.0 + 31.0 / 32 * expected);
        runFirstStage(*stage, frame, 2);
        ASSERT_EQ(stage->driveCurrent(), expected) << i;
    }
    // 32 steps, 1440 frames (33 ms): about 63 % of the way.
    EXPECT_NEAR((1.0 - stage->driveCurrent()) / 0.8, 1 - std::pow(31.0 / 32, 32), 1e-6);
    EXPECT_NEAR((1.0 - stage->driveCurrent()) / 0.8, 0.638, 0.005);
}

namespace {

// Magnitudes of the stage's fixed filters at frequency f, for a quiet band's
// expected gain.
double lowPassMagnitude(double f) {
    // Third-order low pass with its corner at 150 Hz; the tangents account for the frequency
    // warping of the digital filter. At 70 Hz w is about 0.467 and the result about 0.995.
    const double w = std::tan(3.14159265358979 * f / 44100) / std::tan(3.14159265358979 * 150 / 44100);
    return 1 / std::sqrt(1 + std::pow(w, 6));
}
double highPassMagnitude(double f) {
    // Second-order high pass at 40 Hz, in its analogue form, which is close enough this far below
    // the sample rate. At 70 Hz r is 1.75, q about 0.651 and the result about 0.904.
    const double r = f / 40;
    const double q = 1 / (2 * std::sinh(0.7072135785007072));  // from alpha = sin(w0) sinh(...)
    return r * r / std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
}

// Plays one second of a 70 Hz tone and measures the second half, when the drive and the envelope
// have settled. The stage keeps what it was fed, so each measurement needs a new one.
double steadyPeak(BassStage& stage, int channels, double leftAmplitude, double rightAmplitude,
                  int channel) {
    const auto out = runFirstStage(stage, pcm16(44100, channels, [&](int i, int c) {
        return sine(i, 70, c == 0 ? leftAmplitude : rightAmplitude);
    }), channels);
    return peak(out, out.size() / 2, out.size(), channels, channel);
}

}  // namespace

// At 0.01 the envelope stays at its floor, so the gain is 1.778. For amount 1 the product comes to
// about 0.0501, for amount 0 to a fifth of that.
TEST(BassStage, QuietBassIsRaisedByTheFloorGainTimesTheCurveSlope) {
    for (float amount : {0.0f, 1.0f}) {
        auto stage = std::make_unique<BassStage>();
        stage->setAmount(amount);
        const double drive = (1 - 0.2) * amount + 0.2;
        const double in = 0.01;
        const double want = in * 1.7782794 * 3.1309 * drive * lowPassMagnitude(70) * highPassMagnitude(70);
        EXPECT_NEAR(steadyPeak(*stage, 1, in, 0, 0), want, want * 0.03) << amount;
    }
}

// The right channel plays the same quiet tone twice, first beside silence and then beside a loud
// left channel. The ratio should be about 0.568, which it could not be if the channels had gains
// of their own.
TEST(BassStage, LoudBassIsNormalisedAndLowersBothChannels) {
    auto quiet = std::make_unique<BassStage>();
    const double alone = steadyPeak(*quiet, 2, 0.0, 0.01, 1);
    auto shared = std::make_unique<BassStage>();
    const double beside = steadyPeak(*shared, 2, 0.9, 0.01, 1);
    // The loud channel's envelope (near the curve's top, 0.99) sets the shared
    // gain instead of the floor's 1.778.
    EXPECT_NEAR(beside / alone, 1 / 1.7782794 / 0.99, 0.03);
}
