// The live engine's limiter switch: the limiter goes in and out only at the
// bottom of a short fade, and leaves the audio alone while it is out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/limiter_switch.h"

using namespace sonivex;

namespace {

constexpr int kRate = 48000;
constexpr int kDip = 240;  // LimiterSwitch::kDipSeconds at kRate

std::vector<float> loud(int frames) {
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(1.6 * std::sin(0.01 * static_cast<double>(i / 2)));
    return v;
}

// Pieces as the live engine runs them: follow, limit, fade.
std::vector<float> play(LimiterSwitch& s, const std::vector<float>& in, int piece, bool on, int* switchedAt) {
    std::vector<float> out(in);
    const int frames = static_cast<int>(in.size()) / 2;
    for (int at = 0; at < frames; at += piece) {
        const int n = std::min(piece, frames - at);
        if (s.follow(on) && switchedAt) *switchedAt = at;
        s.limit(out.data() + 2 * at, n);
        s.process(out.data() + 2 * at, out.data() + 2 * at, n);
    }
    return out;
}

TEST(LimiterSwitch, OutLeavesTheAudioBitForBit) {
    LimiterSwitch s;
    s.prepare(kRate, 2, 0.9f);
    const std::vector<float> in = loud(4000);
    EXPECT_EQ(std::memcmp(play(s, in, 100, false, nullptr).data(), in.data(), in.size() * sizeof(float)), 0);
}

// Turned on while playing: the level falls to silence over the fade, the
// limiter goes in at the bottom (not before), and from there nothing
// passes the ceiling; turned off, the same way back to the audio's bits.
TEST(LimiterSwitch, SwitchesAtTheBottomOfItsFade) {
    const float ceiling = 0.9f;
    LimiterSwitch s;
    s.prepare(kRate, 2, ceiling);
    const std::vector<float> in = loud(8000);
    int at = -1;
    const std::vector<float> out = play(s, in, 64, true, &at);
    EXPECT_TRUE(s.limiting());
    // The fade's bottom is reached within the piece that holds frame kDip.
    EXPECT_EQ(at, (kDip / 64 + 1) * 64);
    for (int f = 0; f < kDip; ++f) EXPECT_NEAR(out[2 * f], in[2 * f] * (kDip - 1 - f) / kDip, 1e-6) << f;
    for (size_t i = 2 * static_cast<size_t>(at); i < out.size(); ++i) ASSERT_LE(std::fabs(out[i]), ceiling) << i;

    int back = -1;
    const std::vector<float> again = play(s, in, 64, false, &back);
    EXPECT_FALSE(s.limiting());
    ASSERT_GE(back, kDip);
    const size_t whole = 2 * static_cast<size_t>(back + kDip);
    EXPECT_EQ(std::memcmp(again.data() + whole, in.data() + whole, (in.size() - whole) * sizeof(float)), 0);
}

}  // namespace
