// The audio thread never draws: the clip indicator and the preset indicator
// change on the window's timer tick after the audio asked for it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "tests/panel/panel_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

constexpr int kFrames = 576;

// One block of 16-bit stereo: a full-scale square wave, or silence.
std::vector<unsigned char> block(bool loud) {
    std::vector<unsigned char> pcm(kFrames * 4);
    for (int i = 0; i < kFrames; ++i) {
        const std::int16_t s = loud ? ((i / 20) % 2 ? 32767 : -32768) : 0;
        for (int c = 0; c < 2; ++c) {
            pcm[4 * i + 2 * c] = static_cast<unsigned char>(s & 0xFF);
            pcm[4 * i + 2 * c + 1] = static_cast<unsigned char>((s >> 8) & 0xFF);
        }
    }
    return pcm;
}

class AudioThread : public ::testing::Test {
protected:
    void SetUp() override {
        stages = std::make_unique<Engine>();
        panel.sink.attach(stages.get());
        panel.bringUp();
        stages->stereo().setVolume(1.0f);  // twice unity: the square wave clips
    }
    // What the DLL's ModifySamples does with one block.
    void audioBlock(bool loud) {
        std::vector<unsigned char> pcm = block(loud);
        stages->process(pcm.data(), kFrames, 16, 2, 44100);
    }
    Canvas withClip(bool lit) const {
        Canvas c = panel.initialPanel();
        if (lit) c.copy(301, 74, 81, 21, 7, 108);
        return c;
    }

    ClipIndicator& clip() { return stages->clipIndicator(); }

    PanelFixture panel;
    std::unique_ptr<Engine> stages;
};

TEST_F(AudioThread, ClipIndicatorLightsAndClearsOnTheTickAfterTheAudioAsked) {
    int blocks = 0;
    while (!clip().clipIndicatorLit.load() && blocks < 20) {
        audioBlock(true);
        ++blocks;
    }
    ASSERT_TRUE(clip().clipIndicatorLit.load());
    EXPECT_EQ(clip().request.load(), kIndicatorLit);
    // Asked for, not drawn: the control has not been touched yet.
    EXPECT_EQ(panel.controls().clipButton->state(), 0);
    EXPECT_EQ(differingPixels(panel.window(), withClip(false).pixels()), 0);
    panel.controller.onTimer();
    EXPECT_EQ(panel.controls().clipButton->state(), 1);
    EXPECT_EQ(clip().request.load(), kIndicatorNoRequest);
    EXPECT_EQ(differingPixels(panel.window(), withClip(true).pixels()), 0);

    // Silence: the stage's hold runs out and it asks for the dark image.
    blocks = 0;
    while (clip().clipIndicatorLit.load() && blocks < 40) {
        audioBlock(false);
        ++blocks;
    }
    ASSERT_FALSE(clip().clipIndicatorLit.load());
    EXPECT_EQ(clip().request.load(), kIndicatorDark);
    EXPECT_EQ(differingPixels(panel.window(), withClip(true).pixels()), 0);
    panel.controller.onTimer();
    EXPECT_EQ(panel.controls().clipButton->state(), 0);
    EXPECT_EQ(differingPixels(panel.window(), withClip(false).pixels()), 0);
}

TEST_F(AudioThread, TheStagesHoldFollowsTheFrameCountExactly) {
    // Five left overflows light it in the frame of the fifth; it clears after
    // 4000 more frames, on whatever tick comes next. Unity gain and no
    // widening, so that the delayed mid signal cannot clip again.
    stages->stereo().setVolume(0.5f);
    stages->stereo().setAmount(0.0f);
    std::vector<float> buffer(2 * 4001, 0.0f);
    std::vector<unsigned char> pcm(4 * 4001);
    for (int i = 0; i < 5; ++i) buffer[2 * i] = 2.0f;
    stages->stereo().process(pcm.data(), 4 * 5, 16, 2, 44100, buffer.data());
    ASSERT_TRUE(clip().clipIndicatorLit.load());
    panel.controller.onTimer();
    EXPECT_EQ(panel.controls().clipButton->state(), 1);
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    stages->stereo().process(pcm.data(), 4 * 3999, 16, 2, 44100, buffer.data());
    EXPECT_TRUE(clip().clipIndicatorLit.load());
    panel.controller.onTimer();
    EXPECT_EQ(panel.controls().clipButton->state(), 1);
    stages->stereo().process(pcm.data(), 4 * 1, 16, 2, 44100, buffer.data());
    EXPECT_FALSE(clip().clipIndicatorLit.load());
    EXPECT_EQ(panel.controls().clipButton->state(), 1);
    panel.controller.onTimer();
    EXPECT_EQ(panel.controls().clipButton->state(), 0);
}

TEST_F(AudioThread, AudioNeverDrawsAndTheTickRefreshesThePresetIndicator) {
    panel.press(147, 30);
    panel.release(147, 30);
    ASSERT_TRUE(panel.controller.dirty());
    const std::vector<std::uint32_t> before = panel.window();
    audioBlock(false);
    EXPECT_TRUE(panel.controller.dirty());
    EXPECT_EQ(differingPixels(panel.window(), before), 0);
    panel.controller.onTimer();
    EXPECT_FALSE(panel.controller.dirty());
    Canvas expected = panel.initialPanel();
    expected.copy(141, 59, 13, 7, 141, 59);
    expected.copy(301, 0, 13, 7, 141, 27);
    expected.copy(383, 110, 126, 21, 7, 129);
    EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
}

// The audio on its own thread while the window thread keeps ticking: every
// control change happens on this thread, and after the last tick the
// indicator shows the stage's flag. (Run under ThreadSanitizer, a control
// touched from the audio thread would be reported as a race.)
TEST_F(AudioThread, ConcurrentAudioNeverTouchesTheControls) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 60; ++i) audioBlock(i % 20 < 8);
        done.store(true);
    });
    while (!done.load()) {
        panel.controller.onTimer();
        std::this_thread::yield();
    }
    audio.join();
    panel.controller.onTimer();
    EXPECT_EQ(panel.controls().clipButton->state(), clip().clipIndicatorLit.load() ? 1 : 0);
    EXPECT_EQ(differingPixels(panel.window(), withClip(clip().clipIndicatorLit.load()).pixels()), 0);
}

}  // namespace
}  // namespace sonivex
