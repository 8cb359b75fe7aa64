// One thread plays audio while another moves every control, as the player's
// audio thread and the panel's window thread do. Run under ThreadSanitizer
// this shows the hand-over is free of data races.
#include <gtest/gtest.h>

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
        p->bass().setAmount(v);
        p->exciter().setAmount(1 - v);
        p->surround().setAmount(v);
        p->surround().setVolume(0.5f + v / 2);
        p->setBypass(step % 7 == 0);
        if (step % 5 == 0) p->surround().resetClipState();
        p->clipIndicator().request.exchange(kIndicatorNoRequest);
        (void)p->clipIndicator().clipIndicatorLit.load(std::memory_order_relaxed);
        ++step;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(blocks.load(), 400);
    EXPECT_GT(step, 0);
}
