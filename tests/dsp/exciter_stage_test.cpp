/*
 * Checks the exciter stage from two sides: the table and parameters it reports, and the samples
 * that come out when interleaved stereo goes through runMiddleStage. setAmount moves only the
 * targets, and the current drive follows while frames run. A stage carries state from one call to
 * the next, so each test, and each chunk size tried, starts with a new one. Some checks allow a
 * tolerance, but the drive glide and the chunking test compare floats exactly, so even a reordered
 * calculation can fail them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "engine/exciter_stage.h"
#include "stage_test_util.h"

using namespace sonivex;
using namespace sonivex::test;

namespace {

// The gain table inherits the curve's 6e-8 accuracy, magnified by
// 1024/|i - 1023.5|, plus one unit in the last place of its own rounding.
double gainTolerance(int i) { return 6e-8 * 1024 / std::fabs(i - 1023.5) + 2.4e-7; }

}  // namespace

// The tolerance is widest at the middle: about 0.00012 at row 1023 but 0.0000003 at row 0.
TEST(ExciterStage, GainTableRows) {
    auto stage = std::make_unique<ExciterStage>();
    const float* g = stage->gainTable();
    struct Row {
        int i;
        double value;
    } rows[] = {{0, 0.30938226},    {761, 1.63587701},  {1023, 3.13093591}, {1024, 3.13093591},
                {1152, 3.36833143}, {1475, 2.25594735}, {2046, 0.976215899}, {2047, 0.975262105}};
    for (const Row& r : rows) EXPECT_NEAR(g[r.i], r.value, gainTolerance(r.i)) << r.i;
    // The middle, 1023.5, lies between these two rows, one half step to each side, and both must
    // hold the same gain.
    EXPECT_EQ(g[1023], g[1024]);
    int largest = 0;
    for (int i = 0; i < ExciterStage::kGainTableSize; ++i)
        if (g[i] > g[largest]) largest = i;
    EXPECT_EQ(largest, 1152);
    // The end gains double as levels, the lower one negated: about 0.975 and -0.309.
    EXPECT_EQ(stage->upperLevel(), g[2047]);
    EXPECT_EQ(stage->lowerLevel(), -g[0]);
}

// The default output gain is 1 / 1.55, which is not what the rows of AmountMapping lead to for
// amount 55: 0.5011872 / 1.55, about 0.323.
TEST(ExciterStage, ConstructionDefaults) {
    auto stage = std::make_unique<ExciterStage>();
    EXPECT_EQ(stage->amount(), 55.0f);
    EXPECT_FLOAT_EQ(stage->drive(), 1.08f);
    EXPECT_FLOAT_EQ(stage->outputGain(), 0.6451613f);
    EXPECT_FLOAT_EQ(stage->gainGlide(), 0.1077248f);
    EXPECT_FLOAT_EQ(stage->crossover().target.k1, -0.6949125f);
    EXPECT_EQ(stage->curveGain(0), 1.0f);
    EXPECT_EQ(stage->limiter(1).windowLength(), 512);
}

TEST(ExciterStage, AmountMapping) {
    // The rows fit amount = 40 + 160 v, drive = 0.2 + 0.016 x amount and output gain = 0.5011872 /
    // (1 + amount / 100). For v = 0.5 that is 120, 2.12 and 0.5011872 / 2.2.
    struct Row {
        float v, amount, drive, outputGain;
    } rows[] = {{0.0f, 40.0f, 0.84f, 0.3579909f},
                {1.0f, 200.0f, 3.4f, 0.1670624f},
                {0.5f, 120.0f, 2.12f, static_cast<float>(0.5011872 / 2.2)}};
    for (const Row& r : rows) {
        auto stage = std::make_unique<ExciterStage>();
        stage->setAmount(r.v);
        EXPECT_FLOAT_EQ(stage->amount(), r.amount) << r.v;
        EXPECT_FLOAT_EQ(stage->driveTarget(), r.drive) << r.v;
        EXPECT_FLOAT_EQ(stage->outputGainTarget(), r.outputGain) << r.v;
        // The current values only follow through the glide.
        EXPECT_FLOAT_EQ(stage->drive(), 1.08f);
    }
}

TEST(ExciterStage, DriveGlidesEvery45Frames) {
    auto stage = std::make_unique<ExciterStage>();
    stage->setAmount(1.0f);
    std::vector<float> frame(2, 0.0f);
    float expected = stage->drive();
    for (int i = 0; i < 45 * 10; ++i) {
        // Every step covers 1/32 of the remaining way, the first at frame 0: 0.03125 x 3.4 +
        // 0.96875 x 1.08 = 1.1525. The sum is made in double and rounded to float once.
        if (i % 45 == 0) expected = static_cast<float>(0.03125 * 3.4f + 0.96875 * expected);
        // One frame per call, so the count to 45 has to carry on across calls.
        runMiddleStage(*stage, frame, 2);
        ASSERT_EQ(stage->drive(), expected) << i;
    }
}

TEST(ExciterStage, ZerosStayZeroAndTheFirstWindowIsSilent) {
    auto zeros = std::make_unique<ExciterStage>();
    const auto silent = runMiddleStage(*zeros, std::vector<float>(2 * 3000, 0.0f), 2);
    EXPECT_EQ(peak(silent, 0, silent.size()), 0.0);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> in(2 * 1000);
    for (float& v : in) v = noise(rng);
    auto stage = std::make_unique<ExciterStage>();
    const auto out = runMiddleStage(*stage, in, 2);
    // 512 is the limiter's window length in frames, doubled here for two interleaved channels.
    EXPECT_EQ(peak(out, 0, 2 * 512), 0.0);
    EXPECT_GT(peak(out, 2 * 512, out.size()), 0.01);
}

// A constant keeps its size and changes sign; it does not get the gain of about 2.18 that a small
// high tone gets.
TEST(ExciterStage, ConstantInputSettlesInverted) {
    auto stage = std::make_unique<ExciterStage>();
    const auto out = runMiddleStage(*stage, std::vector<float>(2 * 20000, 0.3f), 2);
    EXPECT_NEAR(out[out.size() - 2], -0.3f, 1e-5);
    EXPECT_NEAR(out[out.size() - 1], -0.3f, 1e-5);
}

TEST(ExciterStage, SilentRightChannelStaysSilent) {
    auto stage = std::make_unique<ExciterStage>();
    std::vector<float> in(2 * 5000, 0.0f);
    for (int i = 0; i < 5000; ++i) in[2 * i] = static_cast<float>(sine(i, 6000, 0.5));
    const auto out = runMiddleStage(*stage, in, 2);
    // Stride 2 from offset 1 picks the right channel, which must be exactly zero: nothing may leak
    // over from the left.
    EXPECT_EQ(peak(out, 0, out.size(), 2, 1), 0.0);
    EXPECT_GT(peak(out, 0, out.size(), 2, 0), 0.1);
}

TEST(ExciterStage, OutputDoesNotDependOnChunking) {
    std::vector<float> in(2 * 4000);
    for (int i = 0; i < 4000; ++i) {
        in[2 * i] = static_cast<float>(sine(i, 4000, 0.8) + sine(i, 300, 0.3));
        in[2 * i + 1] = static_cast<float>(sine(i, 9000, 1.5));
    }
    auto reference = std::make_unique<ExciterStage>();
    const auto want = runMiddleStage(*reference, in, 2, 576);
    // 4000 frames are no multiple of 37, 300 or 576, so those runs also end on a short piece.
    for (int chunk : {1, 37, 300}) {
        auto stage = std::make_unique<ExciterStage>();
        EXPECT_EQ(runMiddleStage(*stage, in, 2, chunk), want) << chunk;
    }
}

TEST(ExciterStage, SmallHighBandGainFollowsTheCurveSlope) {
    // For small levels w settles near 3.131, so the band's gain is about
    // 3.131 x drive x output gain (2.18 with the construction defaults).
    auto stage = std::make_unique<ExciterStage>();
    std::vector<float> in(2 * 30000, 0.0f);
    for (int i = 0; i < 30000; ++i) in[2 * i] = static_cast<float>(sine(i, 12000, 0.01));
    const auto out = runMiddleStage(*stage, in, 2);
    // Only the second half is measured, from frame 15000 on, after the stage has settled.
    EXPECT_NEAR(peak(out, out.size() / 2, out.size(), 2, 0) / 0.01, 3.131 * 1.08 * 0.6451613, 0.05);
}
