// The live engine's bypass switch on its own: how long a switch takes each
// way, and that either end gives its side bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/bypass_switch.h"
#include "engine/engine.h"

using namespace sonivex;

namespace {

constexpr int kRate = 48000;
constexpr int kPiece = 256;

struct Rig {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    DryDelay history;
    BypassSwitch bypass;
    int frame = 0;

    Rig() {
        bypass.prepare(kRate, 2);
        history.prepare(kRate, 2);
    }
    // Runs `frames` frames of two different tones as the effect and the dry
    // signal, a piece at a time, the switch heading for `bypassed`;
    // returns the output, interleaved.
    std::vector<float> play(int frames, bool bypassed, std::vector<float>* wetOut = nullptr,
                            std::vector<float>* dryOut = nullptr) {
        std::vector<float> out(static_cast<size_t>(frames) * 2), wet(out.size()), dry(out.size());
        for (int at = 0; at < frames; at += kPiece, frame += kPiece) {
            const int n = std::min(kPiece, frames - at);
            std::vector<float> left(n), right(n);
            for (int f = 0; f < n; ++f) {
                left[f] = static_cast<float>(0.5 * std::sin(0.02 * (frame + f)));
                right[f] = f == 0 ? -0.0f : static_cast<float>(0.4 * std::sin(0.03 * (frame + f)));
            }
            const float* planar[2] = {left.data(), right.data()};
            float* d = dry.data() + 2 * static_cast<size_t>(at);
            history.write(planar, 0, n, d);
            float* w = wet.data() + 2 * static_cast<size_t>(at);
            for (int i = 0; i < 2 * n; ++i) w[i] = 0.7f * d[i] + 0.01f;
            bypass.follow(bypassed, *engine, history, 0);
            const std::vector<float> delays(static_cast<size_t>(n), 0.0f);
            bypass.process(out.data() + 2 * static_cast<size_t>(at), w, d, n, engine->bass(), delays.data());
        }
        if (wetOut) *wetOut = wet;
        if (dryOut) *dryOut = dry;
        return out;
    }
};

bool same(const std::vector<float>& a, const std::vector<float>& b, size_t from) {
    return std::memcmp(a.data() + from, b.data() + from, (a.size() - from) * sizeof(float)) == 0;
}

TEST(BypassSwitch, EachEndGivesItsSideBitForBit) {
    for (bool bypassed : {false, true}) {
        Rig rig;
        rig.bypass.start(bypassed);
        std::vector<float> wet, dry;
        const std::vector<float> out = rig.play(3000, bypassed, &wet, &dry);
        EXPECT_FALSE(rig.bypass.switching());
        EXPECT_TRUE(same(out, bypassed ? dry : wet, 0));
    }
}

// To the dry signal takes the whole path, one part after another; back,
// the parts run at once and the phase winds up twice as fast, and the
// effect is back exactly at the end.
TEST(BypassSwitch, TakesItsPathEachWayAndEndsExact) {
    Rig rig;
    rig.bypass.start(false);
    rig.play(4096, false);
    const int path = rig.bypass.switchFrames();
    const int fade = static_cast<int>(std::lround(BypassSwitch::kFadeSeconds * kRate));
    const int unwind = static_cast<int>(std::lround(BypassSwitch::kUnwindSeconds * kRate));
    ASSERT_EQ(path, 2 * fade + unwind);

    std::vector<float> wet, dry;
    std::vector<float> out = rig.play(path - 1, true, &wet, &dry);
    EXPECT_TRUE(rig.bypass.switching());
    EXPECT_FALSE(same(out, dry, 0));
    // The first frame already moves off the effect, by very little.
    EXPECT_NE(out[0], wet[0]);
    EXPECT_NEAR(out[0], wet[0], 0.01);
    out = rig.play(kPiece, true, nullptr, &dry);
    EXPECT_FALSE(rig.bypass.switching());
    EXPECT_TRUE(same(out, dry, 0));

    const int back = unwind / BypassSwitch::kWindSpeed;
    out = rig.play(back - 1, false, &wet);
    EXPECT_TRUE(rig.bypass.switching());
    out = rig.play(kPiece, false, &wet);
    EXPECT_FALSE(rig.bypass.switching());
    EXPECT_TRUE(same(out, wet, 0));
}

}  // namespace
