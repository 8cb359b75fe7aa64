// The live engine's limiter switch: out, it leaves the audio alone; going
// in or out it slides the audio's delay along a smooth curve and fades at
// the same delay, so that the level never falls below the lower of the two
// sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/limiter_switch.h"

using namespace sonivex;

namespace {

constexpr int kRate = 48000;

std::vector<float> loud(int frames) {
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(1.6 * std::sin(0.01 * static_cast<double>(i / 2)));
    return v;
}

// Pieces as the live engine runs them; the delays of every frame.
std::vector<float> play(LimiterSwitch& s, const std::vector<float>& in, int piece, bool on,
                        std::vector<float>* delays = nullptr) {
    std::vector<float> out(in.size());
    const int frames = static_cast<int>(in.size()) / 2;
    std::vector<float> d(static_cast<size_t>(frames));
    for (int at = 0; at < frames; at += piece) {
        const int n = std::min(piece, frames - at);
        s.follow(on);
        s.process(in.data() + 2 * at, out.data() + 2 * at, d.data() + at, n);
    }
    if (delays) *delays = d;
    return out;
}

TEST(LimiterSwitch, OutLeavesTheAudioBitForBit) {
    LimiterSwitch s;
    s.prepare(kRate, 2, 0.9f);
    const std::vector<float> in = loud(4000);
    EXPECT_EQ(std::memcmp(play(s, in, 100, false).data(), in.data(), in.size() * sizeof(float)), 0);
    EXPECT_FALSE(s.running());
}

// Turned on while playing: the delay slides from none to the look-ahead
// without a jump, the level stays up, and once in nothing passes the
// ceiling; turned off, the same way back to the audio's bits.
TEST(LimiterSwitch, SlidesAndFadesWithoutAGap) {
    const float ceiling = 0.9f;
    LimiterSwitch s;
    s.prepare(kRate, 2, ceiling);
    const int path = static_cast<int>(std::lround((LimiterSwitch::kSlideSeconds + LimiterSwitch::kFadeSeconds) * kRate));
    const std::vector<float> in = loud(8000);
    std::vector<float> delays;
    const std::vector<float> out = play(s, in, 64, true, &delays);
    EXPECT_TRUE(s.limiting());
    EXPECT_LT(delays.front(), 0.01f);
    EXPECT_EQ(delays.back(), static_cast<float>(s.lookaheadFrames()));
    const double slide = LimiterSwitch::kSlideSeconds * kRate;
    for (size_t f = 1; f < delays.size(); ++f) {
        ASSERT_GE(delays[f], delays[f - 1]) << f;
        ASSERT_LE(delays[f] - delays[f - 1], 1.6 * s.lookaheadFrames() / slide) << f;
    }
    // The sine's crest never falls below the ceiling's on the way (a gap
    // would show as a crest far under it).
    for (int f = 200; f + 700 < 8000; f += 50) {
        float crest = 0;
        for (int i = f; i < f + 700; ++i) crest = std::max(crest, std::fabs(out[2 * static_cast<size_t>(i)]));
        ASSERT_GT(crest, 0.95f * ceiling) << f;
    }
    for (size_t i = 2 * static_cast<size_t>(path + 64); i < out.size(); ++i) ASSERT_LE(std::fabs(out[i]), ceiling) << i;

    const std::vector<float> again = play(s, in, 64, false, &delays);
    EXPECT_FALSE(s.running());
    EXPECT_EQ(delays.back(), 0.0f);
    const size_t whole = 2 * static_cast<size_t>((path / 64 + 2) * 64);
    EXPECT_EQ(std::memcmp(again.data() + whole, in.data() + whole, (in.size() - whole) * sizeof(float)), 0);
}

}  // namespace
