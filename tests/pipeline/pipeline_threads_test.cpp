// One thread plays audio while another moves every control, as the player's
// audio thread and the panel's window thread do. Run under ThreadSanitizer
// this shows the hand-over is free of data races.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/clip_indicator.h"
#include "engine/engine.h"

using namespace sonivex;

TEST(PipelineThreads, ParametersAndBypassChangeWhileAudioRuns) {
    auto p = std::make_unique<Engine>();
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        std::vector<int16_t> block(2 * 576);
        for (int b = 0; b < 400; ++b) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<int16_t>(30000 * std::sin(0.05 * (b * 576 + i / 2)));
            ASSERT_EQ(p->process(reinterpret_cast<unsigned char*>(block.data()), 576, 16, 2, 44100), 576);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
        done = true;
    });

    // The window thread's side: every setter, the bypass flag, the clip reset
    // and the indicator hand-over, until the audio is through.
    int step = 0;
    while (!done) {
        const float v = (step % 11) / 10.0f;
        const float values[kParameterCount] = {v, 1 - v, v, 0.5f + v / 2};
        for (int i = 0; i < kParameterCount; ++i) p->setParameter(i, values[i]);
        p->setBypass(step % 7 == 0);
        if (step % 5 == 0) p->stereo().resetClipState();
        p->clipIndicator().request.exchange(kIndicatorNoRequest);
        (void)p->clipIndicator().clipIndicatorLit.load(std::memory_order_relaxed);
        ++step;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(blocks.load(), 400);
    EXPECT_GT(step, 0);
}

TEST(PipelineThreads, TwoEnginesOnTwoThreadsEachSoundLikeTheirOwnSingleThreadedRender) {
    // Nothing is shared between instances: two engines with different
    // settings, run at once, give exactly what each gives alone.
    constexpr int kFrames = 40000;
    std::vector<int16_t> input(2 * kFrames);
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < 2; ++c)
            input[2 * i + c] = static_cast<int16_t>(12000 * std::sin(0.013 * i * (c + 1)) +
                                                    8000 * std::sin(0.0021 * i));
    const float settings[2][kParameterCount] = {{0.9f, 0.1f, 1.0f, 0.6f}, {0.1f, 0.9f, 0.2f, 0.4f}};
    auto render = [&](int which, int block) {
        auto engine = std::make_unique<Engine>();
        for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, settings[which][i]);
        std::vector<int16_t> pcm = input;
        for (int at = 0; at < kFrames; at += block)
            engine->process(reinterpret_cast<unsigned char*>(pcm.data() + 2 * at), std::min(block, kFrames - at),
                            16, 2, 44100);
        return pcm;
    };
    const std::vector<int16_t> alone[2] = {render(0, 576), render(1, 576)};
    ASSERT_NE(alone[0], alone[1]);
    std::vector<int16_t> together[2];
    std::thread first([&] { together[0] = render(0, 333); });
    std::thread second([&] { together[1] = render(1, 1000); });
    first.join();
    second.join();
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
}
