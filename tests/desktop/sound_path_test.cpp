// The desktop output's engine handover between the main thread and the
// audio thread, where the thread sanitizer sees it (the allocation-counting
// tests of sound_path_realtime_test.cpp are left out of sanitized builds).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "desktop/sound_path.h"

namespace sonivex::desktop {
namespace {

// The audio thread runs on while the main thread makes engines for one rate
// after another and frees those let go of: every one is taken up or freed.
TEST(SoundPath, HandsEnginesOverWhileTheAudioThreadRuns) {
    SoundPath path;
    ASSERT_TRUE(path.prepare(44100));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> a(256, 0.1f), l(256), r(256);
        const float* in[2] = {a.data(), a.data()};
        float* out[2] = {l.data(), r.data()};
        while (!stop.load()) path.process(in, out, 256);
    });
    const int rates[] = {48000, 96000, 44100, 192000, 8000};
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(path.prepare(rates[round % 5]));
        path.setParameter(1, static_cast<float>(round) / 20.0f);
        path.collect();
    }
    // Everything handed over before the audio thread ends.
    for (int i = 0; i < 100000 && path.collect(); ++i) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_FALSE(path.collect());
    EXPECT_EQ(8000, path.rate());
}

}  // namespace
}  // namespace sonivex::desktop
