/*
 * Steps single samples through the block limiter and checks its delay, its ceiling and the way its
 * gain recovers. Two blocks of 512 samples, half a block apart, each hold a gain, and the window
 * fades between them. Output therefore lags the input by 512 samples, which is why the comparisons
 * skip that many first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/block_limiter.h"

using namespace sonivex;

namespace {

// Starts every test from the same state; the ceiling of 0 set here comes out as a linear 1.0.
struct Limiter : BlockLimiter {
    Limiter() {
        configure(512, 44100.0f);
        setCeiling(0.0f);
        reset();
    }
};

}  // namespace

// The two release weights add up to one, and undoGain changes nothing while both gains are 1.
TEST(BlockLimiter, ConfiguresRelease) {
    Limiter l;
    EXPECT_FLOAT_EQ(l.releaseWeight(), 0.2254085f);
    EXPECT_FLOAT_EQ(l.releaseComplement(), 0.7745915f);
    EXPECT_EQ(l.ceiling(), 1.0f);
    EXPECT_EQ(l.indexA(), 0);
    EXPECT_EQ(l.indexB(), 256);
    EXPECT_EQ(l.undoGain(0.37f), 0.37f);
}

TEST(BlockLimiter, FirstWindowIsSilentWhateverTheInput) {
    Limiter l;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-4, 4);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(l.step(noise(rng)), 0.0f) << i;
    EXPECT_NE(l.step(1.0f), 0.0f);
}

TEST(BlockLimiter, BelowTheCeilingItIsAPureDelay) {
    Limiter l;
    std::vector<float> in(5000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(0.9 * std::sin(i * 0.01));
    for (size_t i = 0; i < in.size(); ++i) {
        const float out = l.step(in[i]);
        if (i >= 512) {
            ASSERT_NEAR(out, in[i - 512], 1e-6) << i;
        }
    }
    EXPECT_EQ(l.gainA(), 1.0f);
    EXPECT_EQ(l.gainB(), 1.0f);
}

TEST(BlockLimiter, HoldsALoudInputAtTheCeiling) {
    Limiter l;
    for (int i = 0; i < 1000; ++i) l.step(0.0f);
    for (int i = 0; i < 4000; ++i) {
        const float out = l.step(2.0f);
        if (i >= 512) {
            ASSERT_NEAR(out, 1.0f, 1e-6) << i;
        }
        // Never above the ceiling, even while the gain is still changing.
        ASSERT_LE(out, 1.0f + 1e-6) << i;
    }
}

// After the first block the envelope is 0.5 + 1.5 * 0.7745915 = 1.662, a gain of 0.602. It falls
// below 1 at the fifth, and the gain stays at 1 from there.
TEST(BlockLimiter, ReleasesByItsWeightPerBlock) {
    Limiter l;
    for (int i = 0; i < 4096; ++i) l.step(2.0f);
    // Track gain A at each of its block ends after the fall to 0.5.
    double envelope = 2.0;
    for (int block = 0; block < 12; ++block) {
        for (int i = 0; i < 512; ++i) l.step(0.5f);
        const double before = envelope;
        envelope = 0.5 + (envelope - 0.5) * 0.7745915;
        const double want = envelope > 1 ? 1 / envelope : 1.0;
        // The first block end after the fall still holds some of the 2.0 input.
        if (block > 0) {
            EXPECT_NEAR(l.gainA(), want, 2e-5) << block << " from " << before;
        }
    }
    EXPECT_EQ(l.gainA(), 1.0f);
}

// The divisor is a weighted mean of the two gains, so it cannot drop below the smaller one. Loud
// and quiet stretches of 1500 samples keep the gains moving.
TEST(BlockLimiter, UndoGainTakesTheCrossFadedGainBackOut) {
    Limiter l;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-3, 3);
    for (int i = 0; i < 6000; ++i) {
        const float x = noise(rng) * (i % 3000 < 1500 ? 1.0f : 0.1f);
        l.step(x);
        const double divisor = static_cast<double>(l.window()[l.indexB()]) * l.gainB() +
                               static_cast<double>(l.window()[l.indexA()]) * l.gainA();
        ASSERT_GE(divisor, std::fmin(l.gainA(), l.gainB()) - 1e-6);
        ASSERT_NEAR(l.undoGain(0.5f), 0.5 / divisor, 1e-6);
    }
}

TEST(BlockLimiter, CompanionDelaysByTheSameWindow) {
    Limiter l;
    // The inputs start at 1, so an early sample could not pass for the initial zeros.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(l.companion.step(1.0f + i), 0.0f);
    EXPECT_EQ(l.companion.step(0.0f), 1.0f);
}
